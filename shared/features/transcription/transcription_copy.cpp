// The speed test's texts.
#include "shared/features/transcription/transcription_copy.h"

#include "shared/core/platform/platform_caps.h"
#include "shared/core/whisper/engine_model.h"
#include "shared/features/transcription/speed_test_view.h"

namespace vn::transcription {

std::optional<QString> TranscriptionCopy::speedStatus(const SpeedTestView& view) {
  switch (view.phase) {
    case SpeedTestPhase::downloading: return speedDownloading(modelName(view.model));
    case SpeedTestPhase::trying: return speedTrying(view);
    default: return std::nullopt;
  }
}

QString TranscriptionCopy::speedTrying(const SpeedTestView& view) {
  if (!view.onProcessor) return QStringLiteral("Trying ") + on(pieces(view.pieces), view.device);
  const QString name = modelName(view.model);
  if (name.isEmpty()) return QStringLiteral("Trying ") + pieces(view.pieces) + QStringLiteral(" on the processor");
  if (view.pieces > 1) {
    return QStringLiteral("Trying ") + name + QStringLiteral(", ") + pieces(view.pieces) +
           QStringLiteral(" on the processor");
  }
  return QStringLiteral("Trying ") + name + QStringLiteral(" on the processor");
}

QString TranscriptionCopy::speedDownloading(const QString& name) {
  return name.isEmpty() ? QStringLiteral("Downloading") : QStringLiteral("Downloading ") + name;
}

QString TranscriptionCopy::pieces(qint64 n) {
  return n < 2 ? QStringLiteral("1 at a time") : QString::number(n) + QStringLiteral(" at once");
}

QString TranscriptionCopy::on(const QString& text, const QString& device) {
  return device.isEmpty() ? text : text + QStringLiteral(" on ") + device;
}

QString TranscriptionCopy::modelName(const std::optional<QString>& id) {
  if (!id) return {};
  if (const auto model = whisper::engineModelFromId(id)) return whisper::engineModelLabel(*model);
  return *id;
}

QString TranscriptionCopy::benchmarkTitle(platform::VnPlatform platform) {
  return QStringLiteral("Speed on ") + platform::VnWords::thisComputer(platform);
}

}  // namespace vn::transcription
