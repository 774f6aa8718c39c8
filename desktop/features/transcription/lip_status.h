// What the now-playing dock's transcription lip shows for a job: a label,
// its progress, a short detail, an optional longer hint, and whether the
// dock shimmers while work goes on.
#pragma once

#include "desktop/data/repositories/library_models.h"
#include "desktop/features/transcription/speed_estimate.h"

#include <QString>

#include <chrono>
#include <optional>

namespace vn::platform {
enum class VnPlatform;
}

namespace vn::transcription {

struct LipStatus {
  QString label;
  double progress = 0;  // 0..1
  QString detail;       // may be empty
  std::optional<QString> hint;
  bool working = false;

  bool operator==(const LipStatus&) const = default;
};

// The remaining time of a job: its live figure, else the estimate's time for
// the book's untranscribed share; none without either.
std::optional<std::chrono::microseconds> jobEta(const repositories::TranscriptionJob& job,
                                                std::optional<std::chrono::microseconds> bookDuration,
                                                const std::optional<SpeedEstimate>& speed);

// Without a host the Windows words are used. Only a speed-test estimate may
// give the lip a time.
LipStatus lipStatusFor(const repositories::TranscriptionJob& job,
                       std::optional<std::chrono::microseconds> bookDuration = std::nullopt,
                       std::optional<platform::VnPlatform> host = std::nullopt,
                       const std::optional<SpeedEstimate>& speed = std::nullopt);

}  // namespace vn::transcription
