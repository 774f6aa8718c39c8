// FFprobe and FFmpeg as child processes: started with an argument list and
// no shell, stdin closed, output and log collected, cancelled by SIGTERM and
// then SIGKILL, and always awaited to their end before an error is thrown.
// FFmpeg runs take the processing lease; FFprobe runs take a probe lane.
#include "shared/core/audio_ingest/audio_command_runner.h"

#include "shared/core/ingest/ingest_exceptions.h"
#include "shared/core/util/async/wait_any.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <memory>
#include <stdexcept>

namespace vn::audioingest {

using ingest::AudioDecodeException;
using ingest::AudioNormalizationException;

namespace {

// What a run may keep in memory: a probe's JSON, and the head of a log that a
// damaged hour-long file can fill with one line per broken frame.
constexpr qsizetype kMaxOutputBytes = 16 * 1024 * 1024;
constexpr qsizetype kMaxLogBytes = 4 * 1024 * 1024;

void appendCapped(QByteArray& into, const QByteArray& more, qsizetype cap) {
  if (into.size() < cap) into.append(more.left(cap - into.size()));
}

// The thread every FFprobe and FFmpeg process is started and watched on.
// Starting a process forks this program and waits for the child to run its
// program, which took the main thread tens of milliseconds each time, and a
// review of many files starts many at once. The thread lives as long as
// the process: it is never joined, so no exit waits on a child.
QObject* processContext() {
  static QObject* context = [] {
    auto* thread = new QThread;
    thread->setObjectName(QStringLiteral("ffmpeg-processes"));
    auto* made = new QObject;
    made->moveToThread(thread);
    thread->start();
    return made;
  }();
  return context;
}

// What a run leaves for its caller; written on the process thread before
// `done` opens on the caller's thread, read there after.
struct RunOutcome {
  async::AsyncGate done;  // lives on the caller's thread
  QByteArray out;
  QByteArray err;
  bool success = false;
  int exitCode = -1;
  std::optional<QString> startError;
};

// One child process, living on the process thread; it goes once the child
// has ended or never started.
class ChildProcess final : public QObject {
 public:
  ChildProcess(std::shared_ptr<RunOutcome> outcome, std::chrono::milliseconds grace) : outcome_(std::move(outcome)) {
    killTimer_.setSingleShot(true);
    killTimer_.setInterval(grace);
    QObject::connect(&killTimer_, &QTimer::timeout, &process_, [this] { process_.kill(); });
    QObject::connect(&process_, &QProcess::readyReadStandardOutput, &process_,
                     [this] { appendCapped(out_, process_.readAllStandardOutput(), kMaxOutputBytes); });
    QObject::connect(&process_, &QProcess::readyReadStandardError, &process_,
                     [this] { appendCapped(err_, process_.readAllStandardError(), kMaxLogBytes); });
    QObject::connect(&process_, &QProcess::finished, &process_, [this](int code, QProcess::ExitStatus status) {
      appendCapped(out_, process_.readAllStandardOutput(), kMaxOutputBytes);
      appendCapped(err_, process_.readAllStandardError(), kMaxLogBytes);
      killTimer_.stop();
      finish(status == QProcess::NormalExit && code == 0, status == QProcess::NormalExit ? code : -1, std::nullopt);
    });
    QObject::connect(&process_, &QProcess::errorOccurred, &process_, [this](QProcess::ProcessError error) {
      if (error == QProcess::FailedToStart) finish(false, -1, process_.errorString());
    });
  }
  ~ChildProcess() override {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(1000);
    }
  }

  void start(const QString& program, const QStringList& arguments) {
    process_.setProgram(program);
    process_.setArguments(arguments);
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    // FFmpeg reads keyboard commands from stdin; it gets none.
    process_.setStandardInputFile(QProcess::nullDevice());
    process_.start(QIODevice::ReadOnly);
  }

  // Asks the run to end; a run that ignores SIGTERM is killed after the grace.
  void cancel() {
    if (!outcome_ || process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!killTimer_.isActive()) killTimer_.start();
  }

