// Audio windows of the book's sources, checked and cached.
#include "shared/core/alignment/inputs/ebook_sync_audio_reader.h"

#include "shared/core/alignment/inputs/ebook_sync_pipeline_exception.h"
#include "shared/core/audio/audio_source_resolver.h"
#include "shared/core/diagnostics/app_log.h"

#include <algorithm>
#include <stdexcept>

namespace vn::alignmentinputs {

namespace {

// Supplies decoded samples for alignment and turns failed or incomplete decodes into one pipeline
// error. readEbookSyncWindow bounds the request, decodes from the path or through a resolver
// lease, and checks the sample count. SequentialPcmReader keeps the last block it got from its
// read function and cuts windows out of it, so requests in rising order within one source need few
// decodes.
[[noreturn]] void decodeFailed(const char* message) {
  throw EbookSyncPipelineException(QStringLiteral("audio_decode_failed"), QString::fromLatin1(message));
}

QCoro::Task<std::vector<float>> decodeSource(const EbookSyncSource& source, qint64 startMs, qint64 durationMs,
                                             const EbookSyncDecode& decode, audio::AudioSourceResolver* resolver) {
  // Callers count from the source's own start; the source's place in its file is added only here.
  const qint64 at = source.fileOffsetMs + startMs;
  if (!source.sourceId) co_return co_await decode(source.audioPath, at, durationMs);
  if (!resolver) throw std::logic_error("An audio source with an id needs the audio source resolver");
  const std::optional<QString> path = source.audioPath;
  std::shared_ptr<audio::AudioReadLease> lease = co_await resolver->acquire(source.sourceId, path, false);
  QCoro::Task<std::vector<float>> reading = lease->use<std::vector<float>>(
      [&decode, at, durationMs](audio::AudioReadLease& held) -> QCoro::Task<std::vector<float>> {
        const QString input = co_await held.openFfmpegInput();
        co_return co_await decode(input, at, durationMs);
      });
  // The lambda holds decode by reference and the lease is a local, so the read must finish before
  // this coroutine returns.
  co_return co_await std::move(reading);
}

}  // namespace

QCoro::Task<std::vector<float>> readEbookSyncWindow(EbookSyncSource source, qint64 startMs, qint64 durationMs,
                                                    EbookSyncDecode decode, audio::AudioSourceResolver* resolver) {
  // This stands outside the try block, so a bad duration stays a logic_error and is not reported
  // as a decode failure.
  if (durationMs < 1 || durationMs > kMaxDecodeMs) throw std::logic_error("Unbounded sync decode");
  std::vector<float> samples;
  try {
    samples = co_await decodeSource(source, startMs, durationMs, decode, resolver);
  } catch (const EbookSyncPipelineException&) {
    // These already carry an error code, which the general handler would replace.
    throw;
  } catch (...) {
    diagnostics::AppLog::breadcrumb(QStringLiteral("ebook-sync: audio decode failed (") +
                                    diagnostics::AppLog::errorTypeName(std::current_exception()) +
                                    QLatin1Char(')'));
    decodeFailed("Audio chunk could not be decoded.");
  }
  const qint64 n = static_cast<qint64>(samples.size());
  const qint64 asked = durationMs * kSamplesPerMs;
  // 20,000 ms ask for 320,000 samples, and 318,400 are enough. For windows up to 100 ms that lower
  // limit is zero or less, so only n < 1 catches an empty result.
  if (n < 1 || n > asked || n < asked - 1600) decodeFailed("Audio chunk could not be decoded completely.");
  co_return samples;
}

QCoro::Task<std::span<const float>> SequentialPcmReader::read(EbookSyncSource source, qint64 startMs,
                                                              qint64 durationMs) {
  const qint64 n = durationMs * kSamplesPerMs;
  const qint64 have = static_cast<qint64>(cache_.size());
  // A block from 0 of 60,500 ms holds 968,000 samples. A window at 40,000 ms for 20,500 ms needs
  // 640,000 + 328,000, which just fits.
  const bool refill = source_ != source || startMs < cacheStartMs_ || have < (startMs - cacheStartMs_) * kSamplesPerMs + n;
  if (refill) {
    source_ = source;
    cacheStartMs_ = startMs;
    // Emptied before the read, so if that throws, the next window is not served old samples under
    // the new source and start.
    cache_.clear();
    ++refills_;
    cache_ = co_await read_(source, startMs, std::min(source.durationMs - startMs, kMaxDecodeMs));
  }
  const qint64 offset = (startMs - cacheStartMs_) * kSamplesPerMs;
  // Near the end of a source the block can be shorter than the window, and a read may return fewer
  // samples than asked.
  if (offset < 0 || static_cast<qint64>(cache_.size()) < offset + n) {
    decodeFailed("Audio decode cache did not contain the requested interval.");
  }
  co_return std::span<const float>(cache_.data() + offset, static_cast<size_t>(n));
}

}  // namespace vn::alignmentinputs
