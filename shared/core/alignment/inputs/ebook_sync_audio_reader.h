// Reading audio windows of a book's sources for alignment: one window of a
// source decoded and checked for length, and a sequential reader that
// decodes blocks of up to 60,500 ms and serves the windows inside a block
// (three consecutive 20 s segments with their context) without decoding
// again. Samples are mono 32-bit floats at 16 kHz.
#pragma once

#include "shared/core/alignment/inputs/ebook_sync_sources.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace vn::audio {
class AudioSourceResolver;
}

namespace vn::alignmentinputs {

inline constexpr qint64 kSamplesPerMs = 16;
inline constexpr qint64 kMaxDecodeMs = 60500;

// Decodes `durationMs` of an FFmpeg input (a path or an input text) from
// `startMs` into 16 kHz mono samples.
using EbookSyncDecode = std::function<QCoro::Task<std::vector<float>>(QString input, qint64 startMs, qint64 durationMs)>;

// The samples of [startMs, startMs + durationMs) of a source (start from the
// source's own start). A duration outside 1..60,500 ms throws
// std::logic_error "Unbounded sync decode". Sources with an id are read
// through a lease of `resolver`, without fingerprint verification. A failed
// decode throws EbookSyncPipelineException "audio_decode_failed" ("Audio
// chunk could not be decoded."), and so do none, too many or more than 100 ms
// too few samples ("Audio chunk could not be decoded completely.").
QCoro::Task<std::vector<float>> readEbookSyncWindow(EbookSyncSource source, qint64 startMs, qint64 durationMs,
                                                    EbookSyncDecode decode, audio::AudioSourceResolver* resolver);

class SequentialPcmReader {
 public:
  using Read = std::function<QCoro::Task<std::vector<float>>(EbookSyncSource, qint64 startMs, qint64 durationMs)>;

  explicit SequentialPcmReader(Read read) : read_(std::move(read)) {}

  // The window's samples, a view into the cache that stays valid until the
  // next read. Refills from `startMs` for min(source duration - start,
  // 60,500) ms when the cache does not hold the window. Throws
  // EbookSyncPipelineException "audio_decode_failed" ("Audio decode cache
  // did not contain the requested interval.") when a refill still does not.
  QCoro::Task<std::span<const float>> read(EbookSyncSource source, qint64 startMs, qint64 durationMs);

  // How many blocks were decoded.
  int refills() const { return refills_; }

 private:
  Read read_;
  std::optional<EbookSyncSource> source_;
  qint64 cacheStartMs_ = 0;
  std::vector<float> cache_;
  int refills_ = 0;
};

}  // namespace vn::alignmentinputs