 private:
  void finish(bool success, int exitCode, std::optional<QString> startError) {
    if (!outcome_) return;
    outcome_->out = out_;
    outcome_->err = err_;
    outcome_->success = success;
    outcome_->exitCode = exitCode;
    outcome_->startError = std::move(startError);
    // The last hold of the outcome may only go on the caller's thread, where its gate lives.
    RunOutcome* raw = outcome_.get();
    QMetaObject::invokeMethod(&raw->done, [outcome = std::move(outcome_)] { outcome->done.open(); },
                              Qt::QueuedConnection);
    deleteLater();
  }

  std::shared_ptr<RunOutcome> outcome_;
  QProcess process_;
  QTimer killTimer_;
  QByteArray out_;
  QByteArray err_;
};

// The caller's side of a run: starts the child on the process thread and
// hands cancels to it.
class ProcessRun {
 public:
  explicit ProcessRun(std::chrono::milliseconds grace) : outcome_(std::make_shared<RunOutcome>()), grace_(grace) {}
  ~ProcessRun() {
    // A run given up without waiting for its end (its caller is gone).
    if (!outcome_->done.isOpen()) post([](ChildProcess& child) { child.cancel(); });
  }
  ProcessRun(const ProcessRun&) = delete;
  ProcessRun& operator=(const ProcessRun&) = delete;

  void start(const QString& program, const QStringList& arguments) {
    QMetaObject::invokeMethod(
        processContext(),
        [outcome = outcome_, child = child_, grace = grace_, program, arguments]() mutable {
          auto* made = new ChildProcess(std::move(outcome), grace);
          *child = made;
          made->start(program, arguments);
        },
        Qt::QueuedConnection);
  }

  void cancel() {
    if (!outcome_->done.isOpen()) post([](ChildProcess& child) { child.cancel(); });
  }

  async::AsyncGate& done() { return outcome_->done; }
  bool success() const { return outcome_->success; }
  int exitCode() const { return outcome_->exitCode; }
  const std::optional<QString>& startError() const { return outcome_->startError; }
  QString output() const { return QString::fromUtf8(outcome_->out); }
  QString logs() const { return QString::fromUtf8(outcome_->err); }

 private:
  template <class F>
  void post(F action) {
    QMetaObject::invokeMethod(
        processContext(), [child = child_, action] { if (*child) action(**child); }, Qt::QueuedConnection);
  }

  std::shared_ptr<RunOutcome> outcome_;
  // Read and written on the process thread only.
  std::shared_ptr<QPointer<ChildProcess>> child_ = std::make_shared<QPointer<ChildProcess>>();
  std::chrono::milliseconds grace_;
};

// A probe reads a file's header and ends within milliseconds, where FFmpeg's
// decoding and remuxing take the processor for as long as the audio lasts.
// Probes share lanes of their own, one per processor, first come first
// served, instead of queueing one at a time behind the lease: adding a
// folder of two thousand books probes every file, and one at a time that
// alone took minutes, while a transcription holding the lease kept every
// probe waiting for it.
class ProbeLanes {
 public:
  explicit ProbeLanes(int lanes) : free_(lanes) {}

  QCoro::Task<void> take() {
    if (free_ > 0 && waiting_.empty()) {
      --free_;
      co_return;
    }
    auto turn = std::make_shared<async::AsyncGate>();
    waiting_.push_back(turn);
    co_await qCoro(turn.get(), &async::AsyncGate::done);
  }

  // Hands the lane to the first waiter, else frees it.
  void give() {
    if (waiting_.empty()) {
      ++free_;
      return;
    }
    const std::shared_ptr<async::AsyncGate> next = waiting_.front();
    waiting_.pop_front();
    next->open();
  }

