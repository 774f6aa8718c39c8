// Trigram voting and ordered word alignment over an e-book's spoken tokens.
// Words are compared as ids of the document's distinct words, and trigrams
// are keyed by their three ids.
#include "shared/core/alignment/ordered_text_matcher.h"

#include "shared/core/ebook/spoken_text.h"

#include <QHash>

#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>

namespace vn::alignment {

namespace {

// Turns an e-book into one sequence of word ids with a table of where each run of three words
// starts, then finds heard text in it. The constructor builds this index once and the methods only
// read it. The search maps heard words to the same ids, lets shared trigrams vote for start
// offsets, aligns from the starts around the leading offsets and ranks the results by score. Each
// alignment is a longest common subsequence over a bounded stretch of tokens.
constexpr int kMinHeardWords = 5;
constexpr int kTopOffsets = 24;
// Starts tried on each side of a voted offset, 17 per offset, so 24 offsets cost at most 408
// alignments.
constexpr int kCandidateReach = 8;
constexpr int kMinAlignmentReach = 64;

// Each id gets 21 bits, so keys are distinct while ids stay below 2,097,152. Callers must leave
// out -1, whose 32 set bits would spill into the neighbouring ids.
std::uint64_t trigramKey(int a, int b, int c) {
  return (std::uint64_t(std::uint32_t(a)) << 42) ^ (std::uint64_t(std::uint32_t(b)) << 21) ^ std::uint64_t(std::uint32_t(c));
}

}  // namespace

// `tokens` and `wordIds` run in parallel, one entry per spoken token. A trigram maps to the
// ascending positions of its first word.
struct OrderedTextMatcher::Index {
  std::vector<EbookDocumentToken> tokens;
  std::vector<int> wordIds;
  QHash<QString, int> dictionary;
  std::unordered_map<std::uint64_t, std::vector<int>> trigrams;
};

OrderedTextMatcher::OrderedTextMatcher(const ebook::EbookDocument& document) {
  auto index = std::make_shared<Index>();
  for (size_t b = 0; b < document.blocks.size(); ++b) {
    const auto& text = document.blocks[b].text;
    // A block without text adds no tokens but still counts in `b`, so a token's block number
    // indexes the document's own block list.
    if (!text) continue;
    for (ebook::SpokenTextToken& token : ebook::ebookSpokenTokens(*text)) {
      auto known = index->dictionary.constFind(token.word);
      if (known == index->dictionary.constEnd()) {
        known = index->dictionary.insert(token.word, static_cast<int>(index->dictionary.size()));
      }
      index->wordIds.push_back(*known);
      // The word is moved out here, so the dictionary lookup and insertion have to come first.
      index->tokens.push_back({static_cast<int>(b), std::move(token.word), token.start, token.end});
    }
  }
  const auto& ids = index->wordIds;
  // Written as `i + 2 <` because subtracting from the unsigned size would wrap around for fewer
  // than three tokens.
  for (size_t i = 0; i + 2 < ids.size(); ++i) {
    index->trigrams[trigramKey(ids[i], ids[i + 1], ids[i + 2])].push_back(static_cast<int>(i));
  }
  index_ = std::move(index);
}

const std::vector<EbookDocumentToken>& OrderedTextMatcher::tokens() const { return index_->tokens; }
const std::vector<int>& OrderedTextMatcher::tokenWordIds() const { return index_->wordIds; }

std::vector<int> OrderedTextMatcher::wordIds(const QString& heardText) const {
  std::vector<int> ids;
  for (const ebook::SpokenTextToken& token : ebook::ebookSpokenTokens(heardText)) {
    ids.push_back(index_->dictionary.value(token.word, -1));
  }
  return ids;
}

std::vector<OrderedWordMatch> longestCommonMatches(const std::vector<int>& heard, const int* document, int documentCount,
                                                   int firstToken) {
  const int rows = static_cast<int>(heard.size());
  const int cols = documentCount;
  if (rows == 0 || cols <= 0) return {};
  const size_t width = static_cast<size_t>(cols) + 1;
  // Row 0 and column 0 stay zero and stand for empty prefixes, so the recurrence needs no edge
  // cases.
  std::vector<int> table((static_cast<size_t>(rows) + 1) * width, 0);
  auto cell = [&](int r, int c) -> int& { return table[static_cast<size_t>(r) * width + static_cast<size_t>(c)]; };
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= cols; ++c) {
      cell(r, c) = heard[static_cast<size_t>(r - 1)] == document[c - 1] ? cell(r - 1, c - 1) + 1
                                                                          : std::max(cell(r - 1, c), cell(r, c - 1));
    }
  }
  // The strict comparison keeps the earliest end. For heard {1, 2} in {1, 2, 1, 2} the last row is
  // 0 1 2 2 2, so the walk starts at column 2 and matches tokens 0 and 1, not 2 and 3. With
  // nothing in common `col` stays 0 and the result is empty.
  int col = 0;
  for (int c = 1; c <= cols; ++c) {
    if (cell(rows, c) > cell(rows, col)) col = c;
  }
  std::vector<OrderedWordMatch> matches;
  int row = rows;
  while (row > 0 && col > 0) {
    if (heard[static_cast<size_t>(row - 1)] == document[col - 1]) {
      matches.push_back({row - 1, firstToken + col - 1});
      --row;
      --col;
    } else if (cell(row - 1, col) < cell(row, col - 1)) {
      --col;
    } else {
      --row;
    }
  }
  std::reverse(matches.begin(), matches.end());
  return matches;
}

