// AudioDecoder: turns a stretch of an input's audio (anything FFmpeg opens:
// a path, or the input an audio read lease hands out) into mono 32-bit float
// samples at 16 kHz. One FFmpeg run per window, seeking on the output side,
// into a raw temporary file in the private temporary folder that is always
// deleted. Runs inside the process-wide audio processing lease.
#pragma once

#include "shared/core/audio_ingest/audio_command_runner.h"
#include "shared/core/audio_ingest/audio_processing_lease.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <vector>

namespace vn::whisperdecoder {

class AudioDecoder {
 public:
  static constexpr std::chrono::seconds kWindowTimeout{120};

  // The runner over real FFmpeg by default.
  explicit AudioDecoder(audioingest::AudioCommandRunner runner = {});

  // At most round(durationMs × 16) samples of [startMs, startMs + durationMs);
  // shorter output comes back as it is. `held` is the caller's hold when it
  // already runs inside the lease. Throws ingest::AudioDecodeException
  // "Decode start cannot be negative.", "Decode duration must be
  // positive.", "FFmpeg decode timed out.", "FFmpeg returned invalid PCM
  // output.", "FFmpeg returned empty PCM output." or "ffmpeg decode failed
  // (rc=...)" with FFmpeg's log.
  QCoro::Task<std::vector<float>> decodeChunk(QString input, qint64 startMs, qint64 durationMs,
                                              audioingest::LeaseHold held = {});

  // The samples cut to round(durationMs × 16); fails on no samples or a
  // duration below 1.
  static std::vector<float> normalizeChunkSamples(std::vector<float> samples, qint64 durationMs);

  // "-y -i <input> -ss <s.mmm> -t <s.mmm> -map 0:a:0 -vn -sn -dn -ac 1 -ar 16000 -c:a pcm_f32le -f f32le <out>".
  static QStringList windowArguments(const QString& input, qint64 startMs, qint64 durationMs, const QString& output);

 private:
  QCoro::Task<std::vector<float>> decodeHeld(QString input, qint64 startMs, qint64 durationMs,
                                             audioingest::LeaseHold hold);

  audioingest::AudioCommandRunner runner_;
};

}  // namespace vn::whisperdecoder
