// The window decode, the whole-file cache and its slices, and the sweep of
// leftover cache files.
#include "shared/core/whisper/decoder/audio_decoder.h"

#include "shared/core/ingest/ingest_exceptions.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/folder_listing.h"
#include "shared/core/storage/path_name.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace vn::whisperdecoder {

using audioingest::AudioCommand;
using audioingest::AudioCommandResult;
using audioingest::LeaseHold;
using ingest::AudioDecodeException;

namespace {

// Has to match the "-ar 16000" in commonOutputArguments. samplesFor turns times into sample
// positions with this rate, so changing one alone would cut windows at the wrong places.
constexpr int kSampleRate = 16000;

// Formats milliseconds for FFmpeg's -ss and -t: 61500 becomes "61.500". QString::number writes a
// decimal point whatever the locale is.
QString seconds(qint64 ms) { return QString::number(static_cast<double>(ms) / 1000.0, 'f', 3); }

// At 16 samples per millisecond the result is a whole number, so 1500 ms is 24000 samples.
// Adjoining windows therefore meet without a gap or an overlap when they are sliced from the
// cache.
qint64 samplesFor(qint64 ms) { return std::llround(static_cast<double>(ms) * kSampleRate / 1000.0); }

const QString& cancelledText() {
  static const QString text = QStringLiteral("Audio decode was cancelled.");
  return text;
}

void throwIfCancelled(const CancellationTest& cancelled) {
  // An empty test means the caller cannot cancel. It has to be checked first, since calling an
  // empty std::function throws std::bad_function_call.
  if (cancelled && cancelled()) throw AudioDecodeException(cancelledText());
}

QStringList commonOutputArguments() {
  // Both modes share these, so a window and a slice come from the same first audio stream, mixed
  // to mono at the same rate. Only the sample format differs between them.
  return {QStringLiteral("-map"), QStringLiteral("0:a:0"), QStringLiteral("-vn"), QStringLiteral("-sn"),
          QStringLiteral("-dn"),  QStringLiteral("-ac"),   QStringLiteral("1"),   QStringLiteral("-ar"),
          QStringLiteral("16000")};
}

// A new empty file named prefix + microseconds + extension, created
// exclusively and without following a link; a taken name moves on to the
// next number.
QString createRawFile(const storage::AppPaths& paths, const QString& prefix, const QString& extension) {
  static qint64 last = 0;
  const QString folder = AudioDecoder::decodeFolder(paths);
  qint64 micros = std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  // Keeps the numbers rising within the process even when the clock stands still or is set back:
  // after 1000 was used, a clock reading of 998 gives 1001.
  micros = std::max(micros, last + 1);
  for (int attempt = 0; attempt < 1000; ++attempt, ++micros) {
    const QString path = folder + QLatin1Char('/') + prefix + QString::number(micros) + extension;
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          0600);
    if (fd >= 0) {
      ::close(fd);
      last = micros;
      return path;
    }
    // EEXIST alone is worth another number. Any other error, such as a full disk or a missing
    // folder, would come back for the next name too, so it ends the loop and is reported below.
    if (errno != EEXIST) break;
  }
  throw std::runtime_error(("Cannot create a decode file in " + folder + ": " + QString::fromLocal8Bit(std::strerror(errno)))
                               .toStdString());
}

// One FFmpeg run; a cancel while it runs, or one the runner saw first,
// fails as a cancelled decode, and the runner's time limit as a timed-out one.
QCoro::Task<AudioCommandResult> runFfmpeg(audioingest::AudioCommandRunner runner, QStringList arguments,
                                          CancellationTest cancelled, LeaseHold hold, bool noTimeLimit) {
  AudioCommand command;
  command.arguments = std::move(arguments);
  command.hold = std::move(hold);
  command.noTimeLimit = noTimeLimit;
  // The runner's watcher asks the test every 100 ms and ends the run once it
  // answers true.
  if (cancelled) command.cancelToken = std::make_shared<audioingest::AudioIngestCancellationToken>(cancelled);
  AudioCommandResult result;
  try {
    QCoro::Task<AudioCommandResult> running = runner(std::move(command));
    result = co_await std::move(running);
  } catch (const ingest::AudioNormalizationException&) {
    // Asked before the timeout text is chosen, so that a run which ended because of a cancel is
    // not reported as having timed out.
    throwIfCancelled(cancelled);
    throw AudioDecodeException(QStringLiteral("FFmpeg decode timed out."));
  } catch (const AudioDecodeException&) {
    throwIfCancelled(cancelled);
    throw;
  }
  // A cancel that arrives as the run finishes still counts: the result is dropped even when the
  // exit code is 0, and callers need no check of their own right after the run.
  throwIfCancelled(cancelled);
  co_return result;
}

