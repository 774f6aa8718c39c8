// Wav2Vec2Base960hVocabulary: the character labels of the wav2vec2 Base 960h
// model (0 blank, 1-3 special, 4 the word separator "|", 5-31 letters and the
// apostrophe), text to label ids, and greedy decoding of what was said.
#pragma once

#include "shared/core/alignment/ctc_types.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace vn::alignment {

class Wav2Vec2Base960hVocabulary {
 public:
  static constexpr int kLabelCount = 32;
  static constexpr int kBlank = 0;
  static constexpr int kWordSeparator = 4;

  // The character of a label ("|" for the separator), none for blank and specials.
  static std::optional<QChar> characterOf(int label);
  // The label of an upper-case letter, the apostrophe or "|"; none otherwise.
  static std::optional<int> labelOf(QChar character);

  // Upper case; every run of characters other than A-Z, the apostrophe and
  // the space becomes one space; white space collapsed and trimmed; spaces
  // become "|".
  static CtcTarget tokenize(const QString& text);

  // The words heard over [startMs, endMs): the best label of each frame, runs
  // of equal labels, blanks and specials dropped, "|" between words. Frames
  // with fewer than 32 values are skipped. Empty for no frames or an empty
  // interval.
  static std::vector<CtcWordTiming> decodeGreedyWords(const Emissions& emissions, std::int64_t startMs,
                                                      std::int64_t endMs);

  // The first label of 0..31 with the largest value; a value that is not a
  // number never wins (all of them: 0).
  static int bestLabel(const std::vector<double>& frame);
};

}  // namespace vn::alignment
