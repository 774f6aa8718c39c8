// Word assembly from whisper.cpp tokens and the DTW timing fix-up.
#include "bridge/word_assembly.h"

#include <algorithm>

namespace vn::bridge {
namespace {

// Joins decoded tokens into words timed in milliseconds and, as a separate pass, reworks the times
// of words that took DTW starts. assembleWords feeds the tokens it keeps to one OpenWord, which
// gathers text, end time and probabilities until a leading space or the end of a segment closes it
// into the output. fixDtwTimings edits a finished list in place and relies on its order.
constexpr size_t kReservedWords = 256;
constexpr int64_t kMsPerTick = 10;
constexpr int64_t kDtwLeadMs = 200;
constexpr int64_t kDtwMinLengthMs = 40;
constexpr int64_t kDtwMaxLengthMs = 1500;
constexpr int64_t kDtwLastLengthMs = 400;

bool isSkipped(const char* text, bool keepTags) {
  if (text == nullptr || text[0] == '\0') return true;
  if (text[0] == '<') return true;
  if (text[0] == '[') return text[1] == '_' || !keepTags;
  return false;
}

// The word being built from consecutive tokens.
struct OpenWord {
  bool open = false;
  int64_t start = 0;
  int64_t end = 0;
  double probSum = 0.0;
  int count = 0;
  std::string text;

  void begin(int64_t at) {
    open = true;
    start = at;
    end = at;
    probSum = 0.0;
    count = 0;
    text.clear();
  }

  void closeInto(std::vector<AssembledWord>& out) {
    if (!open) return;
    open = false;
    const size_t firstKept = text.find_first_not_of(' ');
    if (firstKept == std::string::npos) return;
    AssembledWord word;
    word.startMs = start * kMsPerTick;
    // A DTW start can lie after the last token's t1: start 120 and end 110 give 1200 ms for both,
    // not a negative length.
    word.endMs = std::max(end, start) * kMsPerTick;
    word.prob = count > 0 ? static_cast<float>(probSum / count) : 0.0f;
    word.text = text.substr(firstKept);
    out.push_back(std::move(word));
  }
};

}  // namespace

std::vector<AssembledWord> assembleWords(const std::vector<TokenSegment>& segments, bool keepTags, bool dtw) {
  std::vector<AssembledWord> words;
  words.reserve(kReservedWords);
  OpenWord word;
  for (const TokenSegment& segment : segments) {
    for (const TokenTiming& token : segment) {
      if (isSkipped(token.text, keepTags)) continue;
      const int64_t start = dtw && token.tDtw >= 0 ? token.tDtw : token.t0;
      // Reading text[0] relies on isSkipped having dropped null and empty text. Tokens " hel" and
      // "lo" join into "hello".
      if (token.text[0] == ' ') {
        word.closeInto(words);
        word.begin(start);
      } else if (!word.open) {
        word.begin(start);
      }
      word.text += token.text;
      word.end = token.t1;
      word.probSum += token.p;
      word.count += 1;
    }
    word.closeInto(words);
  }
  word.closeInto(words);
  return words;
}

// Starts of 100, 250 and 2000 ms become 0, 50 and 1800; the ends are then 50, 1550 (length capped
// at 1500) and 2200.
void fixDtwTimings(std::vector<AssembledWord>& words) {
  int64_t previousStart = 0;
  for (AssembledWord& word : words) {
    word.startMs = std::max(previousStart, std::max<int64_t>(0, word.startMs - kDtwLeadMs));
    previousStart = word.startMs;
  }
  for (size_t i = 0; i < words.size(); ++i) {
    const int64_t start = words[i].startMs;
    if (i + 1 == words.size()) {
      words[i].endMs = start + kDtwLastLengthMs;
    } else {
      // The minimum length wins over the next start, so two words with equal starts overlap by 40
      // ms.
      words[i].endMs = std::max(start + kDtwMinLengthMs, std::min(words[i + 1].startMs, start + kDtwMaxLengthMs));
    }
  }
}

}  // namespace vn::bridge