void removeQuietly(const QString& path) {
  if (!path.isEmpty()) QFile::remove(path);
}

QCoro::Task<QString> decodeWholeFile(audioingest::AudioCommandRunner runner,
                                     std::shared_ptr<const storage::AppPaths> paths, QString input,
                                     CancellationTest cancelled, LeaseHold hold) {
  // Stands before the file is created, so a run cancelled this early leaves nothing to remove.
  throwIfCancelled(cancelled);
  QString output;
  std::exception_ptr failure;
  try {
    output = createRawFile(*paths, QStringLiteral("varnolet_pcm_"), QStringLiteral(".s16le"));
    QElapsedTimer stopwatch;
    stopwatch.start();
    // The last argument switches the time limit off, because the run covers the whole input and
    // its length is not bounded by a window. The cancellation test can still end it.
    QCoro::Task<AudioCommandResult> running = runFfmpeg(
        runner, AudioDecoder::wholeFileArguments(AudioDecoder::ffmpegInput(input), output), cancelled, hold, true);
    const AudioCommandResult result = co_await std::move(running);
    if (result.exitCode != 0 || !result.success) {
      throw AudioDecodeException(QStringLiteral("ffmpeg full decode failed (rc=") + QString::number(result.exitCode) +
                                 QStringLiteral("):\n") + result.logs);
    }
    const QFileInfo info(output);
    // FFmpeg can exit with 0 and write nothing. The file itself always exists by now because
    // createRawFile made it, so its size is what shows whether audio arrived.
    if (!info.isFile() || info.size() == 0) throw AudioDecodeException(QStringLiteral("FFmpeg returned no PCM output."));
    const qint64 bytes = info.size();
    // One second is 16000 samples of 2 bytes, hence the division by 32000: a file of 960000 bytes
    // is logged as 30 s of audio.
    std::printf("[decode-cache] %s: %lld bytes (%llds audio) in %lldms\n",
                storage::lastPathComponent(input).toLocal8Bit().constData(), static_cast<long long>(bytes),
                static_cast<long long>(std::llround(static_cast<double>(bytes) / 32000.0)),
                static_cast<long long>(stopwatch.elapsed()));
    std::fflush(stdout);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // The half-written file goes before the error is passed on. deleteWhenDecoded relies on this:
    // after a failed decode it has no path and deletes nothing. On success the file stays and
    // belongs to the cache entry.
    removeQuietly(output);
    std::rethrow_exception(failure);
  }
  co_return output;
}

// Waits for a dropped cache entry's decode and deletes its file.
QCoro::Task<void> deleteWhenDecoded(async::SharedTask<QString> entry) {
  try {
    // The wait is what makes the deletion correct: removing the file while FFmpeg is still writing
    // would not stop the run, and the path is known only from the finished task.
    QCoro::Task<QString> waiting = entry.wait();
    removeQuietly(co_await std::move(waiting));
  } catch (...) {
    // A failed decode left no file.
  }
}

}  // namespace

AudioDecoder::AudioDecoder(Options options)
    : wholeFile_(options.wholeFile),
      lease_(std::move(options.lease)),
      runner_(std::move(options.runner)),
      paths_(std::move(options.paths)) {
  if (!lease_) throw std::invalid_argument("The audio decoder needs the audio processing lease it decodes in.");
  if (!runner_) {
    // This limit suits single windows. decodeWholeFile shares the same runner and lifts the limit
    // for its own command through noTimeLimit.
    audioingest::FfmpegProcessOptions process;
    process.ffmpegTimeout = kWindowTimeout;
    process.cancelPoll = std::chrono::milliseconds(100);
    runner_ = audioingest::ffmpegProcessRunner(lease_, process);
  }
}

