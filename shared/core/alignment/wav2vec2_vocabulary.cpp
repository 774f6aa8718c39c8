// The wav2vec2 Base 960h labels, tokenizing and greedy CTC decoding.
#include "shared/core/alignment/wav2vec2_vocabulary.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vn::alignment {

namespace {

// Labels 4..31 in order; labels 0..3 have no character.
constexpr char kCharacters[] = "|ETAONIHSRDLUMWCFGYPBVK'XJQZ";
// Label and string index differ by this offset: label 5 is index 1, "E". The 28 characters fill
// labels 4 to 31, so the string and kLabelCount must change together.
constexpr int kFirstCharacterLabel = 4;
constexpr int kSpecialLabels[] = {1, 2, 3};

// Rounding to the nearest millisecond could pass the end of the interval, hence the clamp. With 3
// frames over 1000 ms, frame 2 lands on 667 and frame 3 on 1000.
std::int64_t atFrame(double frame, double frameMs, std::int64_t span) {
  return std::clamp<std::int64_t>(std::llround(frame * frameMs), 0, span);
}

struct GreedyToken {
  int label = 0;
  int firstFrame = 0;
  int endFrame = 0;
  double confidence = 0;
};

// Collapses runs of equal best labels into tokens over [firstFrame, endFrame). A blank ends a run
// without becoming a token, so labels 5, 5, 0, 5 give two tokens, frames 0 to 2 and 3 to 4;
// without the blank they would be one.
std::vector<GreedyToken> greedyTokens(const Emissions& emissions) {
  std::vector<GreedyToken> tokens;
  int label = Wav2Vec2Base960hVocabulary::kBlank;
  int first = 0;
  double sum = 0;
  int count = 0;
  auto close = [&](int at) {
    if (label != Wav2Vec2Base960hVocabulary::kBlank && count != 0) {
      tokens.push_back({label, first, at, std::clamp(sum / count, 0.0, 1.0)});
    }
  };
  const int frames = static_cast<int>(emissions.size());
  for (int t = 0; t < frames; ++t) {
    const std::vector<double>& frame = emissions[static_cast<size_t>(t)];
    // A skipped frame leaves the open run as it is and adds nothing to its average, but still
    // counts in the frame numbering, so later times do not shift.
    if (frame.size() < Wav2Vec2Base960hVocabulary::kLabelCount) continue;
    const int best = Wav2Vec2Base960hVocabulary::bestLabel(frame);
    if (best != label) {
      close(t);
      label = best;
      first = t;
      sum = 0;
      count = 0;
    }
    if (best != Wav2Vec2Base960hVocabulary::kBlank) {
      // The values are taken as log probabilities; exp turns them back, and the token's confidence
      // is their mean.
      sum += std::exp(frame[static_cast<size_t>(best)]);
      ++count;
    }
  }
  // Without this, a run that lasts to the final frame would be lost.
  close(frames);
  return tokens;
}

}  // namespace

std::optional<QChar> Wav2Vec2Base960hVocabulary::characterOf(int label) {
  if (label < kFirstCharacterLabel || label >= kLabelCount) return std::nullopt;
  return QChar::fromLatin1(kCharacters[label - kFirstCharacterLabel]);
}

std::optional<int> Wav2Vec2Base960hVocabulary::labelOf(QChar character) {
  // Zero must be refused first, because strchr would find the string's terminator and yield label
  // 32, outside the range.
  if (character.unicode() > 0x7f || character.unicode() == 0) return std::nullopt;
  const char* found = std::strchr(kCharacters, character.toLatin1());
  if (!found) return std::nullopt;
  return kFirstCharacterLabel + static_cast<int>(found - kCharacters);
}

// The frame must hold at least 32 values. The strict comparison lets the lower label win a tie.
int Wav2Vec2Base960hVocabulary::bestLabel(const std::vector<double>& frame) {
  int best = -1;
  for (int l = 0; l < kLabelCount; ++l) {
    const double v = frame[static_cast<size_t>(l)];
    if (std::isnan(v)) continue;
    if (best < 0 || v > frame[static_cast<size_t>(best)]) best = l;
  }
  return best < 0 ? kBlank : best;
}

CtcTarget Wav2Vec2Base960hVocabulary::tokenize(const QString& text) {
  static const QRegularExpression others(QStringLiteral("[^A-Z' ]+"));
  static const QRegularExpression spaces(QStringLiteral("\\s+"));
  QString cleaned = text.toUpper();
  // This must precede the step to "|", which is itself outside the allowed set. "Don't stop, 42!"
  // ends as "DON'T|STOP"; only characters that labelOf knows remain, so the dereference below
  // always has a value.
  cleaned.replace(others, QStringLiteral(" "));
  cleaned.replace(spaces, QStringLiteral(" "));
  cleaned = cleaned.trimmed();
  cleaned.replace(QLatin1Char(' '), QLatin1Char('|'));
  CtcTarget target;
  target.characters = cleaned;
  target.ids.reserve(static_cast<size_t>(cleaned.size()));
  for (const QChar c : cleaned) target.ids.push_back(*labelOf(c));
  return target;
}

std::vector<CtcWordTiming> Wav2Vec2Base960hVocabulary::decodeGreedyWords(const Emissions& emissions,
                                                                        std::int64_t startMs, std::int64_t endMs) {
  std::vector<CtcWordTiming> words;
  // Past this check there is at least one frame to divide by and a positive span.
  if (emissions.empty() || startMs >= endMs) return words;
  const std::int64_t span = endMs - startMs;
  const double frameMs = static_cast<double>(span) / static_cast<double>(emissions.size());
  QString buffer;
  int first = -1;
  int end = -1;
  double sum = 0;
  int count = 0;
  auto close = [&] {
    if (!buffer.isEmpty() && first >= 0 && first < end) {
      // Frame positions become times on the caller's axis: with 10 frames over 2000 to 3000 ms,
      // frames 2 to 6 give 2200 to 2600. A non-empty buffer means count is at least 1.
      words.push_back({buffer.toLower(), startMs + atFrame(first, frameMs, span), startMs + atFrame(end, frameMs, span),
                       std::clamp(sum / count, 0.0, 1.0)});
    }
    buffer.clear();
    first = end = -1;
    sum = 0;
    count = 0;
  };
  for (const GreedyToken& token : greedyTokens(emissions)) {
    if (token.label == kWordSeparator) {
      close();
      continue;
    }
    // Specials are passed over without closing the word, so letters on both sides of one still
    // join.
    if (std::find(std::begin(kSpecialLabels), std::end(kSpecialLabels), token.label) != std::end(kSpecialLabels)) continue;
    buffer += *characterOf(token.label);
    if (first < 0) first = token.firstFrame;
    end = token.endFrame;
    // The word's confidence is the plain mean over its tokens, however many frames each one
    // lasted.
    sum += token.confidence;
    ++count;
  }
  // The last word usually has no separator after it and is closed here.
  close();
  return words;
}

}  // namespace vn::alignment
