// The texts of the start flow and the model files card: a queued or
// estimated transcription again, and the outcome of a model import.
#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace vn::platform {
enum class VnPlatform;
}

namespace vn::transcription {

struct ModelImportResult;
struct SpeedResultView;
enum class SpeedSource;

namespace copy {

// "Transcribing <title> again".
QString retranscribeQueued(const QString& title);
// "It should take <formatEta> on this PC."
QString retranscribeEstimate(std::chrono::microseconds duration, platform::VnPlatform platform);
// "<label> model is on this PC."
QString importedOk(const QString& label, platform::VnPlatform platform);
// What went wrong with an import; empty without a problem.
QString importProblem(const ModelImportResult& result);
// "<n>× real time": one decimal below 10, a whole number from 10.
QString speedTimes(double speed);
// "A 10 hour book takes <formatEta>."
QString speedTenHours(double speed);
// The setup a result was measured with: model, pieces at once and device.
QString speedSetup(const SpeedResultView& result, const QString& modelName);
// The saved result as three lines: the speed, a 10-hour book's time, the setup.
struct SpeedResultLines {
  QString speed;
  QString tenHourBook;
  QString setup;
};
SpeedResultLines speedResultLines(const SpeedResultView& result, const QString& modelName);

// The start notice's title, estimate, tips for a long book and model note.
QString startTitle(bool isLong, bool needsModel);
QString timeEstimate(platform::VnPlatform platform, std::chrono::microseconds audio,
                     const std::optional<QString>& estimateLabel, std::optional<std::chrono::microseconds> estimate,
                     const QString& modelLabel, std::optional<SpeedSource> source);
QStringList longBullets(platform::VnPlatform platform);
QString modelNote(platform::VnPlatform platform, qint64 sizeBytes, const QString& folder, const QString& modelLabel,
                  bool online);

}  // namespace copy

}  // namespace vn::transcription