WordAlignment OrderedTextMatcher::alignFrom(const std::vector<int>& heard, int start, int windowEnd) const {
  const int tokenCount = static_cast<int>(index_->tokens.size());
  if (start < 0 || start >= tokenCount) return {};
  const int h = static_cast<int>(heard.size());
  const int count = std::min({h + std::max(h, kMinAlignmentReach), windowEnd - start, tokenCount - start});
  if (count <= 0) return {};
  WordAlignment alignment;
  alignment.matches = longestCommonMatches(heard, index_->wordIds.data() + start, count, start);
  if (alignment.matches.empty()) return {};
  const int first = alignment.matches.front().tokenIndex;
  const int last = alignment.matches.back().tokenIndex;
  const int matched = static_cast<int>(alignment.matches.size());
  // Skipping tokens before the first match costs more than skipping them between matches. With 10
  // heard words, 8 matched, 2 tokens skipped before and 2 inside, the penalty is 0.02 + 0.004 and
  // the score 0.8 - 0.024 = 0.776.
  const double penalty = std::min(0.01 * (first - start) + 0.002 * (last - first - matched + 1), 0.2);
  alignment.score = std::clamp(static_cast<double>(matched) / h - penalty, 0.0, 1.0);
  return alignment;
}

std::optional<OrderedTextMatch> OrderedTextMatcher::locate(const QString& heardText, int windowLength, int windowStart,
                                                           double minMargin, double minScore) const {
  const std::vector<int> heard = wordIds(heardText);
  const int h = static_cast<int>(heard.size());
  const int tokenCount = static_cast<int>(index_->tokens.size());
  if (h < kMinHeardWords || tokenCount == 0) return std::nullopt;
  const int s = windowStart;
  const int e = std::clamp(s + windowLength, 0, tokenCount);

  std::map<int, int> votes;
  for (int i = 0; i + 2 < h; ++i) {
    if (heard[i] < 0 || heard[i + 1] < 0 || heard[i + 2] < 0) continue;
    const auto found = index_->trigrams.find(trigramKey(heard[i], heard[i + 1], heard[i + 2]));
    if (found == index_->trigrams.end()) continue;
    for (const int f : found->second) {
      // `f - i` is where the heard text would begin: trigram 4 found at token 504 votes for 500,
      // and so does trigram 5 at 505. A word added or dropped shifts later votes by one, which the
      // candidate reach makes up for.
      if (f >= s && f < e) ++votes[std::clamp(f - i, s, std::max(s, e - 1))];
    }
  }
  std::vector<std::pair<int, int>> offsets(votes.begin(), votes.end());
  if (std::none_of(offsets.begin(), offsets.end(), [](const auto& o) { return o.second >= 2; })) return std::nullopt;
  // The map yields offsets in ascending order and the sort is stable, so equal votes favour the
  // earlier start.
  std::stable_sort(offsets.begin(), offsets.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  if (offsets.size() > kTopOffsets) offsets.resize(kTopOffsets);

  std::vector<int> candidates;
  std::unordered_set<int> seen;
  for (const auto& [offset, _] : offsets) {
    for (int p = offset - kCandidateReach; p <= offset + kCandidateReach; ++p) {
      if (p >= s && p < e && seen.insert(p).second) candidates.push_back(p);
    }
  }
  std::vector<WordAlignment> alignments;
  for (const int start : candidates) alignments.push_back(alignFrom(heard, start, e));
  std::stable_sort(alignments.begin(), alignments.end(), [](const auto& a, const auto& b) { return a.score > b.score; });

  std::vector<WordAlignment> kept;
  std::unordered_set<int> firstTokens;
  for (WordAlignment& alignment : alignments) {
    // Neighbouring starts often lead to the same first match. As the list is sorted by score, the
    // best alignment of each is kept.
    if (!alignment.matches.empty() && firstTokens.insert(alignment.matches.front().tokenIndex).second) {
      kept.push_back(std::move(alignment));
    }
  }
  if (kept.empty()) return std::nullopt;
  std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.score > b.score; });

  const WordAlignment& best = kept.front();
  const int bestFirst = best.matches.front().tokenIndex;
  const int distance = std::max(h / 2, 3);
  double runnerUp = 0;
  for (size_t k = 1; k < kept.size(); ++k) {
    // An alignment starting close to the best one is the same passage, not a rival: 20 heard words
    // need a distance of 10, 5 need 3. Without a distant rival the runner-up stays 0.
    if (std::abs(kept[k].matches.front().tokenIndex - bestFirst) >= distance) {
      runnerUp = kept[k].score;
      break;
    }
  }
  if (best.score < minScore || best.score - runnerUp < minMargin) return std::nullopt;
  return OrderedTextMatch{bestFirst, std::clamp(best.matches.back().tokenIndex + 1, 0, tokenCount), best.matches};
}

}  // namespace vn::alignment
