// The bounded file digest behind both fingerprint forms.
#include "shared/core/audio/audio_fingerprint.h"

#include "shared/core/util/async/worker_task.h"

#include <QCryptographicHash>
#include <QFile>
#include <QtEndian>

#include <stdexcept>

namespace vn::audio {

namespace {

QByteArray readExactly(QFile& file, qint64 offset, qint64 length) {
  if (!file.seek(offset)) throw std::runtime_error(("Cannot seek in " + file.fileName() + ": " + file.errorString()).toStdString());
  QByteArray bytes = file.read(length);
  if (bytes.size() != length) {
    throw std::runtime_error(("Cannot read " + file.fileName() + ": " +
                              (file.error() == QFile::NoError ? QStringLiteral("the file ended early") : file.errorString()))
                                 .toStdString());
  }
  return bytes;
}

// Head, tail (only past one window) and the trailer, hashed in that order;
// the overlap of a file shorter than two windows is hashed twice.
QString boundedDigest(QFile& file, qint64 size, qint64 trailer) {
  QCryptographicHash hash(QCryptographicHash::Sha256);
  hash.addData(readExactly(file, 0, std::min(size, kFingerprintWindowBytes)));
  if (size > kFingerprintWindowBytes) {
    hash.addData(readExactly(file, size - kFingerprintWindowBytes, kFingerprintWindowBytes));
  }
  char le[8];
  qToLittleEndian<qint64>(trailer, le);
  hash.addData(QByteArrayView(le, 8));
  return QString::fromLatin1(hash.result().toHex());
}

}  // namespace

std::optional<QString> audioSourceFingerprintNow(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  try {
    const qint64 size = file.size();
    if (size < 1) return std::nullopt;
    return QString::fromLatin1(kSourceFingerprintPrefix) + boundedDigest(file, size, size);
  } catch (...) {
    return std::nullopt;
  }
}

QString computeAudioFingerprintNow(const QString& path, qint64 value) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    throw std::runtime_error(("Cannot open " + path + ": " + file.errorString()).toStdString());
  }
  return boundedDigest(file, file.size(), value);
}

// The worker's task is made outside the co_await: GCC 12 destroys
// temporaries made inside a co_await expression twice.
QCoro::Task<std::optional<QString>> audioSourceFingerprint(QString path) {
  const QString file = path;
  QCoro::Task<std::optional<QString>> reading = async::onWorker([file] { return audioSourceFingerprintNow(file); });
  std::optional<QString> result;
  try {
    result = co_await reading;
  } catch (...) {
    result.reset();
  }
  co_return result;
}

QCoro::Task<QString> computeAudioFingerprint(QString path, qint64 value) {
  const QString file = path;
  QCoro::Task<QString> reading = async::onWorker([file, value] { return computeAudioFingerprintNow(file, value); });
  co_return co_await reading;
}

}  // namespace vn::audio