QString AudioDecoder::decodeFolder(const storage::AppPaths& paths) {
  // Named after this documents root, so instances with other data folders
  // (and so other transcription locks) never sweep each other's caches.
  const QByteArray root = QFile::encodeName(paths.appDocumentsRoot());
  const QString name =
      QStringLiteral("decode-") +
      QString::fromLatin1(QCryptographicHash::hash(root, QCryptographicHash::Sha256).toHex().left(16));
  const QString folder = paths.privateTemp() + QLatin1Char('/') + name;
  const QByteArray native = QFile::encodeName(folder);
  // An existing entry is accepted here because the folder is reused between runs. Whether it
  // really is a folder of this user is settled by the check that follows.
  if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
    throw std::runtime_error(("Cannot create " + folder + ": " + QString::fromLocal8Bit(std::strerror(errno))).toStdString());
  }
  struct stat status {};
  // lstat does not follow links, so a symbolic link under this name fails the S_ISDIR test instead
  // of leading the raw files elsewhere. A folder owned by another user is refused as well.
  if (::lstat(native.constData(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::getuid()) {
    throw std::runtime_error(("Refusing decode folder " + folder + ": not a folder of this user").toStdString());
  }
  return folder;
}

QString AudioDecoder::ffmpegInput(const QString& input) {
  const QFileInfo local(input);
  // A relative file named "http:clip.wav" becomes a path that starts with "/", which FFmpeg cannot
  // take for a protocol. A name that matches no existing file is passed on unchanged.
  if (!input.isEmpty() && local.exists()) return local.absoluteFilePath();
  return input;
}

QStringList AudioDecoder::windowArguments(const QString& input, qint64 startMs, qint64 durationMs,
                                          const QString& output) {
  // -y is needed because createRawFile has already made the empty output, and FFmpeg would
  // otherwise not overwrite it. With -ss after -i, FFmpeg decodes from the beginning and discards
  // up to the start, which is exact but takes longer for later windows.
  QStringList arguments{QStringLiteral("-y"), QStringLiteral("-i"), input,
                        QStringLiteral("-ss"), seconds(startMs),    QStringLiteral("-t"),
                        seconds(durationMs)};
  arguments << commonOutputArguments() << QStringLiteral("-c:a") << QStringLiteral("pcm_f32le") << QStringLiteral("-f")
            << QStringLiteral("f32le") << output;
  return arguments;
}

QStringList AudioDecoder::wholeFileArguments(const QString& input, const QString& output) {
  // As for a window, -y lets FFmpeg write into the file that already exists. Without -ss and -t,
  // sample 0 of the output is the start of the audio, which the offsets in sliceWholeFile count
  // from.
  QStringList arguments{QStringLiteral("-y"), QStringLiteral("-i"), input};
  arguments << commonOutputArguments() << QStringLiteral("-c:a") << QStringLiteral("pcm_s16le") << QStringLiteral("-f")
            << QStringLiteral("s16le") << output;
  return arguments;
}

std::vector<float> AudioDecoder::normalizeChunkSamples(std::vector<float> samples, qint64 durationMs) {
  if (durationMs < 1) throw AudioDecodeException(QStringLiteral("Decode duration must be positive."));
  if (samples.empty()) throw AudioDecodeException(QStringLiteral("FFmpeg returned empty PCM output."));
  const qint64 expected = samplesFor(durationMs);
  // For 1000 ms the limit is 16000 samples: 16010 are cut to 16000, while 15990 stay as they are,
  // so a short last window keeps its true length.
  if (static_cast<qint64>(samples.size()) > expected) samples.resize(static_cast<size_t>(expected));
  return samples;
}

QCoro::Task<DecodedAudioChunk> AudioDecoder::decodeChunkWithTiming(QString input, qint64 startMs, qint64 durationMs,
                                                                   CancellationTest cancelled, LeaseHold held) {
  audioingest::AudioProcessingLease::Work<DecodedAudioChunk> work =
      [this, input, startMs, durationMs, cancelled](LeaseHold hold) {
        return decodeHeld(input, startMs, durationMs, cancelled, std::move(hold));
      };
  QCoro::Task<DecodedAudioChunk> leased = lease_->run<DecodedAudioChunk>(std::move(work), std::move(held));
  co_return co_await std::move(leased);
}

QCoro::Task<std::vector<float>> AudioDecoder::decodeChunk(QString input, qint64 startMs, qint64 durationMs,
                                                          LeaseHold held) {
  QCoro::Task<DecodedAudioChunk> decoding = decodeChunkWithTiming(std::move(input), startMs, durationMs, {}, std::move(held));
  DecodedAudioChunk chunk = co_await std::move(decoding);
  co_return std::move(chunk.samples);
}

QCoro::Task<DecodedAudioChunk> AudioDecoder::decodeHeld(QString input, qint64 startMs, qint64 durationMs,
                                                        CancellationTest cancelled, LeaseHold hold) {
  // Cancellation is tested ahead of the arguments, so a cancelled run reports the cancel even when
  // its range is invalid too.
  throwIfCancelled(cancelled);
  if (startMs < 0) throw AudioDecodeException(QStringLiteral("Decode start cannot be negative."));
  if (durationMs < 1) throw AudioDecodeException(QStringLiteral("Decode duration must be positive."));
  QCoro::Task<std::vector<float>> decoding = wholeFile_
                                                 ? sliceWholeFile(input, startMs, durationMs, cancelled, hold)
                                                 : decodeWindow(input, startMs, durationMs, cancelled, hold);
  DecodedAudioChunk chunk;
  chunk.samples = co_await std::move(decoding);
  // Taken from the samples that arrived, not from the requested duration, so a window that reaches
  // past the end of the audio reports the shorter time.
  chunk.durationMs = DecodedAudioChunk::durationOf(chunk.samples.size());
  co_return chunk;
}

QCoro::Task<std::vector<float>> AudioDecoder::decodeWindow(QString input, qint64 startMs, qint64 durationMs,
                                                           CancellationTest cancelled, LeaseHold hold) {
  QString output;
  std::exception_ptr failure;
  std::vector<float> samples;
  try {
    output = createRawFile(*paths_, QStringLiteral("pcm_"), QStringLiteral(".f32le"));
    QCoro::Task<AudioCommandResult> running =
        runFfmpeg(runner_, windowArguments(ffmpegInput(input), startMs, durationMs, output), cancelled, hold, false);
    const AudioCommandResult result = co_await std::move(running);
    if (result.exitCode != 0 || !result.success) {
      throw AudioDecodeException(QStringLiteral("ffmpeg decode failed (rc=") + QString::number(result.exitCode) +
                                 QStringLiteral("):\n") + result.logs);
    }
    QFile file(output);
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    // A 32-bit float takes 4 bytes, so any remainder means the output was broken off inside a
    // sample.
    if (bytes.size() % 4 != 0) throw AudioDecodeException(QStringLiteral("FFmpeg returned invalid PCM output."));
    // Empty output does not reach normalizeChunkSamples, which would throw on it. A window that
    // starts after the end of the audio thus gives an empty vector, as a slice from the cache
    // does.
    if (!bytes.isEmpty()) {
      samples.resize(static_cast<size_t>(bytes.size() / 4));
      // Copies the bytes as they are, which relies on the machine storing floats in the
      // little-endian order of f32le.
      std::memcpy(samples.data(), bytes.constData(), static_cast<size_t>(bytes.size()));
      throwIfCancelled(cancelled);
      samples = normalizeChunkSamples(std::move(samples), durationMs);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // Reached after success and failure alike, since the samples are in memory by now and nothing
  // else uses the file. The path is empty when createRawFile itself failed, and then nothing is
  // removed.
  removeQuietly(output);
  if (failure) std::rethrow_exception(failure);
  co_return samples;
}

async::SharedTask<QString> AudioDecoder::wholeFileFor(const QString& input, CancellationTest cancelled,
                                                      LeaseHold hold) {
  // Windows that ask while the decode is still running get the same task, so one FFmpeg run serves
  // them together. On a hit the arguments `cancelled` and `hold` go unused: the decode keeps those
  // of the request that started it.
  if (auto found = cache_->find(input); found != cache_->end()) return found->second;
  // A QCoro task starts running when it is called, so the decode may fail before this method has
  // stored anything. This flag carries that news back, and `entry` lets the wrapper recognise its
  // own cache entry later.
  auto failedAtOnce = std::make_shared<bool>(false);
  auto entry = std::make_shared<std::optional<async::SharedTask<QString>>>();
  // A failed decode drops its own entry (only its own: a later decode of the
  // same input may have taken the name), so the next request decodes again.
  auto forgetOnFailure = [](std::weak_ptr<Cache> cache, QString input,
                            std::shared_ptr<std::optional<async::SharedTask<QString>>> entry,
                            std::shared_ptr<bool> failedAtOnce,
                            QCoro::Task<QString> decoding) -> QCoro::Task<QString> {
    try {
      co_return co_await std::move(decoding);
    } catch (...) {
      *failedAtOnce = true;
      // The lock fails once the decoder and its map are gone, and `*entry` is still unset when the
      // decode fails at once. In both cases there is no entry to erase. The error is then thrown
      // on to whoever waits for the task.
      if (auto map = cache.lock(); map && *entry) {
        if (auto found = map->find(input); found != map->end() && found->second == **entry) map->erase(found);
      }
      throw;
    }
  };
  QCoro::Task<QString> decoding = decodeWholeFile(runner_, paths_, input, std::move(cancelled), std::move(hold));
  async::SharedTask<QString> shared(forgetOnFailure(cache_, input, entry, failedAtOnce, std::move(decoding)));
  *entry = shared;
  // After an immediate failure the wrapper has already finished and would never erase the entry,
  // so storing it would hand the old error to every later request for this input.
  if (!*failedAtOnce) cache_->insert_or_assign(input, shared);
  return shared;
}

QCoro::Task<std::vector<float>> AudioDecoder::sliceWholeFile(QString input, qint64 startMs, qint64 durationMs,
                                                             CancellationTest cancelled, LeaseHold hold) {
  // The first window of an input starts the decode and waits for the whole file; later ones find
  // the finished task and just read their part.
  const async::SharedTask<QString> cached = wholeFileFor(input, cancelled, std::move(hold));
  QCoro::Task<QString> waiting = cached.wait();
  const QString path = co_await std::move(waiting);
  // Tested again because the wait may have been long, and this caller can be cancelled while a
  // decode started by another request succeeds.
  throwIfCancelled(cancelled);
  const qint64 first = samplesFor(startMs);
  const qint64 count = samplesFor(durationMs);
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    throw std::runtime_error(("Cannot open the decode cache " + path + ": " + file.errorString()).toStdString());
  }
  // Counts 16-bit samples, 2 bytes each. The range is then clipped to them: in a file of 640000
  // samples (40 s), a 30 s window from 30000 ms starts at sample 480000 and takes 160000 instead
  // of 480000.
  const qint64 total = file.size() / 2;
  std::vector<float> samples;
  if (first >= total) co_return samples;
  const qint64 take = std::min(total - first, count);
  if (!file.seek(first * 2)) throw std::runtime_error(("Cannot seek in the decode cache " + path).toStdString());
  const QByteArray bytes = file.read(take * 2);
  // Sized by the bytes actually read, so a short read gives fewer samples and not a tail of zeros.
  samples.resize(static_cast<size_t>(bytes.size() / 2));
  const auto* raw = reinterpret_cast<const unsigned char*>(bytes.constData());
  for (size_t i = 0; i < samples.size(); ++i) {
    // Puts the two little-endian bytes together by hand, independent of the machine's byte order,
    // and then reads them as signed. Bytes 00 80 give 0x8000, which is -32768 and scales to -1.0;
    // the largest value, 32767, stays just below 1.0.
    const auto value = static_cast<qint16>(static_cast<quint16>(raw[2 * i] | (raw[2 * i + 1] << 8)));
    samples[i] = static_cast<float>(value) / 32768.0f;
  }
  co_return samples;
}

QCoro::Task<void> AudioDecoder::release(QString input) {
  const auto found = cache_->find(input);
  if (found == cache_->end()) co_return;
  // The entry is copied and erased before the wait. No iterator is held while other code may
  // change the map, and a request that comes in meanwhile starts a new decode instead of getting a
  // file about to be deleted.
  const async::SharedTask<QString> entry = found->second;
  cache_->erase(found);
  QCoro::Task<void> deleting = deleteWhenDecoded(entry);
  co_await std::move(deleting);
}

QCoro::Task<void> AudioDecoder::dispose() {
  Cache entries;
  // Empties the shared map in one step, so the loop below walks a local copy that nothing else can
  // change while it is suspended. Decodes still running are waited for one after another, not
  // cancelled.
  entries.swap(*cache_);
  for (const auto& [input, entry] : entries) {
    QCoro::Task<void> deleting = deleteWhenDecoded(entry);
    co_await std::move(deleting);
  }
}

QCoro::Task<int> AudioDecoder::cleanupStaleTempFiles(std::shared_ptr<const storage::AppPaths> paths) {
  // The per-window names made by decodeWindow, such as "pcm_1700.f32le", do not match, because
  // "pcm_" has to be followed by "full_" here.
  static const QRegularExpression stale(QStringLiteral("^(varnolet_pcm_|pcm_full_).*"),
                                        QRegularExpression::DotMatchesEverythingOption);
  int deleted = 0;
  try {
    const QString folder = decodeFolder(*paths);
    for (const QString& path : storage::listEntriesMatching(folder, stale, storage::EntryKinds::filesOnly)) {
      // Counts the files that really went; one that cannot be removed is passed over and the sweep
      // goes on.
      if (QFile::remove(path)) ++deleted;
    }
  } catch (const std::exception&) {
    // The count so far.
  }
  co_return deleted;
}

}  // namespace vn::whisperdecoder
