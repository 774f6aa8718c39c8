// The texts of the start flow and the model files card: a queued or
// estimated transcription again, and the outcome of a model import.
#pragma once

#include <QString>

#include <chrono>

namespace vn::platform {
enum class VnPlatform;
}

namespace vn::transcription {

struct ModelImportResult;
struct SpeedResultView;

namespace copy {

// "Transcribing <title> again".
QString retranscribeQueued(const QString& title);
// "It should take <formatEta> on this PC."
QString retranscribeEstimate(std::chrono::microseconds duration, platform::VnPlatform platform);
// "<label> model is on this PC."
QString importedOk(const QString& label, platform::VnPlatform platform);
// What went wrong with an import; empty without a problem.
QString importProblem(const ModelImportResult& result);
// The saved result as three lines: the speed, a 10-hour book's time, the setup.
struct SpeedResultLines {
  QString speed;
  QString tenHourBook;
  QString setup;
};
SpeedResultLines speedResultLines(const SpeedResultView& result, const QString& modelName);

}  // namespace copy

}  // namespace vn::transcription
