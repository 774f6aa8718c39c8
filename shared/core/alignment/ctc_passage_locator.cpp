// Letter anchors, the voted line search and the word alignment along the
// chosen line. Anchors are keyed by their ten letters packed five bits each.
#include "shared/core/alignment/ctc_passage_locator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace vn::alignment {

namespace {

// Locates a heard text in the book by letters first and by words second, so wrongly split words
// still give usable evidence. The constructor indexes the ten-letter strings that occur once in
// the book, and locate looks up those of the heard text to get anchors. Candidate lines through
// the anchors are scored, reduced to one per region and compared, and a winner too close to its
// runner-up is refused. The words are then aligned only in the token range around the chosen line.
constexpr double kMinSlope = 0.72;
constexpr double kMaxSlope = 1.32;
constexpr double kMinCoverage = 0.12;
// The line gives only estimated ends, so the word search is widened by these token counts.
constexpr int kTokensBefore = 24;
constexpr int kTokensAfter = 25;

// Letters become 1 to 26 and fit five bits, so ten take 50 of the 64 bits and different strings
// never share a key. The caller must pass only a-z and leave ten letters from at onwards.
std::uint64_t anchorKey(const std::string& letters, size_t at) {
  std::uint64_t key = 0;
  for (size_t k = 0; k < CtcPassageLocator::kAnchorLength; ++k) key = (key << 5) | std::uint64_t(letters[at + k] - 'a' + 1);
  return key;
}

}  // namespace

// tokenOfLetter runs parallel to document, one entry per letter, and leads from a letter position
// back to its token.
struct CtcPassageLocator::Letters {
  std::string document;
  std::vector<int> tokenOfLetter;
  std::unordered_map<std::uint64_t, int> uniqueAnchors;  // -1: seen more than once
};

double LineFit::rank() const {
  // Eight inliers, coverage 0.6 and residual 2 give 80 + 3 - 2 = 81. The cap of 9 also keeps the
  // infinite residual of an empty fit from making the rank infinite.
  return 10.0 * static_cast<double>(inliers.size()) + 5.0 * coverage - std::min(meanResidual, 9.0);
}

std::string CtcPassageLocator::letters(const QString& text) {
  std::string out;
  for (const QChar c : text.toLower()) {
    if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) out.push_back(c.toLatin1());
  }
  return out;
}

CtcPassageLocator::CtcPassageLocator(OrderedTextMatcher matcher) : matcher_(std::move(matcher)) {
  auto index = std::make_shared<Letters>();
  const auto& tokens = matcher_.tokens();
  for (size_t t = 0; t < tokens.size(); ++t) {
    const std::string word = letters(tokens[t].word);
    // Words are joined without a gap, so an anchor can span several of them. A token without
    // letters a-z adds nothing and is never reached from a letter.
    index->document += word;
    index->tokenOfLetter.insert(index->tokenOfLetter.end(), word.size(), static_cast<int>(t));
  }
  const std::string& doc = index->document;
  for (size_t at = 0; at + kAnchorLength <= doc.size(); ++at) {
    const auto [it, inserted] = index->uniqueAnchors.try_emplace(anchorKey(doc, at), static_cast<int>(at));
    // A repeated string is marked, not erased at once, or its third occurrence would be entered as
    // if it were unique.
    if (!inserted) it->second = -1;
  }
  std::erase_if(index->uniqueAnchors, [](const auto& entry) { return entry.second < 0; });
  letters_ = std::move(index);
}

std::vector<CharacterAnchor> CtcPassageLocator::thinAnchors(const std::vector<CharacterAnchor>& anchors) {
  if (anchors.size() <= kMaxAnchors) return anchors;
  std::vector<CharacterAnchor> kept;
  kept.reserve(kMaxAnchors);
  const double last = static_cast<double>(anchors.size() - 1);
  for (int k = 0; k < kMaxAnchors; ++k) {
    // With 191 anchors the step is 190 / 95 = 2, which keeps indices 0, 2, 4 and so on up to 190.
    kept.push_back(anchors[static_cast<size_t>(std::llround(last * k / (kMaxAnchors - 1)))]);
  }
  return kept;
}

