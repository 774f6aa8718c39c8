// The dock lip's status of a job, and the remaining time of a job.
#include "desktop/features/transcription/lip_status.h"

#include "desktop/ui/formatting/format.h"
#include "shared/core/platform/platform_caps.h"

#include <cmath>

namespace vn::transcription {

using repositories::TranscriptionJob;
using repositories::TranscriptionPhase;
using repositories::TranscriptStatus;
using Micros = std::chrono::microseconds;

std::optional<Micros> jobEta(const TranscriptionJob& job, std::optional<Micros> bookDuration,
                             const std::optional<SpeedEstimate>& speed) {
  // A live figure wins over any estimate and needs neither the book's length nor a speed.
  if (const auto live = job.liveEta()) return std::chrono::duration_cast<Micros>(*live);
  // Written as !(progress < 1) so that a finished job and a progress that is not a number both
  // give no time.
  if (!speed || !bookDuration || !(job.progress < 1)) return std::nullopt;
  // The untranscribed share of the audio: a 10 hour book at progress 0.25 leaves 7.5 hours, which
  // timeFor() turns into working time.
  const Micros left{std::llround(double(bookDuration->count()) * (1 - job.progress))};
  return speed->timeFor(left);
}

LipStatus lipStatusFor(const TranscriptionJob& job, std::optional<Micros> bookDuration,
                       std::optional<platform::VnPlatform> host, const std::optional<SpeedEstimate>& speed) {
  using formatting::formatPercent;
  // Status is tested before phase, so a paused or failed job shows that even if its phase still
  // says it was downloading or waiting.
  if (job.status == TranscriptStatus::paused) {
    return {QStringLiteral("Transcription paused"), job.progress, formatPercent(job.progress), std::nullopt, false};
  }
  if (job.status == TranscriptStatus::failed) return {QStringLiteral("Transcription stopped"), 0, {}, std::nullopt, false};
  if (job.phase == TranscriptionPhase::downloadingModel) {
    // Until the download has reported anything, the bar stands at 0.
    const double fraction = job.modelDownload ? job.modelDownload->fraction : 0;
    return {QStringLiteral("Downloading the model"), fraction, formatPercent(fraction),
            QStringLiteral("The model downloads once. After that transcription works offline."), true};
  }
  if (job.phase == TranscriptionPhase::waitingOtherWindow) {
    return {QStringLiteral("Waiting for another window"), 0, {},
            QStringLiteral("Another Varnolet window is transcribing. This starts when it finishes."), false};
  }
  // A job that is preparing with progress already made skips this and keeps its percentage, so the
  // bar does not fall back to 0.
  if (job.phase == TranscriptionPhase::preparing && !(job.progress > 0)) {
    return {QStringLiteral("Getting ready"), 0, {}, std::nullopt, true};
  }
  const bool queued = job.status == TranscriptStatus::queued;
  const QString pct = formatPercent(job.progress);
  std::optional<SpeedEstimate> counted;
  // An estimate from any other source is dropped here, so jobEta() can then answer only from the
  // live figure or the speed test.
  if (speed && speed->source == SpeedSource::benchmark) counted = speed;
  std::optional<Micros> remaining;
  // A queued job gets no time, and neither does a job whose book length is unknown, even if it has
  // a live figure.
  if (!queued && bookDuration) remaining = jobEta(job, bookDuration, counted);
  if (!remaining) {
    // A queued job keeps its progress on the bar but shows no percentage and does not shimmer.
    return {queued ? QStringLiteral("Transcription waiting") : QStringLiteral("Transcribing"), job.progress,
            queued ? QString() : pct, std::nullopt, !queued};
  }
  const QString eta = formatEta(*remaining);
  const QString capital = eta.left(1).toUpper() + eta.mid(1);
  // The hint names where the time came from. It has to test liveEta() first, as jobEta() does, or
  // the words would credit the wrong source.
  const QString hint =
      job.liveEta() ? capital + " left at this pace."
                    : capital + " left, from the speed test on " +
                          platform::VnWords::thisComputer(host.value_or(platform::VnPlatform::windows)) + ".";
  return {QStringLiteral("Transcribing"), job.progress, pct + ", " + eta + " left", hint, true};
}

}  // namespace vn::transcription
