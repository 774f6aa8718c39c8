// The texts of the transcription board, question and settings.
#include "desktop/features/transcription/transcription_screen_texts.h"

#include "desktop/ui/formatting/format.h"
#include "shared/core/platform/platform_caps.h"

#include <cmath>

namespace vn::transcription::copy {

namespace {

using platform::VnPlatform;

QString thisComputer(VnPlatform platform) { return platform::VnWords::thisComputer(platform); }
QString eta(Micros time) { return capital(formatEta(time)); }

QString sourceTail(SpeedSource source, VnPlatform platform, const QString& thisRun) {
  switch (source) {
    case SpeedSource::thisRun: return thisRun;
    case SpeedSource::benchmark: return " on " + thisComputer(platform);
    case SpeedSource::typical: return " on a " + machine(platform) + " like this";
  }
  return {};
}

}  // namespace

QString etaShort(Micros time, bool started) {
  return eta(time) + (started ? QStringLiteral(" left") : QStringLiteral(" to transcribe"));
}

QString etaLine(Micros time, SpeedSource source, VnPlatform platform) {
  return eta(time) + " left" + sourceTail(source, platform, QStringLiteral(" at this pace"));
}

QString etaStartLine(Micros time, SpeedSource source, VnPlatform platform) {
  return eta(time) + " to transcribe" + sourceTail(source, platform, QString());
}

QString engineStoppedLine(std::optional<Micros> at, std::optional<int> ordinal, int total) {
  QString middle;
  if (at) {
    middle = " " + formatting::formatClock(*at);
    if (total >= 2 && ordinal) middle += " of chapter " + QString::number(*ordinal) + " of " + QString::number(total);
  }
  return "Varnolet closed while transcribing" + middle +
         ", so this book was paused. What was finished is kept. Resume tries that part again.";
}

QString modelDownload(const QString& name, qint64 received, qint64 total) {
  const QString amount = total < 1 ? formatting::formatBytes(received)
                                   : formatting::formatBytes(received) + " of " + formatting::formatBytes(total);
  return name + " model, " + amount + ". This happens once.";
}

QString importedOther(VnPlatform platform, const QString& importedName, const QString& wantedName) {
  return importedName + " is on " + thisComputer(platform) + " now. For this book Varnolet would use " + wantedName +
         ", so import that one, or choose " + importedName + " in Settings, Transcription.";
}

QString retranscribeChapterTitle(const QString& title) { return "Transcribe \"" + title + "\" again?"; }

QString speedAskTitle(VnPlatform platform) { return "Test " + thisComputer(platform) + " first?"; }

QString speedAskLead(int minutes) {
  return minutes > 1 ? "About " + QString::number(minutes) + " minutes, then " : QStringLiteral("About 1 minute, then ");
}

QString speedAskTail(VnPlatform platform) { return " starts at " + thisComputer(platform) + "'s fastest speed."; }

QString settingsIntro(VnPlatform platform) {
  return "Runs on " + thisComputer(platform) +
         ". Nothing is uploaded. Word timing powers read along. Models are for English audiobooks.";
}

QString hardwareGroup(VnPlatform platform) { return "This " + machine(platform); }

QString hardwareChecking(VnPlatform platform) { return "Checking " + thisComputer(platform); }

QString deviceProcessorHelper(VnPlatform platform) {
  return "Slower. Pick this if transcription stalls or the " + machine(platform) + " becomes unresponsive.";
}

QString modelAutomaticHelper(const QString& modelLabel, bool onCard, VnPlatform platform) {
  return modelLabel + " on " + thisComputer(platform) +
         (onCard ? QStringLiteral(", because it has a graphics card.")
                 : QStringLiteral(", which has no usable graphics card."));
}

QString modelStatus(VnPlatform platform, bool installed) {
  return installed ? "On " + thisComputer(platform) : QStringLiteral("Not downloaded");
}

QString modelDownloading(double fraction) { return "Downloading, " + pct(fraction); }

QString pct(double fraction) {
  const double value = std::floor(fraction * 100);
  return QString::number(std::isfinite(value) ? qint64(value) : 0) + "%";
}

QString capital(const QString& text) {
  if (text.isEmpty()) return text;
  return text.left(1).toUpper() + text.mid(1);
}

QString gb(qint64 bytes) { return QString::number(double(bytes) / 1'073'741'824.0, 'f', 1) + " GB"; }

QString machine(VnPlatform platform) {
  return platform == VnPlatform::macos ? QStringLiteral("Mac") : QStringLiteral("PC");
}

}  // namespace vn::transcription::copy