LineFit CtcPassageLocator::scoreFit(const std::vector<CharacterAnchor>& anchors, int n, double slope, double intercept) {
  LineFit fit;
  fit.slope = slope;
  fit.intercept = intercept;
  // 400 heard letters allow a deviation of 14 letters; below about 171 the floor of 6 applies.
  const double tolerance = std::max(0.035 * n, 6.0);
  double residuals = 0;
  for (const CharacterAnchor& anchor : anchors) {
    const double residual = std::abs(anchor.document - (anchor.heard * slope + intercept));
    if (residual <= tolerance) {
      fit.inliers.push_back(anchor);
      residuals += residual;
    }
  }
  if (fit.inliers.size() >= 2) {
    const auto [lo, hi] = std::minmax_element(fit.inliers.begin(), fit.inliers.end(),
                                              [](const auto& a, const auto& b) { return a.heard < b.heard; });
    // The length of the last anchor is added because its letters are heard too: anchors from 20 to
    // 90 in 200 letters cover 80 / 200 = 0.4.
    fit.coverage = std::clamp(static_cast<double>(hi->heard - lo->heard + kAnchorLength) / n, 0.0, 1.0);
  }
  fit.meanResidual = fit.inliers.empty() ? std::numeric_limits<double>::infinity()
                                         : residuals / static_cast<double>(fit.inliers.size());
  return fit;
}

std::vector<LineFit> CtcPassageLocator::candidateFits(const std::vector<CharacterAnchor>& anchors, int n) {
  std::vector<LineFit> fits;
  // These lines need no partner, so anchors too close together to form a pair still produce
  // candidates.
  for (const CharacterAnchor& anchor : anchors) fits.push_back(scoreFit(anchors, n, 1.0, anchor.document - anchor.heard));
  const int minGap = std::max(n / 4, 20);
  for (size_t a = 0; a < anchors.size(); ++a) {
    for (size_t b = a + 1; b < anchors.size(); ++b) {
      const int gap = anchors[b].heard - anchors[a].heard;
      // Over a short gap a small shift bends the slope a lot: 2 letters in 20 change it by 0.1.
      // The test also rules out division by zero.
      if (std::abs(gap) < minGap) continue;
      const double slope = static_cast<double>(anchors[b].document - anchors[a].document) / gap;
      if (slope < kMinSlope || slope > kMaxSlope) continue;
      // Each fit scans all anchors, and 96 anchors can form 4,560 pairs, so locate thins them
      // before coming here.
      fits.push_back(scoreFit(anchors, n, slope, anchors[a].document - anchors[a].heard * slope));
    }
  }
  return fits;
}

std::vector<LineFit> CtcPassageLocator::bestFitPerBucket(std::vector<LineFit> fits, int n) {
  std::erase_if(fits, [](const LineFit& fit) { return fit.inliers.size() < 2 || fit.coverage < kMinCoverage; });
  auto byRank = [](const LineFit& a, const LineFit& b) { return a.rank() > b.rank(); };
  // The order is stable, so at equal rank a line of slope 1 stays ahead of the pair lines added
  // after it.
  std::stable_sort(fits.begin(), fits.end(), byRank);
  const long long width = std::max(n / 2, 32);
  std::vector<LineFit> best;
  std::vector<long long> buckets;
  for (LineFit& fit : fits) {
    const long long bucket = std::llround(fit.intercept) / width;
    // Many candidates are nearly the same line. Without this the runner-up would often be a twin
    // of the best and the margin close to zero. For n = 200, an intercept of 950 falls in bucket
    // 9.
    if (std::find(buckets.begin(), buckets.end(), bucket) != buckets.end()) continue;
    buckets.push_back(bucket);
    best.push_back(std::move(fit));
  }
  return best;
}

double CtcPassageLocator::margin(const std::vector<LineFit>& ranked) {
  if (ranked.size() < 2) return 1.0;
  const double best = ranked[0].rank();
  // Ranks 80 and 60 give a margin of 20 / 80 = 0.25.
  return std::clamp((best - ranked[1].rank()) / std::max(std::abs(best), 1.0), 0.0, 1.0);
}

