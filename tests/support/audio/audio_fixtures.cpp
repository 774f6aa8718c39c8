// PCM WAVs written sample for sample as ffmpeg's sine and aevalsrc sources
// make them, and ffmpeg's other files cached by their arguments for the whole
// test run.
#include "tests/support/audio/audio_fixtures.h"

#include "tests/support/test_env.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

namespace vn::test {
namespace {

// The temporary folder this program started with: scripts/test makes one per
// run, so the cache lives as long as the run, and a test that points TMPDIR
// elsewhere for itself neither finds the cache there nor loses it.
const QString kStartTemp = qEnvironmentVariable("TMPDIR");

std::atomic<int> partsMade{0};

QString cacheFolder() {
  static const QString folder = [] {
    if (!kStartTemp.isEmpty()) return QDir(kStartTemp).filePath(QStringLiteral("vn-audio-fixtures"));
    // Started outside a run: a cache of this program's own, gone when it ends.
    static QTemporaryDir own;
    return own.path();
  }();
  return folder;
}

QByteArray fileDigest(const QString& path) {
  QFile file(path);
  QCryptographicHash hash(QCryptographicHash::Sha256);
  if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file)) {
    throw std::runtime_error(("cannot read the ffmpeg input " + path).toStdString());
  }
  return hash.result().toHex();
}

// What the output depends on, but for its extension (that picks the muxer and
// ends the cached file's name): the arguments before the output path, with
// the contents of the input files in place of their paths.
QString cacheKey(const QStringList& arguments) {
  QCryptographicHash hash(QCryptographicHash::Sha256);
  for (qsizetype i = 0; i + 1 < arguments.size(); ++i) {
    const bool inputFile = i > 0 && arguments[i - 1] == QLatin1String("-i") && QFileInfo(arguments[i]).isFile();
    hash.addData(inputFile ? "file:" + fileDigest(arguments[i]) : arguments[i].toUtf8());
    hash.addData(QByteArrayView("\0", 1));
  }
  return QString::fromLatin1(hash.result().toHex());
}

// An exclusive lock on a file (made when missing) while it lives; the system
// drops it when the program ends, however it ends.
class FileLock {
 public:
  explicit FileLock(const QString& path)
      : fd_(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0) {
      if (fd_ >= 0) ::close(fd_);
      throw std::runtime_error(("cannot lock " + path).toStdString());
    }
  }
  ~FileLock() { ::close(fd_); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_;
};

void copyFile(const QString& from, const QString& to) {
  std::error_code error;
  std::filesystem::copy_file(QFile::encodeName(from).toStdString(), QFile::encodeName(to).toStdString(),
                             std::filesystem::copy_options::overwrite_existing, error);
  if (error) {
    throw std::runtime_error(("cannot copy a cached fixture to " + to + ": " + error.message().c_str()).toStdString());
  }
}

// ffmpeg's sine source (libavfilter/asrc_sine.c): a table of 2^15 steps of
// one period at amplitude 4095, filled by halving angles in fixed point, and
// a 32-bit phase that advances by frequency / rate of a period each sample.
constexpr int kLogPeriod = 15;

const std::vector<int16_t>& sineTable() {
  static const std::vector<int16_t> table = [] {
    std::vector<int16_t> sine(1u << kLogPeriod);
    const unsigned halfPi = 1u << (kLogPeriod - 2);
    const unsigned amplitude = 4095u << 3;
    const uint64_t unit2 = uint64_t(amplitude * amplitude) << 32;
    sine[halfPi] = int16_t(amplitude);
    for (unsigned step = halfPi; step > 1; step /= 2) {
      unsigned k = 0x10000;
      for (unsigned i = 0; i < halfPi / 2; i += step) {
        const unsigned s = unsigned(sine[i]) + unsigned(sine[i + step]);
        const unsigned c = unsigned(sine[halfPi - i]) + unsigned(sine[halfPi - i - step]);
        const unsigned n2 = s * s + c * c;
        for (;;) {
          const unsigned next = unsigned((k + unit2 / (uint64_t(k) * n2) + 1) >> 1);
          if (next == k) break;
          k = next;
        }
        sine[i + step / 2] = int16_t((k * s + 0x7FFF) >> 16);
        sine[halfPi - i - step / 2] = int16_t((k * c + 0x8000) >> 16);
      }
    }
    for (unsigned i = 0; i <= halfPi; ++i) sine[i] = int16_t((sine[i] + (1 << 2)) >> 3);
    for (unsigned i = 0; i < halfPi; ++i) sine[halfPi * 2 - i] = sine[i];
    for (unsigned i = 0; i < 2 * halfPi; ++i) sine[i + 2 * halfPi] = int16_t(-sine[i]);
    return sine;
  }();
  return table;
}

void appendLe(QByteArray& bytes, uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes.append(char((value >> (8 * i)) & 0xff));
}

