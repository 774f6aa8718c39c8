// The texts of the transcription board, question and settings.
#include "desktop/features/transcription/transcription_screen_texts.h"

#include "desktop/features/transcription/board_state.h"
#include "desktop/ui/formatting/format.h"
#include "shared/core/platform/platform_caps.h"

#include <cmath>

namespace vn::transcription::copy {

namespace {

using platform::VnPlatform;

// Goes in the middle of a sentence ("Test ... first?", "Runs on ..."), so callers put their own
// spaces and punctuation around it.
QString thisComputer(VnPlatform platform) { return platform::VnWords::thisComputer(platform); }
// The time opens the line in etaShort, etaLine and etaStartLine, so its first letter is raised
// here once for all three.
QString eta(Micros time) { return capital(formatEta(time)); }

// Says what an estimate rests on. Each non-empty tail brings its own leading space, so callers
// append it directly: a typical speed on macOS gives " on a Mac like this". The thisRun wording
// comes from the caller, because a pace can only be named once a run is under way.
QString sourceTail(SpeedSource source, VnPlatform platform, const QString& thisRun) {
  switch (source) {
    case SpeedSource::thisRun: return thisRun;
    case SpeedSource::benchmark: return " on " + thisComputer(platform);
    case SpeedSource::typical: return " on a " + machine(platform) + " like this";
  }
  // The switch has no default, so a compiler that warns about unhandled enumerators can point at a
  // newly added one. This line covers values outside the enumeration.
  return {};
}

// The plan's problem without its text form's prefix; empty for none.
QString problemOf(const EnginePlan& plan) {
  // A missing problem becomes an empty string and so counts as no problem.
  QString problem = plan.gpuProblem.value_or(QString());
  // "GpuProblem." has 11 characters, so "GpuProblem.turnedOff" becomes "turnedOff". The prefix has
  // to go before the test for "none", or "GpuProblem.none" would pass as a real problem.
  if (problem.startsWith(QLatin1String("GpuProblem."))) problem = problem.mid(11);
  return problem == QLatin1String("none") ? QString() : problem;
}

}  // namespace

// Running, partial and paused chapters all show just the percentage, such as "42%" for 0.426. The
// tile therefore doesn't tell these three apart in words; chapterLabel does.
std::optional<QString> chapterShort(const ChapterStatus& status) {
  switch (status.state) {
    case ChapterState::none: return std::nullopt;
    case ChapterState::queued: return QStringLiteral("Waiting");
    case ChapterState::transcribing:
    case ChapterState::partial:
    case ChapterState::paused: return pct(status.fraction);
    case ChapterState::done: return QStringLiteral("Transcribed");
    case ChapterState::failed: return QStringLiteral("Failed");
  }
  return std::nullopt;
}

// Unlike chapterShort this has a text for every state, including a chapter never transcribed, so
// the screen reader has something to say for each tile.
QString chapterLabel(const ChapterStatus& status) {
  switch (status.state) {
    case ChapterState::none: return QStringLiteral("Not transcribed");
    case ChapterState::queued: return QStringLiteral("Waiting");
    case ChapterState::transcribing: return "Transcribing, " + pct(status.fraction);
    case ChapterState::paused: return "Paused, " + pct(status.fraction);
    case ChapterState::partial: return "Partly transcribed, " + pct(status.fraction);
    case ChapterState::done: return QStringLiteral("Transcribed");
    case ChapterState::failed: return QStringLiteral("Couldn't transcribe");
  }
  return {};
}

QString etaShort(Micros time, bool started) {
  return eta(time) + (started ? QStringLiteral(" left") : QStringLiteral(" to transcribe"));
}

QString etaLine(Micros time, SpeedSource source, VnPlatform platform) {
  return eta(time) + " left" + sourceTail(source, platform, QStringLiteral(" at this pace"));
}

// Passes an empty thisRun text: before the start there is no pace to refer to, so such an estimate
// ends after "to transcribe".
QString etaStartLine(Micros time, SpeedSource source, VnPlatform platform) {
  return eta(time) + " to transcribe" + sourceTail(source, platform, QString());
}

// The chapter is named only together with a position, and only when the book has two or more
// chapters. With a position, ordinal 3 and total 12 the middle reads " <clock> of chapter 3 of
// 12"; with total 1 it is the clock alone, and without a position it is empty. The ordinal is
// printed as given, so it must already count from 1.
QString engineStoppedLine(std::optional<Micros> at, std::optional<int> ordinal, int total) {
  QString middle;
  if (at) {
    middle = " " + formatting::formatClock(*at);
    if (total >= 2 && ordinal) middle += " of chapter " + QString::number(*ordinal) + " of " + QString::number(total);
  }
  return "Varnolet closed while transcribing" + middle +
         ", so this book was paused. What was finished is kept. Resume tries that part again.";
}

// A total below 1 means the size isn't known, so only the received amount is shown instead of "of"
// a zero size.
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

// Ends with a space, and speedAskTail starts with one, so what the caller places between them
// needs no spaces of its own. Zero or a negative number of minutes also reads "About 1 minute".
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

// An empty problem means the plan runs on the card. "for now" is kept for the two problems that
// gpuHelper describes as passing; every other problem, even an unknown one, gets the plain
// processor line.
QString gpuHeadline(const EnginePlan& plan) {
  const QString problem = problemOf(plan);
  if (problem.isEmpty()) {
    return plan.deviceName.isEmpty() ? QStringLiteral("Using the graphics card") : "Using " + plan.deviceName;
  }
  if (problem == QLatin1String("turnedOff")) return QStringLiteral("Using the processor, as you chose");
  if (problem == QLatin1String("failedThisSession") || problem == QLatin1String("crashedLastLaunch")) {
    return QStringLiteral("Using the processor for now");
  }
  return QStringLiteral("Using the processor");
}

QString gpuHelper(const EnginePlan& plan) {
  const QString problem = problemOf(plan);
  if (problem.isEmpty()) {
    // The card's own name is preferred, with the device name as the fallback. A memory size of 0
    // drops the whole memory part, so "0.0 GB" is never shown here.
    const QString name = plan.cardName.isEmpty() ? plan.deviceName : plan.cardName;
    const QString memory = plan.cardMemoryBytes > 0 ? ", " + gb(plan.cardMemoryBytes) + " of memory" : QString();
    return name + memory + ". If it fails during a run, Varnolet switches to the processor and carries on.";
  }
  // Handled before the table because its text depends on whether a card was found: there is only
  // something to switch back to when cardName is filled.
  if (problem == QLatin1String("turnedOff")) {
    return plan.cardName.isEmpty() ? QStringLiteral("No graphics card Varnolet can use was found.")
                                   : plan.cardName + " is available. Choose Automatic to use it.";
  }
  struct Text {
    const char* problem;
    const char* text;
  };
  // Keys are the problem names as problemOf returns them, without the prefix. A new problem needs
  // a row here to get an explanation.
  static constexpr Text kTexts[] = {
      {"noCard",
       "No graphics card with enough memory (3 GB or more) was found. Transcription runs on the processor and takes "
       "longer."},
      {"probeFailed",
       "The graphics card check did not finish, so Varnolet did not use it. An update to the graphics driver may help."},
      {"failedThisSession",
       "The graphics card stopped working during a transcription. Varnolet uses the processor until you restart it."},
      {"forced", "The processor was chosen outside the app (testing)."},
      {"intelMac", "Intel Mac: transcription runs on the processor and takes longer."},
      {"crashedLastLaunch", "The graphics card stopped working last time. Varnolet tries it again at the next start."},
      {"gpuDisabledAfterCrashes", "The graphics card stopped working twice. Varnolet uses the processor."},
  };
  for (const Text& t : kTexts) {
    if (problem == QLatin1String(t.problem)) return QString::fromUtf8(t.text);
  }
  // A problem without a row gives an empty helper, while gpuHeadline still says that the processor
  // is used.
  return {};
}

QString pct(double fraction) {
  const double value = std::floor(fraction * 100);
  return QString::number(std::isfinite(value) ? qint64(value) : 0) + "%";
}

// Only the first character changes, so capitals and names further on stay as they are.
QString capital(const QString& text) {
  if (text.isEmpty()) return text;
  return text.left(1).toUpper() + text.mid(1);
}

// Divides by 1024 three times over, so 6,000,000,000 bytes read "5.6 GB", not "6.0 GB".
QString gb(qint64 bytes) { return QString::number(double(bytes) / 1'073'741'824.0, 'f', 1) + " GB"; }

QString machine(VnPlatform platform) {
  return platform::VnWords::computer(platform);
}

}  // namespace vn::transcription::copy
