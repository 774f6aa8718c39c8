// The command runner: one FFprobe or FFmpeg argument list run as a child
// process, FFmpeg inside an audio processing lease and FFprobe in one of a
// few probe lanes beside it (one per processor), with a time-out and
// cooperative cancellation. Every FFprobe and FFmpeg command of audio ingest goes through
// a runner; tests hand the service a runner of their own.
#pragma once

#include "shared/core/audio_ingest/audio_ingest_cancellation_token.h"
#include "shared/core/audio_ingest/audio_processing_lease.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

namespace vn::audioingest {

struct AudioCommand {
  QStringList arguments;  // never a shell text: one argument each
  bool probe = false;     // FFprobe when true, FFmpeg otherwise
  CancelToken cancelToken;
  LeaseHold hold;  // the caller's hold when it already holds the lease
  // No time limit for this run: work that may rightly take as long as the
  // input is long, and that only a cancel ends.
  bool noTimeLimit = false;
};

struct AudioCommandResult {
  bool success = false;  // the return code means success
  QString output;        // FFprobe's printed output; empty for FFmpeg
  QString logs;          // the run's log (its standard error)
  int exitCode = 0;      // the return code; -1 when the program crashed or never ran

  bool operator==(const AudioCommandResult&) const = default;
};

using AudioCommandRunner = std::function<QCoro::Task<AudioCommandResult>(AudioCommand)>;

struct FfmpegProcessOptions {
  // Program paths; empty means ffprobe / ffmpeg beside the executable, else
  // on PATH.
  QString ffprobeProgram;
  QString ffmpegProgram;
  std::chrono::milliseconds probeTimeout{std::chrono::seconds(120)};
  std::chrono::milliseconds ffmpegTimeout{std::chrono::seconds(1800)};
  // How often the watcher looks at the token.
  std::chrono::milliseconds cancelPoll{100};
  // How long a cancelled run may take to end after SIGTERM before it is killed.
  std::chrono::milliseconds terminateGrace{std::chrono::seconds(3)};
};

// The runner over real FFprobe and FFmpeg processes. Fails with
// AudioDecodeException "Audio operation was cancelled." when the token is
// already cancelled, "Audio probe was cancelled." / "Audio normalization was
// cancelled." when it turns cancelled during the run, and with
// AudioNormalizationException "Audio probe timed out." / "Audio normalization
// timed out." past the limit; in both cases the process has ended before the
// error is thrown. A program that cannot be started fails with
// std::runtime_error. FFmpeg, and FFprobe asked with a hold of `lease`, run
// inside `lease`; without a lease this throws std::invalid_argument.
AudioCommandRunner ffmpegProcessRunner(std::shared_ptr<AudioProcessingLease> lease, FfmpegProcessOptions options = {});

// The program that runs for `probe`: the option's path, else the one beside
// the executable, else the one on PATH, else the bare name.
QString ffmpegProgram(bool probe, const FfmpegProcessOptions& options = {});

}  // namespace vn::audioingest
