// How fast transcription is expected to run here (a saved benchmark or the
// model's typical speed), the time a book then takes, the wording of that
// time, and when a book is long enough to tell the user first.
#pragma once

#include <QString>

#include <chrono>
#include <optional>

namespace vn::transcription {

struct EngineModelInfo;
struct EnginePlan;
class TranscriptionTools;

enum class SpeedSource { thisRun, benchmark, typical };

struct SpeedEstimate {
  double speed = 0;  // audio seconds transcribed per wall-clock second
  SpeedSource source = SpeedSource::typical;
  std::optional<QString> label;

  // The duration divided by the speed, in whole microseconds; zero for a
  // speed of 0 or less.
  std::chrono::microseconds timeFor(std::chrono::microseconds duration) const;
  bool operator==(const SpeedEstimate&) const = default;
};

// A measured speed above 0, else the row's typical speed for that device, else none.
std::optional<SpeedEstimate> speedFor(const EngineModelInfo& info, const std::optional<QString>& label,
                                      std::optional<double> measured, bool onCard);
// None when the plan's model has no catalogue row.
std::optional<SpeedEstimate> speedForPlan(TranscriptionTools& tools, const EnginePlan& plan);

// "under a minute", "about 9 min", "about 1 h 5 min", "about 2 h".
QString formatEta(std::chrono::microseconds duration);

// From 45 minutes (2,700,000 ms) up.
bool needsLongNotice(std::chrono::milliseconds duration);

}  // namespace vn::transcription
