// The start flow's and the model files card's texts.
#include "desktop/features/transcription/transcription_texts.h"

#include "desktop/features/transcription/speed_estimate.h"
#include "desktop/features/transcription/transcription_tools.h"
#include "shared/core/platform/platform_caps.h"
#include "shared/features/transcription/transcription_copy.h"

#include <cmath>

namespace vn::transcription::copy {

QString retranscribeQueued(const QString& title) {
  return QStringLiteral("Transcribing ") + title + QStringLiteral(" again");
}

QString retranscribeEstimate(std::chrono::microseconds duration, platform::VnPlatform platform) {
  return QStringLiteral("It should take ") + formatEta(duration) + QStringLiteral(" on ") +
         platform::VnWords::thisComputer(platform) + QStringLiteral(".");
}

QString importedOk(const QString& label, platform::VnPlatform platform) {
  return label + QStringLiteral(" model is on ") + platform::VnWords::thisComputer(platform) + QStringLiteral(".");
}

QString importProblem(const ModelImportResult& result) {
  if (!result.problem) return {};
  const QString label = result.row ? result.row->label : QString();
  const QString file = result.row ? whisper::engineModelFileName(result.row->model) : QString();
  const QString found = result.check.signature ? result.check.signature->quantName() : QString();
  const QString wanted = result.row ? result.row->signature.quantName() : QString();
  switch (*result.problem) {
    case ImportProblem::missing: return QStringLiteral("That file is not there any more.");
    case ImportProblem::unreadable: return QStringLiteral("Varnolet could not read that file.");
    case ImportProblem::notWhisper:
      return QStringLiteral(
          "That is not a whisper model file. Varnolet needs a .bin file such as ggml-large-v3-turbo-q5_0.bin.");
    case ImportProblem::unknownModel:
      return QStringLiteral("That is a speech model Varnolet does not use. Choose one of the models listed above.");
    case ImportProblem::wrongCompression:
      return QStringLiteral("That is the ") + label + QStringLiteral(" model stored as ") + found +
             QStringLiteral(". Varnolet uses the smaller ") + wanted + QStringLiteral(" file, ") + file +
             QStringLiteral(".");
    case ImportProblem::wrongSize:
      return QStringLiteral("That ") + label +
             QStringLiteral(" file is the wrong size, so it may be incomplete. Copy it again, or download ") + file +
             QStringLiteral(" again.");
    case ImportProblem::downloading: return QStringLiteral("A model is downloading. Import when it has finished.");
    case ImportProblem::noSpace: return QStringLiteral("There is not enough free disk space for this model.");
    case ImportProblem::copyFailed: return QStringLiteral("The copy did not finish. Nothing was changed. Try again.");
    case ImportProblem::stopped: return QStringLiteral("Stopped. Nothing was changed.");
  }
  return {};
}

SpeedResultLines speedResultLines(const SpeedResultView& result, const QString& modelName) {
  const QString speed = result.speed < 10 ? QString::number(result.speed, 'f', 1)
                                          : QString::number(static_cast<qint64>(std::llround(result.speed)));
  const SpeedEstimate estimate{result.speed, SpeedSource::benchmark, std::nullopt};
  const QString device = result.onProcessor ? QStringLiteral("the processor") : result.device;
  return {speed + QStringLiteral("\u00d7 real time"),
          QStringLiteral("A 10 hour book takes ") + formatEta(estimate.timeFor(std::chrono::seconds(36'000))) +
              QStringLiteral("."),
          TranscriptionCopy::on(modelName + QStringLiteral(", ") + TranscriptionCopy::pieces(result.pieces), device)};
}

}  // namespace vn::transcription::copy