WordAlignment CtcPassageLocator::alignWords(const std::vector<int>& heard, int from, int to) const {
  if (heard.empty() || to <= from) return {};
  WordAlignment alignment;
  alignment.matches = longestCommonMatches(heard, matcher_.tokenWordIds().data() + from, to - from, from);
  if (alignment.matches.empty()) return {};
  const int matched = static_cast<int>(alignment.matches.size());
  const int spread = alignment.matches.back().tokenIndex - alignment.matches.front().tokenIndex;
  // spread - matched + 1 counts the unmatched tokens between the first and last match. Nine
  // matches from token 100 to 111 leave 3, a penalty of 0.024; with ten heard words the score is
  // 0.9 - 0.024 = 0.876.
  const double penalty = std::min(0.008 * (spread - matched + 1), 0.18);
  alignment.score = std::clamp(static_cast<double>(matched) / static_cast<double>(heard.size()) - penalty, 0.0, 1.0);
  return alignment;
}

std::optional<OrderedTextMatch> CtcPassageLocator::locate(const QString& heardText, int windowEnd, int windowStart,
                                                          double minMargin, double minScore) const {
  const int tokenCount = static_cast<int>(matcher_.tokens().size());
  const int start = std::clamp(windowStart, 0, tokenCount);
  const int end = std::clamp(windowEnd, start, tokenCount);
  if (start >= end) return std::nullopt;
  auto fallback = [&] { return matcher_.locate(heardText, end - start, start, minMargin, minScore); };

  const std::string heardLetters = letters(heardText);
  const int n = static_cast<int>(heardLetters.size());
  const std::string& doc = letters_->document;
  if (n < kAnchorLength || doc.empty()) return fallback();

  std::vector<CharacterAnchor> anchors;
  for (int i = 0; i + kAnchorLength <= n; ++i) {
    const auto found = letters_->uniqueAnchors.find(anchorKey(heardLetters, static_cast<size_t>(i)));
    if (found == letters_->uniqueAnchors.end()) continue;
    const int token = letters_->tokenOfLetter[static_cast<size_t>(found->second)];
    // Anchors are unique in the whole book, not just in the window, so hits outside it are dropped
    // here.
    if (token >= start && token < end) anchors.push_back({i, found->second});
  }
  if (anchors.size() < 2) return fallback();
  anchors = thinAnchors(anchors);

  const std::vector<LineFit> ranked = bestFitPerBucket(candidateFits(anchors, n), n);
  if (ranked.empty()) return fallback();
  const LineFit& best = ranked.front();
  const double inlierShare =
      std::clamp(static_cast<double>(best.inliers.size()) / static_cast<double>(anchors.size()), 0.0, 1.0);
  if (margin(ranked) < minMargin) return std::nullopt;

  const int docLength = static_cast<int>(doc.size());
  const int firstLetter = static_cast<int>(std::clamp<long long>(std::llround(best.intercept), 0, docLength - 1));
  // Heard letter 0 lies at the intercept and the end at intercept + slope * n: 5000, 1.05 and 200
  // give letters 5000 to 5210. The lower bound keeps at least one letter, so endLetter - 1 is a
  // valid index.
  const int endLetter = static_cast<int>(
      std::clamp<long long>(std::llround(best.intercept + best.slope * n), firstLetter + 1, docLength));
  const auto& tokenOf = letters_->tokenOfLetter;
  const int from = std::max(start, tokenOf[static_cast<size_t>(firstLetter)] - kTokensBefore);
  const int to = std::min(end, tokenOf[static_cast<size_t>(endLetter - 1)] + kTokensAfter);

  WordAlignment alignment = alignWords(matcher_.wordIds(heardText), from, to);
  if (alignment.matches.size() < 2) return std::nullopt;
  // A word score of 0.876 and an inlier share of 0.8 give 0.683 + 0.176, about 0.859.
  const double score = std::clamp(0.78 * alignment.score + 0.22 * inlierShare, 0.0, 1.0);
  if (score < minScore) return std::nullopt;
  const int firstToken = alignment.matches.front().tokenIndex;
  // The end is exclusive. Both bounds are read before the matches are moved into the result.
  const int endToken = alignment.matches.back().tokenIndex + 1;
  return OrderedTextMatch{firstToken, endToken, std::move(alignment.matches)};
}

}  // namespace vn::alignment
