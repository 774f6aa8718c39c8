// CtcForcedAligner: the most probable monotonic CTC path of a known text
// through a window's frames, which times every word of the text.
#pragma once

#include "shared/core/alignment/ctc_types.h"

#include <QString>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace vn::alignment {

// Why a text could not be aligned to a window; the message is English.
class CtcAlignmentException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class CtcForcedAligner {
 public:
  // One word per word of the tokenized text, in order, timed on
  // [startMs, endMs). Empty for a text without letters. Throws
  // CtcAlignmentException. Memory: one byte per state and frame.
  static std::vector<CtcWordTiming> align(const Emissions& emissions, const QString& text, std::int64_t startMs,
                                          std::int64_t endMs);
};

}  // namespace vn::alignment