// Writes a mono 16-bit PCM WAV of `count` samples, sample i from `sample(i)`.
void writeWav(const QString& path, int sampleRate, int64_t count, const std::function<int16_t(int64_t)>& sample) {
  const uint32_t dataBytes = uint32_t(count * 2);
  QByteArray bytes;
  bytes.reserve(44 + qsizetype(dataBytes));
  bytes.append("RIFF");
  appendLe(bytes, 36 + dataBytes, 4);
  bytes.append("WAVEfmt ");
  appendLe(bytes, 16, 4);
  appendLe(bytes, 1, 2);  // PCM
  appendLe(bytes, 1, 2);  // mono
  appendLe(bytes, uint32_t(sampleRate), 4);
  appendLe(bytes, uint32_t(sampleRate) * 2, 4);
  appendLe(bytes, 2, 2);
  appendLe(bytes, 16, 2);
  bytes.append("data");
  appendLe(bytes, dataBytes, 4);
  for (int64_t i = 0; i < count; ++i) appendLe(bytes, uint16_t(sample(i)), 2);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
    throw std::runtime_error(("cannot write " + path + ": " + file.errorString()).toStdString());
  }
}

}  // namespace

void makeFfmpegFiles(const QStringList& inputs, const std::vector<FfmpegOutput>& outputs) {
  const QDir folder(cacheFolder());
  std::vector<QString> cached;
  std::map<QString, size_t> missing;  // by cached file, in the order the locks are taken
  for (size_t i = 0; i < outputs.size(); ++i) {
    const QString suffix = QFileInfo(outputs[i].path).suffix();
    const QString key = cacheKey(inputs + outputs[i].arguments + QStringList{outputs[i].path});
    cached.push_back(folder.filePath(suffix.isEmpty() ? key : key + "." + suffix));
    if (!QFileInfo::exists(cached.back())) missing.emplace(cached.back(), i);
  }
  if (!missing.empty()) {
    if (!folder.mkpath(QStringLiteral("."))) throw std::runtime_error(("cannot make " + folder.path()).toStdString());
    // A program beside this one that wants the same file waits for this one
    // to make it instead of making it too; taken in one order, two locks
    // never wait for each other.
    std::vector<std::unique_ptr<FileLock>> locks;
    for (const auto& [file, index] : missing) locks.push_back(std::make_unique<FileLock>(file + ".lock"));
    QStringList args{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-v"),
                     QStringLiteral("error"), QStringLiteral("-y")};
    args << inputs;
    std::vector<std::pair<QString, QString>> parts;  // (made as, kept as)
    for (const auto& [file, index] : missing) {
      if (QFileInfo::exists(file)) continue;  // made while this one waited
      // Made beside its place and renamed into it, so a program running
      // beside this one never copies half a file; the extension stays last
      // for ffmpeg.
      const QString suffix = QFileInfo(file).suffix();
      const QString part = QStringLiteral("%1.part-%2-%3").arg(file).arg(::getpid()).arg(++partsMade) +
                           (suffix.isEmpty() ? QString() : "." + suffix);
      args << outputs[index].arguments << part;
      parts.emplace_back(part, file);
    }
    if (!parts.empty()) {
      const ProcessResult result = run(QStringLiteral("ffmpeg"), args, 60000);
      bool written = result.exitCode == 0 && !result.crashed && !result.timedOut;
      for (const auto& [part, file] : parts) {
        written = written && QFileInfo(part).isFile() &&
                  std::rename(QFile::encodeName(part).constData(), QFile::encodeName(file).constData()) == 0;
      }
      if (!written) {
        for (const auto& [part, file] : parts) QFile::remove(part);
        throw std::runtime_error(("ffmpeg could not write its fixtures: " + args.join(' ') + "\n" +
                                  QString::fromUtf8(result.err))
                                     .toStdString());
      }
    }
  }
  for (size_t i = 0; i < outputs.size(); ++i) copyFile(cached[i], outputs[i].path);
}

void makeFfmpegFile(const QStringList& arguments) {
  if (arguments.isEmpty()) throw std::invalid_argument("makeFfmpegFile needs an output path");
  makeFfmpegFiles({}, {FfmpegOutput{arguments.mid(0, arguments.size() - 1), arguments.last()}});
}

void makeSineFile(const QString& path, int durationMs, int frequencyHz) {
  constexpr int kSampleRate = 22050;
  if (QFileInfo(path).suffix().compare(QLatin1String("wav"), Qt::CaseInsensitive) == 0) {
    // The sample count ffmpeg gives a duration: rounded to the nearest sample.
    const std::vector<int16_t>& sine = sineTable();
    const auto step = uint32_t(std::ldexp(double(frequencyHz), 32) / kSampleRate + 0.5);
    writeWav(path, kSampleRate, (int64_t(durationMs) * kSampleRate + 500) / 1000,
             [&sine, step](int64_t i) { return sine[uint32_t(step * uint64_t(i)) >> (32 - kLogPeriod)]; });
    return;
  }
  const QString source = QStringLiteral("sine=frequency=%1:sample_rate=%2:duration=%3")
                             .arg(frequencyHz)
                             .arg(kSampleRate)
                             .arg(durationMs / 1000.0, 0, 'f', 3);
  makeFfmpegFile({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), source, QStringLiteral("-ac"),
                  QStringLiteral("1"), path});
}

void writeWaveFile(const QString& path, int sampleRate, double seconds, const std::function<double(double)>& wave) {
  const double period = 1.0 / sampleRate;
  writeWav(path, sampleRate, std::llround(seconds * sampleRate), [&wave, period](int64_t i) {
    return int16_t(std::clamp<long>(std::lrint(wave(double(i) * period) * 32768), -32768, 32767));
  });
}

}  // namespace vn::test
