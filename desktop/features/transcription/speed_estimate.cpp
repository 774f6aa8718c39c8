// Speed estimates and the wording of the time they give.
#include "desktop/features/transcription/speed_estimate.h"

#include "desktop/features/transcription/engine_catalog.h"
#include "desktop/features/transcription/transcription_tools.h"
#include "shared/features/transcription/job_state.h"

#include <cmath>

namespace vn::transcription {

std::chrono::microseconds SpeedEstimate::timeFor(std::chrono::microseconds duration) const {
  if (!(speed > 0)) return std::chrono::microseconds{0};
  return std::chrono::microseconds(std::llround(static_cast<double>(duration.count()) / speed));
}

std::optional<SpeedEstimate> speedFor(const EngineModelInfo& info, const std::optional<QString>& label,
                                      std::optional<double> measured, bool onCard) {
  if (measured && *measured > 0) return SpeedEstimate{*measured, SpeedSource::benchmark, label};
  const std::optional<double> typical = onCard ? info.typicalSpeedOnCard : info.typicalSpeedOnProcessor;
  if (typical) return SpeedEstimate{*typical, SpeedSource::typical, std::nullopt};
  return std::nullopt;
}

std::optional<SpeedEstimate> speedForPlan(TranscriptionTools& tools, const EnginePlan& plan) {
  const std::optional<EngineModelInfo> row = EngineCatalog::byId(plan.modelId);
  if (!row) return std::nullopt;
  const std::optional<SavedBenchmark> saved = tools.savedBenchmark(plan.modelId, plan.onCard);
  return speedFor(*row, saved ? std::optional<QString>(saved->label) : std::nullopt,
                  saved ? std::optional<double>(saved->speed) : std::nullopt, plan.onCard);
}

QString formatEta(std::chrono::microseconds duration) {
  const qint64 s = std::chrono::duration_cast<std::chrono::seconds>(duration).count();
  if (s < 60) return QStringLiteral("under a minute");
  qint64 m = std::llround(static_cast<double>(s) / 60.0);
  if (m >= 120) {
    m = std::llround(static_cast<double>(m) / 15.0) * 15;
  } else if (m >= 10) {
    m = std::llround(static_cast<double>(m) / 5.0) * 5;
  }
  if (m < 60) return QStringLiteral("about %1 min").arg(m);
  const qint64 h = m / 60;
  const qint64 r = m % 60;
  if (r == 0) return QStringLiteral("about %1 h").arg(h);
  return QStringLiteral("about %1 h %2 min").arg(h).arg(r);
}

bool needsLongNotice(std::chrono::milliseconds duration) {
  return JobState::shouldNoticeTranscription(duration.count());
}

}  // namespace vn::transcription
