// The speed test's texts.
#include "shared/features/transcription/transcription_copy.h"

#include "shared/core/platform/platform_caps.h"
#include "shared/core/prefs/engine_models/engine_model.h"
#include "shared/features/transcription/speed_test_view.h"

namespace vn::transcription {

// Builds the English wording of the speed test from a SpeedTestView, keeping no state of its own.
// speedStatus chooses by phase and speedCause by cause, and both give nullopt when there is
// nothing to say, so callers can tell "no line" from an empty text. The helpers under them join
// the words and drop a part whose model name or device is empty, so no sentence ends in a bare
// "on".
std::optional<QString> TranscriptionCopy::speedStatus(const SpeedTestView& view) {
  switch (view.phase) {
    case SpeedTestPhase::downloading: return speedDownloading(modelName(view.model));
    case SpeedTestPhase::trying: return speedTrying(view);
    default: return std::nullopt;
  }
}

std::optional<QString> TranscriptionCopy::speedCause(const SpeedTestView& view) {
  if (!view.cause) return std::nullopt;
  const QString limit = QString::number(view.limitSeconds) + QStringLiteral(" s");
  // The shared tail of the advice: it starts in lower case and carries the full stop, so a text
  // put before it must end in an open clause such as "then ".
  const QString again = QStringLiteral("run the speed test again in Settings.");
  switch (*view.cause) {
    case SpeedTestCause::overTime:
      return QStringLiteral("A try ran past its time limit of ") + limit +
             QStringLiteral(", so it could not be timed. Other programs are probably keeping the processor busy: "
                            "close them or let them finish, then ") +
             again;
    case SpeedTestCause::noStart:
      return QStringLiteral("The transcription engine did not start within ") + limit +
             QStringLiteral(". Close other busy programs, then ") + again;
    case SpeedTestCause::engineFailed:
      return QStringLiteral("The transcription engine could not run a try with this model. Check the model in "
                            "Settings, then ") +
             again;
    case SpeedTestCause::noAnswer:
      return QStringLiteral("The transcription engine stopped answering during a try, so the test ended and that "
                            "setup will not be used. To time the others, ") +
             again;
    case SpeedTestCause::misheard:
      return QStringLiteral("The model did not hear the test recording well enough to be timed. Choose another "
                            "model in Settings, then ") +
             again;
    case SpeedTestCause::modelMissing:
      return QStringLiteral("The model could not be made ready. Download or import it in Settings, then ") + again;
    case SpeedTestCause::nothingToTest:
      return QStringLiteral("Nothing on this computer can be tested with the current settings.");
  }
  // Reached when the cause matches no case above. With no default label, a compiler that checks
  // enum switches can point out an enumerator left without a text.
  return std::nullopt;
}

QString TranscriptionCopy::speedTrying(const SpeedTestView& view) {
  // Off the processor the model is not named: 4 pieces on device "X" read "Trying 4 at once on X",
  // and without a device "Trying 4 at once".
  if (!view.onProcessor) return QStringLiteral("Trying ") + on(pieces(view.pieces), view.device);
  const QString name = modelName(view.model);
  if (name.isEmpty()) return QStringLiteral("Trying ") + pieces(view.pieces) + QStringLiteral(" on the processor");
  // A named model shows its count from 2 up: 3 pieces give "Trying <name>, 3 at once on the
  // processor", 1 piece leaves the count out. Without a name the count is kept, as the sentence
  // would otherwise have no object.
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
  // An id that matches no engine model falls through and is shown as it stands.
  if (const auto model = whisper::engineModelFromId(id)) return whisper::engineModelLabel(*model);
  return *id;
}

QString TranscriptionCopy::benchmarkTitle(platform::VnPlatform platform) {
  return QStringLiteral("Speed on ") + platform::VnWords::thisComputer(platform);
}

}  // namespace vn::transcription
