// The start flow's and the model files card's texts.
#include "desktop/features/transcription/transcription_texts.h"

#include "desktop/features/transcription/speed_estimate.h"
#include "desktop/features/transcription/transcription_tools.h"
#include "desktop/ui/formatting/format.h"
#include "shared/core/platform/platform_caps.h"
#include "shared/core/prefs/engine_models/model_host.h"
#include "shared/features/transcription/transcription_copy.h"

#include <cmath>

namespace vn::transcription::copy {

// Puts together the sentences shown when a transcription is started or queued, when a model file
// is imported and when a speed test has a result. The functions keep no state and turn their
// arguments into text, so they can be called in any order. Lengths, sizes and times go through
// shared formatters, and the name of the computer follows the platform passed in.
QString retranscribeQueued(const QString& title) {
  return QStringLiteral("Transcribing ") + title + QStringLiteral(" again");
}

// The duration is the expected running time, not the length of the audio: it is put into the
// sentence as it is, without a speed calculation.
QString retranscribeEstimate(std::chrono::microseconds duration, platform::VnPlatform platform) {
  return QStringLiteral("It should take ") + formatEta(duration) + QStringLiteral(" on ") +
         platform::VnWords::thisComputer(platform) + QStringLiteral(".");
}

QString importedOk(const QString& label, platform::VnPlatform platform) {
  return label + QStringLiteral(" model is on ") + platform::VnWords::thisComputer(platform) + QStringLiteral(".");
}

// Returns an empty string when there is no problem, so a caller can tell success by that.
QString importProblem(const ModelImportResult& result) {
  if (!result.problem) return {};
  // The matched catalog row and the file's signature are both optional. A missing one gives empty
  // words rather than a failed access, which suits the cases that do not use them.
  const QString label = result.row ? result.row->label : QString();
  const QString file = result.row ? whisper::engineModelFileName(result.row->model) : QString();
  const QString found = result.check.signature ? result.check.signature->quantName() : QString();
  const QString wanted = result.row ? result.row->signature.quantName() : QString();
  // Has no default branch: each listed problem returns its own sentence, and a value outside the
  // list falls through to the empty string at the end.
  switch (*result.problem) {
    case ImportProblem::missing: return QStringLiteral("That file is not there any more.");
    case ImportProblem::unreadable: return QStringLiteral("Varnolet could not read that file.");
    case ImportProblem::notWhisper:
      return QStringLiteral(
          "That is not a whisper model file. Varnolet needs a .bin file such as ggml-large-v3-turbo-q5_0.bin.");
    case ImportProblem::unknownModel:
      return QStringLiteral("That is a speech model Varnolet does not use. Choose one of the models listed above.");
    case ImportProblem::wrongCompression:
      // Names both forms, the one found in the file and the one the catalog row expects, so the
      // user can see which file to get instead.
      return QStringLiteral("That is the ") + label + QStringLiteral(" model stored as ") + found +
             QStringLiteral(". Varnolet uses the smaller ") + wanted + QStringLiteral(" file, ") + file +
             QStringLiteral(".");
    case ImportProblem::wrongSize:
      return QStringLiteral("That ") + label +
             QStringLiteral(" file is the wrong size, so it may be incomplete. Copy it again, or download ") + file +
             QStringLiteral(" again.");
    case ImportProblem::damaged:
      return QStringLiteral("That ") + label +
             QStringLiteral(" file is damaged, so Varnolet could not load it. Copy it again, or download ") + file +
             QStringLiteral(" again.");
    case ImportProblem::downloading: return QStringLiteral("A model is downloading. Import when it has finished.");
    case ImportProblem::noSpace: return QStringLiteral("There is not enough free disk space for this model.");
    case ImportProblem::copyFailed: return QStringLiteral("The copy did not finish. Nothing was changed. Try again.");
    case ImportProblem::stopped: return QStringLiteral("Stopped. Nothing was changed.");
  }
  return {};
}

QString speedTimes(double speed) {
  // Slow results keep one decimal, where it matters, and faster ones are rounded to a whole
  // number: 3.24 reads 3.2 and 12.6 reads 13. The limit is tested before rounding, so 9.96 still
  // takes the first form and reads 10.0.
  const QString n = speed < 10 ? QString::number(speed, 'f', 1) : QString::number(std::llround(speed));
  return n + QStringLiteral("\u00d7 real time");
}

QString speedTenHours(double speed) {
  // Wraps the measured speed in an estimate so that the time comes from the same calculation as
  // other estimates. 36,000 seconds are the 10 hours named in the sentence.
  const SpeedEstimate estimate{speed, SpeedSource::benchmark, std::nullopt};
  // Whole seconds, as the sentence reads them.
  const auto time = std::chrono::round<std::chrono::seconds>(estimate.timeFor(std::chrono::seconds(36'000)));
  return QStringLiteral("A 10 hour book takes ") + formatEta(time) + QStringLiteral(".");
}

// Describes what the test ran on. With a model named Small, 4 pieces and the device X, the
// processor form reads "Small model, 4 at once on the processor (X)". An empty device drops the
// brackets.
QString speedSetup(const SpeedResultView& result, const QString& modelName) {
  if (result.onProcessor) {
    const QString where = result.device.isEmpty() ? QStringLiteral("on the processor")
                                                  : QStringLiteral("on the processor (") + result.device + QStringLiteral(")");
    if (modelName.isEmpty()) return TranscriptionCopy::pieces(result.pieces) + QStringLiteral(" ") + where;
    // A single piece is not worth a count, so "at once" appears only from 2 upward.
    if (result.pieces < 2) return modelName + QStringLiteral(" model ") + where;
    return modelName + QStringLiteral(" model, ") + QString::number(result.pieces) + QStringLiteral(" at once ") + where;
  }
  const QString piece = TranscriptionCopy::on(TranscriptionCopy::pieces(result.pieces), result.device);
  // On a graphics card the model is named only when it is not turbo and a name was given.
  // Otherwise the pieces and the device stand alone.
  if (result.model != QLatin1String("turbo") && !modelName.isEmpty()) return modelName + QStringLiteral(" model, ") + piece;
  return piece;
}

SpeedResultLines speedResultLines(const SpeedResultView& result, const QString& modelName) {
  // Filled by position, so the order must match the fields of SpeedResultLines: speed, time for
  // ten hours, setup.
  return {speedTimes(result.speed), speedTenHours(result.speed), speedSetup(result, modelName)};
}

// The length decides first. A book that is not long gets the download title whatever needsModel
// says.
QString startTitle(bool isLong, bool needsModel) {
  if (isLong && needsModel) return QStringLiteral("Transcribe this audiobook");
  if (isLong) return QStringLiteral("This is a long audiobook");
  return QStringLiteral("Download the transcription model");
}

namespace {

QString pcOrMac(platform::VnPlatform platform) {
  return platform::VnWords::computer(platform);
}

}  // namespace

QString timeEstimate(platform::VnPlatform platform, std::chrono::microseconds audio,
                     const std::optional<QString>& estimateLabel, std::optional<std::chrono::microseconds> estimate,
                     const QString& modelLabel, std::optional<SpeedSource> source) {
  const QString length = formatting::formatLength(audio);
  const QString computer = platform::VnWords::thisComputer(platform);
  // Both the estimate and its source are needed, since the source picks the wording. If either is
  // missing, the text gives only the audio length and points to the speed test.
  if (!estimate || !source) {
    return QStringLiteral("Transcribing ") + length + QStringLiteral(" of audio takes a while. How long depends on ") +
           computer + QStringLiteral("; the speed test in Settings can time it.");
  }
  const QString eta = formatEta(*estimate);
  switch (*source) {
    case SpeedSource::thisRun:
      return QStringLiteral("Transcribing ") + length + QStringLiteral(" of audio should take ") + eta + QStringLiteral(".");
    case SpeedSource::benchmark: {
      // The model label appears only together with a non-empty estimate label, giving an ending
      // such as " (Small on X)". Without that label the sentence ends after the computer.
      const QString extra = estimateLabel && !estimateLabel->isEmpty()
                                ? QStringLiteral(" (") + modelLabel + QStringLiteral(" on ") + *estimateLabel + QStringLiteral(")")
                                : QString();
      return QStringLiteral("Transcribing ") + length + QStringLiteral(" of audio should take ") + eta +
             QStringLiteral(" on ") + computer + extra + QStringLiteral(".");
    }
    // A typical figure was not measured on this computer, so the wording is softer and offers the
    // speed test for an exact one.
    case SpeedSource::typical:
      return QStringLiteral("Transcribing ") + length + QStringLiteral(" of audio usually takes ") + eta +
             QStringLiteral(" on a ") + pcOrMac(platform) +
             QStringLiteral(" like this. The speed test in Settings can measure it exactly.");
  }
  return {};
}

QStringList longBullets(platform::VnPlatform platform) {
  return {QStringLiteral("Keep the ") + pcOrMac(platform) + QStringLiteral(" plugged in and awake while it works."),
          QStringLiteral("It works through the book in chapter order. Read along follows the chapters that are finished."),
          QStringLiteral("You can pause, or close Varnolet. It carries on from where it stopped the next time you open it.")};
}

QString modelNote(platform::VnPlatform platform, qint64 sizeBytes, const QString& folder, const QString& modelLabel,
                  bool online) {
  const QString computer = platform::VnWords::thisComputer(platform);
  QString note = QStringLiteral("Varnolet transcribes on ") + computer +
                 QStringLiteral(", so it needs a speech model first. ") + modelLabel + QStringLiteral(" is ") +
                 formatting::formatBytes(sizeBytes) + QStringLiteral(". It downloads once from Hugging Face (") +
                 QString::fromLatin1(whisper::kModelDownloadHost) + QStringLiteral("), is kept in ") + folder +
                 QStringLiteral(", and works offline after that. Nothing you listen to or read leaves ") + computer +
                 QStringLiteral(".");
  // The offline sentence is added to the full note rather than replacing it, so the size, source
  // and folder are still shown. It also offers importing, which needs no connection.
  if (!online) {
    note += QStringLiteral(" You are offline right now: connect to download it, or import a model file you already have.");
  }
  return note;
}

}  // namespace vn::transcription::copy