 private:
  int free_;
  std::deque<std::shared_ptr<async::AsyncGate>> waiting_;
};

ProbeLanes& probeLanes() {
  // Lives for the life of the process, like the lease.
  static ProbeLanes lanes(std::max(2, QThread::idealThreadCount()));
  return lanes;
}

QCoro::Task<AudioCommandResult> runProcess(AudioCommand command, FfmpegProcessOptions options);

QCoro::Task<AudioCommandResult> inProbeLane(AudioCommand command, FfmpegProcessOptions options) {
  QCoro::Task<void> taking = probeLanes().take();
  co_await std::move(taking);
  std::optional<AudioCommandResult> result;
  std::exception_ptr failure;
  try {
    QCoro::Task<AudioCommandResult> running = runProcess(std::move(command), std::move(options));
    result.emplace(co_await std::move(running));
  } catch (...) {
    failure = std::current_exception();
  }
  probeLanes().give();
  if (failure) std::rethrow_exception(failure);
  co_return std::move(*result);
}

QCoro::Task<AudioCommandResult> runProcess(AudioCommand command, FfmpegProcessOptions options) {
  const CancelToken token = command.cancelToken;
  if (token && token->isCancelled()) throw AudioDecodeException(QStringLiteral("Audio operation was cancelled."));
  const QString program = ffmpegProgram(command.probe, options);
  auto run = std::make_shared<ProcessRun>(options.terminateGrace);
  run->start(program, command.arguments);

  QTimer watcher;
  bool fired = false;
  if (token) {
    watcher.setInterval(options.cancelPoll);
    QObject::connect(&watcher, &QTimer::timeout, &watcher, [&fired, token, run] {
      if (fired || !token->isCancelled()) return;
      fired = true;
      token->cancel();
      run->cancel();
    });
    watcher.start();
  }
  std::optional<std::chrono::milliseconds> limit = command.probe ? options.probeTimeout : options.ffmpegTimeout;
  if (command.noTimeLimit) limit.reset();
  std::vector<async::AsyncGate*> gates{&run->done(), token ? &token->signal() : nullptr};
  QCoro::Task<bool> waiting = async::waitForAny(std::move(gates), limit);
  const bool ended = co_await std::move(waiting);
  (void)ended;
  if (!run->done().isOpen()) {
    const bool cancelled = token && token->signal().isOpen();
    // The run ends before anything is thrown, so no work of a given-up
    // request outlives the lease it holds.
    run->cancel();
    if (!run->done().isOpen()) co_await qCoro(&run->done(), &async::AsyncGate::done);
    watcher.stop();
    if (cancelled) {
      throw AudioDecodeException(command.probe ? QStringLiteral("Audio probe was cancelled.")
                                               : QStringLiteral("Audio normalization was cancelled."));
    }
    throw AudioNormalizationException(command.probe ? QStringLiteral("Audio probe timed out.")
                                                    : QStringLiteral("Audio normalization timed out."));
  }
  watcher.stop();
  if (run->startError()) {
    throw std::runtime_error((program + QStringLiteral(" could not be started: ") + *run->startError()).toStdString());
  }
  co_return AudioCommandResult{run->success(), command.probe ? run->output() : QString(), run->logs(),
                              run->exitCode()};
}

}  // namespace

QString ffmpegProgram(bool probe, const FfmpegProcessOptions& options) {
  const QString& chosen = probe ? options.ffprobeProgram : options.ffmpegProgram;
  if (!chosen.isEmpty()) return chosen;
  const QString name = probe ? QStringLiteral("ffprobe") : QStringLiteral("ffmpeg");
  if (QCoreApplication::instance()) {
    const QFileInfo beside(QCoreApplication::applicationDirPath() + QLatin1Char('/') + name);
    if (beside.isFile() && beside.isExecutable()) return beside.absoluteFilePath();
  }
  const QString onPath = QStandardPaths::findExecutable(name);
  return onPath.isEmpty() ? name : onPath;
}

AudioCommandRunner ffmpegProcessRunner(std::shared_ptr<AudioProcessingLease> lease, FfmpegProcessOptions options) {
  if (!lease) throw std::invalid_argument("The FFmpeg runner needs the audio processing lease it runs in.");
  return [lease, options](AudioCommand command) -> QCoro::Task<AudioCommandResult> {
    // A probe asked from inside work that holds this lease runs at once, as
    // it always did.
    if (command.probe && !command.hold.holds(*lease)) return inProbeLane(std::move(command), options);
    const LeaseHold hold = command.hold;
    AudioProcessingLease::Work<AudioCommandResult> work = [command, options](LeaseHold) {
      return runProcess(command, options);
    };
    return lease->run<AudioCommandResult>(std::move(work), hold);
  };
}

}  // namespace vn::audioingest
