// Turns whisper.cpp's tokens into timed words, with the timing fix-up for DTW starts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vn::bridge {

// One decoded token as whisper.cpp reports it; times are in units of 10 ms.
struct TokenTiming {
  const char* text = nullptr;
  int64_t t0 = 0;
  int64_t t1 = 0;
  int64_t tDtw = -1;
  float p = 0.0f;
};

using TokenSegment = std::vector<TokenTiming>;

struct AssembledWord {
  int64_t startMs = 0;
  int64_t endMs = 0;
  float prob = 0.0f;
  std::string text;

  bool operator==(const AssembledWord&) const = default;
};

// Words never span segments. Special tokens ("<...", "[_...") are skipped, and
// tags such as "[Music]" are kept only with keepTags. With dtw, a token's DTW
// time (when known) gives the word start.
std::vector<AssembledWord> assembleWords(const std::vector<TokenSegment>& segments, bool keepTags, bool dtw);

// DTW starts run early and DTW gives no ends: starts move 200 ms earlier without
// going backwards, and each end is derived from the next word's start.
void fixDtwTimings(std::vector<AssembledWord>& words);

}  // namespace vn::bridge
