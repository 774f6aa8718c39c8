// Bounded content fingerprints of audio files: SHA-256 over at most the first
// and the last mebibyte plus one little-endian 64-bit trailer, so a 700 MB
// book costs two 1 MiB reads. The reads run on a pool worker.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace vn::audio {

inline constexpr qint64 kFingerprintWindowBytes = 1048576;
inline constexpr char kSourceFingerprintPrefix[] = "reference-v2:";

// "reference-v2:" + 64 lowercase hex digits, the trailer being the file size.
// None for a missing, unreadable or empty file; never throws.
QCoro::Task<std::optional<QString>> audioSourceFingerprint(QString path);

// 64 lowercase hex digits, the trailer being `value` (every caller gives a
// duration in ms). An empty file is fingerprinted too; file errors throw
// std::runtime_error after the file is closed.
QCoro::Task<QString> computeAudioFingerprint(QString path, qint64 value);

// The same computations on the calling thread, for code already on a worker.
std::optional<QString> audioSourceFingerprintNow(const QString& path);
QString computeAudioFingerprintNow(const QString& path, qint64 value);

}  // namespace vn::audio
