// The pure rules of the speed test: the pick over measured setups (shared by
// the store's crash recovery and the runner), the expected length of a test,
// the timed rounds and their limit, and the word overlap of what a candidate
// heard with the sample.
#pragma once

#include "shared/core/whisper/engine/speed_test_records.h"

#include <QStringList>

#include <chrono>
#include <optional>
#include <vector>

namespace vn::whisper {

struct SpeedTestPlan;

struct SpeedRules {
  // Of the setups within 0.95 of the fastest: fewer pieces, then a card
  // before the processor, then less state memory in all, then faster, then
  // the smaller card ordinal. None for no setups.
  static std::optional<SpeedSetup> pickSetup(const std::vector<SpeedSetup>& setups);
  // With `floor`, turbo only when some turbo setup reaches 4.0; otherwise the
  // setups that are not turbo.
  static std::optional<SpeedSetup> pickResult(const std::vector<SpeedSetup>& setups, bool floor);

  // The download at 10 MiB/s, plus 50 s per processor plan, 30 s per
  // integrated card plan and 40 s per other card plan.
  static std::chrono::milliseconds expectedDuration(const SpeedTestPlan& plan, qint64 bytesToDownload);
  // 1 when the warm-up took 8 s or longer, else 2.
  static int timedRounds(std::chrono::microseconds warmUpWall);
  // The warm-up wall time times 4 times the piece count, at least 20 s.
  static std::chrono::microseconds roundCap(std::chrono::microseconds warmUpWall, qint64 pieces);
  // Lower-cased, apostrophes dropped, split at everything that is neither a
  // letter nor a digit; empty parts dropped.
  static QStringList plainWords(const QStringList& words);
  // Matched heard words (counted against the sample as a multiset) over the
  // larger word count; 1.0 for a sample without words.
  static double wordOverlap(const QStringList& heard, const QStringList& sample);

  static constexpr double kWithinFastest = 0.95;
  static constexpr double kTurboFloor = 4.0;
};

}  // namespace vn::whisper
