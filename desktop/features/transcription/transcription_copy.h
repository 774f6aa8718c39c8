// The English texts of the transcription screens: the board, the start and
// transcribe-again dialogs, the speed test and the settings. Each is a pure
// function of a state, an estimate, a result or the platform.
#pragma once

#include "desktop/features/transcription/speed_estimate.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <chrono>
#include <optional>

namespace vn::platform {
enum class VnPlatform;
}
namespace vn::whisper {
struct SpeedResult;
}

namespace vn::transcription {

struct SpeedTestView;

struct TranscriptionCopy {
  using Micros = std::chrono::microseconds;

  // ---- the board ----
  // "<Eta> left" when started, else "<Eta> to transcribe".
  static QString etaShort(Micros time, bool started);
  static QString etaLine(Micros time, SpeedSource source, platform::VnPlatform platform);
  static QString etaStartLine(Micros time, SpeedSource source, platform::VnPlatform platform);
  // Where the engine stopped when the app closed mid-run: none, a position,
  // or a position within chapter `ordinal` of `total`.
  static QString engineStoppedLine(std::optional<Micros> at, std::optional<int> ordinal, int total);
  static QString modelDownload(const QString& name, qint64 received, qint64 total);

  // ---- starting and transcribing again ----
  // Empty when neither applies.
  static QString startTitle(bool isLong, bool needsModel);
  static QString timeEstimate(platform::VnPlatform platform, Micros audio, const std::optional<QString>& estimateLabel,
                              std::optional<Micros> estimate, const QString& modelLabel,
                              std::optional<SpeedSource> source);
  static QStringList longBullets(platform::VnPlatform platform);
  static QString modelNote(platform::VnPlatform platform, qint64 sizeBytes, const QString& folder,
                           const QString& modelLabel, bool online);
  static QString importedOther(platform::VnPlatform platform, const QString& importedName, const QString& wantedName);
  static QString retranscribeChapterTitle(const QString& title);

  // ---- the speed test ----
  static QString speedAskTitle(platform::VnPlatform platform);
  static QString speedAskLead(int minutes);
  static QString speedAskTail(platform::VnPlatform platform);
  static QString speedTenHours(double times);
  static QString speedSetup(const whisper::SpeedResult& result, const QString& modelName);
  // The line under the progress bar: downloading or trying; none otherwise.
  static std::optional<QString> speedStatus(const SpeedTestView& view);
  static QString speedTrying(const SpeedTestView& view);
  // "Downloading <name>", or "Downloading" without a name.
  static QString speedDownloading(const QString& name);
  // "Speed on this PC".
  static QString benchmarkTitle(platform::VnPlatform platform);

  // ---- settings ----
  static QString settingsIntro(platform::VnPlatform platform);
  static QString hardwareGroup(platform::VnPlatform platform);
  static QString hardwareChecking(platform::VnPlatform platform);
  static QString deviceProcessorHelper(platform::VnPlatform platform);
  static QString modelAutomaticHelper(const QString& modelLabel, bool onCard, platform::VnPlatform platform);
  static QString modelStatus(platform::VnPlatform platform, bool installed);
  static QString modelDownloading(double fraction);

  // ---- shared pieces ----
  // "1 at a time" below 2, else "<n> at once".
  static QString pieces(qint64 n);
  // "<text> on <device>", or the text alone without a device.
  static QString on(const QString& text, const QString& device);
  // The model's label, else the id itself; empty for none.
  static QString modelName(const std::optional<QString>& id);
  // The fraction in whole per cent, rounded down ("99%" for 0.999).
  static QString pct(double fraction);
  static QString capital(const QString& text);
  // Gibibytes with one decimal, " GB".
  static QString gb(qint64 bytes);
};

}  // namespace vn::transcription
