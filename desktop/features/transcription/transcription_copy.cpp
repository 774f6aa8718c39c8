// The texts of the transcription screens.
#include "desktop/features/transcription/transcription_copy.h"

#include "desktop/ui/formatting/format.h"
#include "shared/core/platform/platform_caps.h"
#include "shared/core/whisper/engine/speed_test_records.h"
#include "shared/core/whisper/engine_model.h"
#include "shared/core/whisper/model_host.h"
#include "shared/features/transcription/speed_test_view.h"

#include <cmath>

namespace vn::transcription {

namespace {

using platform::VnPlatform;
using platform::VnWords;

QString thisComputer(VnPlatform platform) { return VnWords::thisComputer(platform); }
// The bare word for the kind of computer.
QString machine(VnPlatform platform) {
  // Any platform other than macOS reads as "PC".
  return platform == VnPlatform::macos ? QStringLiteral("Mac") : QStringLiteral("PC");
}
// For lines that begin with the time. Texts with the time in mid-sentence call formatEta()
// directly and keep its lower case.
QString eta(TranscriptionCopy::Micros time) { return TranscriptionCopy::capital(formatEta(time)); }

// Says what the estimate rests on. Each tail brings its own leading space, so an empty one leaves
// no gap. The wording for a current run comes from the caller, because it differs before and after
// the start.
QString sourceTail(SpeedSource source, VnPlatform platform, const QString& thisRun) {
  switch (source) {
    case SpeedSource::thisRun: return thisRun;
    case SpeedSource::benchmark: return " on " + thisComputer(platform);
    case SpeedSource::typical: return " on a " + machine(platform) + " like this";
  }
  return {};
}

}  // namespace

// ---- the board ----

QString TranscriptionCopy::etaShort(Micros time, bool started) {
  return eta(time) + (started ? QStringLiteral(" left") : QStringLiteral(" to transcribe"));
}

QString TranscriptionCopy::etaLine(Micros time, SpeedSource source, VnPlatform platform) {
  // With a typical speed on a Mac the line ends in "left on a Mac like this"; with the speed of
  // the current run it ends in "left at this pace".
  return eta(time) + " left" + sourceTail(source, platform, QStringLiteral(" at this pace"));
}

QString TranscriptionCopy::etaStartLine(Micros time, SpeedSource source, VnPlatform platform) {
  // Before the start there is no pace to refer to, so the tail for the current run is empty and
  // the line ends after "to transcribe".
  return eta(time) + " to transcribe" + sourceTail(source, platform, QString());
}

QString TranscriptionCopy::engineStoppedLine(std::optional<Micros> at, std::optional<int> ordinal, int total) {
  QString middle;
  // The chapter is named only along with a position, and only for a book of two or more chapters:
  // ordinal 3 of 12 adds " of chapter 3 of 12". Without a position the ordinal is ignored and the
  // sentence closes up, as the space belongs to this part.
  if (at) {
    middle = " " + formatting::formatClock(*at);
    if (total >= 2 && ordinal) middle += " of chapter " + QString::number(*ordinal) + " of " + QString::number(total);
  }
  return "Varnolet closed while transcribing" + middle +
         ", so this book was paused. What was finished is kept. Resume tries that part again.";
}

// A total below 1 counts as unknown, and then only the amount received is shown.
QString TranscriptionCopy::modelDownload(const QString& name, qint64 received, qint64 total) {
  const QString amount = total < 1 ? formatting::formatBytes(received)
                                   : formatting::formatBytes(received) + " of " + formatting::formatBytes(total);
  return name + " model, " + amount + ". This happens once.";
}

// ---- starting and transcribing again ----

QString TranscriptionCopy::startTitle(bool isLong, bool needsModel) {
  // The case where both apply has to come first, or the checks for one alone would catch it and
  // the title would mention just half of what the dialog covers.
  if (isLong && needsModel) return QStringLiteral("Transcribe this audiobook");
  if (isLong) return QStringLiteral("This is a long audiobook");
  if (needsModel) return QStringLiteral("Download the transcription model");
  return {};
}

QString TranscriptionCopy::timeEstimate(VnPlatform platform, Micros audio, const std::optional<QString>& estimateLabel,
                                        std::optional<Micros> estimate, const QString& modelLabel,
                                        std::optional<SpeedSource> source) {
  const QString length = formatting::formatLength(audio);
  // Both the time and its source are needed. If either is missing, the text gives only the audio's
  // length and points to the speed test; past this check both can be read.
  if (!estimate || !source) {
    return "Transcribing " + length + " of audio takes a while. How long depends on " + thisComputer(platform) +
           "; the speed test in Settings can time it.";
  }
  const QString time = formatEta(*estimate);
  switch (*source) {
    case SpeedSource::thisRun: return "Transcribing " + length + " of audio should take " + time + ".";
    case SpeedSource::benchmark: {
      // The model and the estimate's label appear only for a measured speed. A missing or empty
      // label drops the whole bracket, so no empty "on" is left behind.
      const QString extra = estimateLabel && !estimateLabel->isEmpty()
                                ? " (" + modelLabel + " on " + *estimateLabel + ")"
                                : QString();
      return "Transcribing " + length + " of audio should take " + time + " on " + thisComputer(platform) + extra +
             ".";
    }
    case SpeedSource::typical:
      // Says "usually" where the other two say "should", because a typical speed was not measured
      // on this computer.
      return "Transcribing " + length + " of audio usually takes " + time + " on a " + machine(platform) +
             " like this. The speed test in Settings can measure it exactly.";
  }
  return {};
}

QStringList TranscriptionCopy::longBullets(VnPlatform platform) {
  return {"Keep the " + machine(platform) + " plugged in and awake while it works.",
          QStringLiteral("It works through the book in chapter order. Read along follows the chapters that are finished."),
          QStringLiteral("You can pause, or close Varnolet. It carries on from where it stopped the next time you open it.")};
}

QString TranscriptionCopy::modelNote(VnPlatform platform, qint64 sizeBytes, const QString& folder,
                                     const QString& modelLabel, bool online) {
  // The host is taken from the constant in the whisper code, so the text follows when that
  // constant changes.
  QString note = "Varnolet transcribes on " + thisComputer(platform) + ", so it needs a speech model first. " +
                 modelLabel + " is " + formatting::formatBytes(sizeBytes) + ". It downloads once from Hugging Face (" +
                 QString::fromLatin1(whisper::kModelDownloadHost) + "), is kept in " + folder +
                 ", and works offline after that. Nothing you listen to or read leaves " + thisComputer(platform) + ".";
  // Added at the end, so the explanation above reads the same online and offline.
  if (!online) {
    note += " You are offline right now: connect to download it, or import a model file you already have.";
  }
  return note;
}

QString TranscriptionCopy::importedOther(VnPlatform platform, const QString& importedName, const QString& wantedName) {
  return importedName + " is on " + thisComputer(platform) + " now. For this book Varnolet would use " + wantedName +
         ", so import that one, or choose " + importedName + " in Settings, Transcription.";
}

QString TranscriptionCopy::retranscribeChapterTitle(const QString& title) {
  return "Transcribe \"" + title + "\" again?";
}

// ---- the speed test ----

QString TranscriptionCopy::speedAskTitle(VnPlatform platform) { return "Test " + thisComputer(platform) + " first?"; }

QString TranscriptionCopy::speedAskLead(int minutes) {
  // Zero and negative counts read as one minute too. The lead ends in a space and speedAskTail()
  // begins with one, so whatever is put between them needs none of its own.
  return minutes > 1 ? "About " + QString::number(minutes) + " minutes, then " : QStringLiteral("About 1 minute, then ");
}

QString TranscriptionCopy::speedAskTail(VnPlatform platform) {
  return " starts at " + thisComputer(platform) + "'s fastest speed.";
}

QString TranscriptionCopy::speedTenHours(double times) {
  // 36,000 seconds are ten hours and times is the speed as a multiple of real time, so it has to
  // be above 0. At 20 times the result is 1,800 seconds, or half an hour. It is rounded to whole
  // seconds before the step to microseconds.
  const Micros time{std::llround(36'000.0 / times) * 1'000'000};
  return "A 10 hour book takes " + formatEta(time) + ".";
}

QString TranscriptionCopy::speedSetup(const whisper::SpeedResult& result, const QString& modelName) {
  // A result without a setup gives an empty text, so callers have to expect one.
  if (!result.setup) return {};
  const whisper::SpeedSetup& setup = *result.setup;
  const QString device = setup.device.name;
  // On the processor the model is named whenever it is known. Four pieces without a model name
  // give "4 at once on the processor"; a named model with a single piece leaves the count out.
  if (setup.device.onProcessor) {
    const QString where = device.isEmpty() ? QStringLiteral("on the processor") : "on the processor (" + device + ")";
    if (modelName.isEmpty()) return pieces(setup.pieces) + " " + where;
    if (setup.pieces < 2) return modelName + " model " + where;
    return modelName + " model, " + QString::number(setup.pieces) + " at once " + where;
  }
  const QString piece = on(pieces(setup.pieces), device);
  // Off the processor the turbo model goes unnamed and only a different model is mentioned, so
  // turbo with four pieces reads "4 at once on" and the device.
  if (setup.model != whisper::EngineModel::turbo && !modelName.isEmpty()) return modelName + " model, " + piece;
  return piece;
}

std::optional<QString> TranscriptionCopy::speedStatus(const SpeedTestView& view) {
  switch (view.phase) {
    case SpeedTestPhase::downloading: return speedDownloading(modelName(view.model));
    case SpeedTestPhase::trying: return speedTrying(view);
    // The remaining phases have no line of their own; an empty optional tells the caller so, which
    // an empty text would not.
    default: return std::nullopt;
  }
}

QString TranscriptionCopy::speedTrying(const SpeedTestView& view) {
  // Off the processor the model is left out, and on() drops the device as well when its name is
  // empty.
  if (!view.onProcessor) return QStringLiteral("Trying ") + on(pieces(view.pieces), view.device);
  const QString name = modelName(view.model);
  if (name.isEmpty()) return QStringLiteral("Trying ") + pieces(view.pieces) + QStringLiteral(" on the processor");
  // The count is given only above one, matching how speedSetup() words a finished result with a
  // named model.
  if (view.pieces > 1) {
    return QStringLiteral("Trying ") + name + QStringLiteral(", ") + pieces(view.pieces) +
           QStringLiteral(" on the processor");
  }
  return QStringLiteral("Trying ") + name + QStringLiteral(" on the processor");
}

QString TranscriptionCopy::speedDownloading(const QString& name) {
  return name.isEmpty() ? QStringLiteral("Downloading") : QStringLiteral("Downloading ") + name;
}

QString TranscriptionCopy::benchmarkTitle(VnPlatform platform) { return "Speed on " + thisComputer(platform); }

// ---- settings ----

QString TranscriptionCopy::settingsIntro(VnPlatform platform) {
  return "Runs on " + thisComputer(platform) +
         ". Nothing is uploaded. Word timing powers read along. Models are for English audiobooks.";
}

QString TranscriptionCopy::hardwareGroup(VnPlatform platform) { return "This " + machine(platform); }

QString TranscriptionCopy::hardwareChecking(VnPlatform platform) { return "Checking " + thisComputer(platform); }

QString TranscriptionCopy::deviceProcessorHelper(VnPlatform platform) {
  return "Slower. Pick this if transcription stalls or the " + machine(platform) + " becomes unresponsive.";
}

QString TranscriptionCopy::modelAutomaticHelper(const QString& modelLabel, bool onCard, VnPlatform platform) {
  // The reason follows the same flag that tells whether a graphics card is used, so the caller has
  // to pass the model chosen for that same case.
  return modelLabel + " on " + thisComputer(platform) +
         (onCard ? QStringLiteral(", because it has a graphics card.")
                 : QStringLiteral(", which has no usable graphics card."));
}

QString TranscriptionCopy::modelStatus(VnPlatform platform, bool installed) {
  return installed ? "On " + thisComputer(platform) : QStringLiteral("Not downloaded");
}

// Uses pct(), so an unfinished download at 0.996 still reads 99%.
QString TranscriptionCopy::modelDownloading(double fraction) { return "Downloading, " + pct(fraction); }

// ---- shared pieces ----

QString TranscriptionCopy::pieces(qint64 n) {
  // Zero and negative counts are treated as one piece.
  return n < 2 ? QStringLiteral("1 at a time") : QString::number(n) + QStringLiteral(" at once");
}

QString TranscriptionCopy::on(const QString& text, const QString& device) {
  return device.isEmpty() ? text : text + QStringLiteral(" on ") + device;
}

QString TranscriptionCopy::modelName(const std::optional<QString>& id) {
  if (!id) return {};
  // An id that the engine table does not know is shown as it is, so a model it has no label for
  // still gets a name. The empty result for no id is what speedTrying() and speedDownloading()
  // test for.
  if (const auto model = whisper::engineModelFromId(id)) return whisper::engineModelLabel(*model);
  return *id;
}

QString TranscriptionCopy::pct(double fraction) {
  // Rounding down keeps 100% for work that is really finished.
  const double value = std::floor(fraction * 100);
  // A fraction that is infinite or not a number becomes 0%, because converting such a value to an
  // integer is undefined in C++.
  return QString::number(std::isfinite(value) ? qint64(value) : 0) + "%";
}

QString TranscriptionCopy::capital(const QString& text) {
  if (text.isEmpty()) return text;
  // Changes the first character only and leaves the rest as it is; a text that starts with a digit
  // stays the same.
  return text.left(1).toUpper() + text.mid(1);
}

QString TranscriptionCopy::gb(qint64 bytes) {
  // Divides by 2 to the power of 30, so 1,610,612,736 bytes give "1.5 GB". QString::number writes
  // a decimal point whatever the system's locale.
  return QString::number(double(bytes) / 1'073'741'824.0, 'f', 1) + " GB";
}

}  // namespace vn::transcription
