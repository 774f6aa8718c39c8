// AudioDecoder: turns a stretch of an input's audio (anything FFmpeg opens:
// a path, or the input an audio read lease hands out) into mono 16 kHz
// samples, inside the audio processing lease it is given.
//
// Two modes, fixed at creation. Per window: one FFmpeg run for each window,
// seeking on the output side, into a 32-bit float file that is always
// deleted. Whole file: one FFmpeg run for each input into a 16-bit cache file
// that every window of the input is then sliced from; the decoder owns the
// cache files until release or dispose.
//
// The raw files live in a folder of the user's private temporary folder that
// belongs to this documents root alone, are created exclusively (never an
// existing name, never through a link), and only that folder is swept for
// leftovers, so another instance with another data folder keeps its cache.
#pragma once

#include "shared/core/audio_ingest/audio_command_runner.h"
#include "shared/core/audio_ingest/audio_processing_lease.h"
#include "shared/core/util/async/shared_task.h"
#include "shared/core/whisper/decoder/decoded_audio_chunk.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace vn::storage {
class AppPaths;
}

namespace vn::whisperdecoder {

// Answers true once the caller's run is cancelled.
using CancellationTest = std::function<bool()>;

class AudioDecoder {
 public:
  static constexpr std::chrono::seconds kWindowTimeout{120};

  struct Options {
    bool wholeFile = false;
    // Runs FFmpeg; empty means real FFmpeg with a window time limit of
    // kWindowTimeout and a cancel poll of 100 ms. Whole-file runs ask for no
    // time limit.
    audioingest::AudioCommandRunner runner;
    // The data folder whose decode folder holds the raw files (always given).
    std::shared_ptr<const storage::AppPaths> paths;
    // The lease every decode runs in, and real FFmpeg with it (always given).
    std::shared_ptr<audioingest::AudioProcessingLease> lease;
  };

  // Throws std::invalid_argument without a lease.
  explicit AudioDecoder(Options options);
  AudioDecoder(const AudioDecoder&) = delete;
  AudioDecoder& operator=(const AudioDecoder&) = delete;

  bool wholeFile() const { return wholeFile_; }

  // The samples of [startMs, startMs + durationMs) and their duration. Per
  // window at most round(durationMs × 16) samples, never padded; from the
  // cache fewer near the end and none past it. `held` is the caller's hold
  // when it already runs inside the lease. Throws ingest::AudioDecodeException
  // with the texts "Audio decode was cancelled.", "Decode start cannot be
  // negative.", "Decode duration must be positive.", "FFmpeg decode timed
  // out.", "ffmpeg decode failed (rc=<n>):\n<log>", "FFmpeg returned invalid
  // PCM output.", "FFmpeg returned empty PCM output.", "ffmpeg full decode
  // failed (rc=<n>):\n<log>" or "FFmpeg returned no PCM output.".
  QCoro::Task<DecodedAudioChunk> decodeChunkWithTiming(QString input, qint64 startMs, qint64 durationMs,
                                                       CancellationTest cancelled = {},
                                                       audioingest::LeaseHold held = {});
  // The same decode without a cancellation test, samples only.
  QCoro::Task<std::vector<float>> decodeChunk(QString input, qint64 startMs, qint64 durationMs,
                                              audioingest::LeaseHold held = {});

  // Drops the input's cache entry and, once its decode has ended, deletes
  // its file. Never fails.
  QCoro::Task<void> release(QString input);
  // release for every input of this decoder.
  QCoro::Task<void> dispose();

  // Deletes the cache files ("varnolet_pcm_*", "pcm_full_*") left in the
  // decode folder of `paths`; per-window files and folders stay. Only safe
  // while that data folder's transcription lock is held, when no cache of its
  // root is live. Gives the number deleted.
  static QCoro::Task<int> cleanupStaleTempFiles(std::shared_ptr<const storage::AppPaths> paths);

  // The samples cut to round(durationMs × 16); fails on no samples or a
  // duration below 1.
  static std::vector<float> normalizeChunkSamples(std::vector<float> samples, qint64 durationMs);

  // "-y -i <input> -ss <s.mmm> -t <s.mmm> -map 0:a:0 -vn -sn -dn -ac 1 -ar 16000 -c:a pcm_f32le -f f32le <out>".
  static QStringList windowArguments(const QString& input, qint64 startMs, qint64 durationMs, const QString& output);
  // "-y -i <input> -map 0:a:0 -vn -sn -dn -ac 1 -ar 16000 -c:a pcm_s16le -f s16le <out>".
  static QStringList wholeFileArguments(const QString& input, const QString& output);
  // A local file's absolute path, so FFmpeg never reads part of its name as
  // a protocol; any other input as it is.
  static QString ffmpegInput(const QString& input);
  // The folder for raw decode files of the documents root of `paths`, in its
  // private temporary folder; made when missing.
  static QString decodeFolder(const storage::AppPaths& paths);

 private:
  using Cache = std::map<QString, async::SharedTask<QString>>;

  QCoro::Task<DecodedAudioChunk> decodeHeld(QString input, qint64 startMs, qint64 durationMs,
                                            CancellationTest cancelled, audioingest::LeaseHold hold);
  QCoro::Task<std::vector<float>> decodeWindow(QString input, qint64 startMs, qint64 durationMs,
                                               CancellationTest cancelled, audioingest::LeaseHold hold);
  QCoro::Task<std::vector<float>> sliceWholeFile(QString input, qint64 startMs, qint64 durationMs,
                                                 CancellationTest cancelled, audioingest::LeaseHold hold);
  async::SharedTask<QString> wholeFileFor(const QString& input, CancellationTest cancelled,
                                          audioingest::LeaseHold hold);

  bool wholeFile_;
  std::shared_ptr<audioingest::AudioProcessingLease> lease_;
  audioingest::AudioCommandRunner runner_;
  std::shared_ptr<const storage::AppPaths> paths_;
  // Shared with the running whole-file decodes, which drop their own entry
  // on failure even when the decoder is gone.
  std::shared_ptr<Cache> cache_ = std::make_shared<Cache>();
};

}  // namespace vn::whisperdecoder
