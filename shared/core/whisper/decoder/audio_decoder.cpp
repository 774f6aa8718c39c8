// The per-window FFmpeg decode.
#include "shared/core/whisper/decoder/audio_decoder.h"

#include "shared/core/ingest/ingest_exceptions.h"
#include "shared/core/storage/app_paths.h"

#include <QDateTime>
#include <QFile>

#include <chrono>
#include <cmath>
#include <cstring>

namespace vn::whisperdecoder {

using ingest::AudioDecodeException;

namespace {

QString seconds(qint64 ms) { return QString::number(static_cast<double>(ms) / 1000.0, 'f', 3); }

qint64 expectedSamples(qint64 durationMs) { return std::llround(static_cast<double>(durationMs) * 16.0); }

QString windowPath() {
  const qint64 micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
  return storage::AppPaths::privateTemp() + QStringLiteral("/pcm_") + QString::number(micros) +
         QStringLiteral(".f32le");
}

}  // namespace

AudioDecoder::AudioDecoder(audioingest::AudioCommandRunner runner) : runner_(std::move(runner)) {
  if (!runner_) {
    audioingest::FfmpegProcessOptions options;
    options.ffmpegTimeout = kWindowTimeout;
    runner_ = audioingest::ffmpegProcessRunner(options);
  }
}

QStringList AudioDecoder::windowArguments(const QString& input, qint64 startMs, qint64 durationMs,
                                          const QString& output) {
  return {QStringLiteral("-y"),    QStringLiteral("-i"),        input,
          QStringLiteral("-ss"),   seconds(startMs),            QStringLiteral("-t"),
          seconds(durationMs),     QStringLiteral("-map"),      QStringLiteral("0:a:0"),
          QStringLiteral("-vn"),   QStringLiteral("-sn"),       QStringLiteral("-dn"),
          QStringLiteral("-ac"),   QStringLiteral("1"),         QStringLiteral("-ar"),
          QStringLiteral("16000"), QStringLiteral("-c:a"),      QStringLiteral("pcm_f32le"),
          QStringLiteral("-f"),    QStringLiteral("f32le"),     output};
}

std::vector<float> AudioDecoder::normalizeChunkSamples(std::vector<float> samples, qint64 durationMs) {
  if (durationMs < 1) throw AudioDecodeException(QStringLiteral("Decode duration must be positive."));
  if (samples.empty()) throw AudioDecodeException(QStringLiteral("FFmpeg returned empty PCM output."));
  const qint64 expected = expectedSamples(durationMs);
  if (static_cast<qint64>(samples.size()) > expected) samples.resize(static_cast<size_t>(expected));
  return samples;
}

QCoro::Task<std::vector<float>> AudioDecoder::decodeChunk(QString input, qint64 startMs, qint64 durationMs,
                                                          audioingest::LeaseHold held) {
  audioingest::AudioProcessingLease::Work<std::vector<float>> work =
      [this, input, startMs, durationMs](audioingest::LeaseHold hold) {
        return decodeHeld(input, startMs, durationMs, std::move(hold));
      };
  QCoro::Task<std::vector<float>> leased =
      audioingest::AudioProcessingLease::run<std::vector<float>>(std::move(work), std::move(held));
  co_return co_await std::move(leased);
}

QCoro::Task<std::vector<float>> AudioDecoder::decodeHeld(QString input, qint64 startMs, qint64 durationMs,
                                                         audioingest::LeaseHold hold) {
  if (startMs < 0) throw AudioDecodeException(QStringLiteral("Decode start cannot be negative."));
  if (durationMs < 1) throw AudioDecodeException(QStringLiteral("Decode duration must be positive."));
  const QString output = windowPath();
  QFile::remove(output);
  std::exception_ptr failure;
  std::vector<float> samples;
  try {
    audioingest::AudioCommand command;
    command.arguments = windowArguments(input, startMs, durationMs, output);
    command.hold = hold;
    audioingest::AudioCommandResult result;
    try {
      QCoro::Task<audioingest::AudioCommandResult> running = runner_(std::move(command));
      result = co_await std::move(running);
    } catch (const ingest::AudioNormalizationException&) {
      // The runner's time limit for an FFmpeg run.
      throw AudioDecodeException(QStringLiteral("FFmpeg decode timed out."));
    }
    if (!result.success) {
      throw AudioDecodeException(QStringLiteral("ffmpeg decode failed (rc=") + QString::number(result.exitCode) +
                                 QStringLiteral("):\n") + result.logs);
    }
    QFile file(output);
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    if (bytes.size() % 4 != 0) throw AudioDecodeException(QStringLiteral("FFmpeg returned invalid PCM output."));
    samples.resize(static_cast<size_t>(bytes.size() / 4));
    if (!bytes.isEmpty()) {
      std::memcpy(samples.data(), bytes.constData(), static_cast<size_t>(bytes.size()));
      samples = normalizeChunkSamples(std::move(samples), durationMs);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  QFile::remove(output);
  if (failure) std::rethrow_exception(failure);
  co_return samples;
}

}  // namespace vn::whisperdecoder
