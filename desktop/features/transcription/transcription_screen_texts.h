// The English texts of the transcription board, the transcribe-again title,
// the speed test's question and the settings pane: pure functions of a
// state, an estimate or the platform.
#pragma once

#include "desktop/features/transcription/speed_estimate.h"

#include <QString>
#include <QtGlobal>

#include <chrono>
#include <optional>

namespace vn::platform {
enum class VnPlatform;
}

namespace vn::transcription {
struct ChapterStatus;
struct EnginePlan;
}  // namespace vn::transcription

namespace vn::transcription::copy {

using Micros = std::chrono::microseconds;

// ---- the board ----
// A chapter's short state in its tile; none for a chapter never transcribed.
std::optional<QString> chapterShort(const ChapterStatus& status);
// A chapter's state for the screen reader.
QString chapterLabel(const ChapterStatus& status);
// "<Eta> left" when started, else "<Eta> to transcribe".
QString etaShort(Micros time, bool started);
QString etaLine(Micros time, SpeedSource source, platform::VnPlatform platform);
QString etaStartLine(Micros time, SpeedSource source, platform::VnPlatform platform);
// Where the engine stopped when the app closed mid-run: none, a position,
// or a position within chapter `ordinal` of `total`.
QString engineStoppedLine(std::optional<Micros> at, std::optional<int> ordinal, int total);
QString modelDownload(const QString& name, qint64 received, qint64 total);

// ---- starting again and the model import ----
QString importedOther(platform::VnPlatform platform, const QString& importedName, const QString& wantedName);
QString retranscribeChapterTitle(const QString& title);

// ---- the speed test's question ----
QString speedAskTitle(platform::VnPlatform platform);
QString speedAskLead(int minutes);
QString speedAskTail(platform::VnPlatform platform);

// ---- settings ----
QString settingsIntro(platform::VnPlatform platform);
QString hardwareGroup(platform::VnPlatform platform);
QString hardwareChecking(platform::VnPlatform platform);
QString deviceProcessorHelper(platform::VnPlatform platform);
QString modelAutomaticHelper(const QString& modelLabel, bool onCard, platform::VnPlatform platform);
QString modelStatus(platform::VnPlatform platform, bool installed);
QString modelDownloading(double fraction);
// The engine plan's device and why it is not the graphics card, by the
// plan's problem ("turnedOff", or its text form "GpuProblem.turnedOff").
QString gpuHeadline(const EnginePlan& plan);
QString gpuHelper(const EnginePlan& plan);

// ---- shared pieces ----
// The fraction in whole per cent, rounded down ("99%" for 0.999).
QString pct(double fraction);
QString capital(const QString& text);
// Gibibytes with one decimal, " GB".
QString gb(qint64 bytes);
// The bare word for the kind of computer: "Mac" on macOS, else "PC".
QString machine(platform::VnPlatform platform);

}  // namespace vn::transcription::copy
