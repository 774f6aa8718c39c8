// The texts of the speed test that the dialog and the settings show.
#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace vn::platform {
enum class VnPlatform;
}

namespace vn::transcription {

struct SpeedTestView;

struct TranscriptionCopy {
  // The line under the progress bar: downloading or trying; none otherwise.
  static std::optional<QString> speedStatus(const SpeedTestView& view);
  // Why a test could not finish and what the user can do; none when the view
  // names no cause.
  static std::optional<QString> speedCause(const SpeedTestView& view);
  static QString speedTrying(const SpeedTestView& view);
  // "Downloading <name>", or "Downloading" without a name.
  static QString speedDownloading(const QString& name);
  // "1 at a time" below 2, else "<n> at once".
  static QString pieces(qint64 n);
  // "<text> on <device>", or the text alone without a device.
  static QString on(const QString& text, const QString& device);
  // The model's label, else the id itself; empty for none.
  static QString modelName(const std::optional<QString>& id);
  // "Speed on this PC".
  static QString benchmarkTitle(platform::VnPlatform platform);
};

}  // namespace vn::transcription
