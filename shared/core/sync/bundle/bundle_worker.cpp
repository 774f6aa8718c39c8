// The caller and worker sides of a bundle job.
#include "shared/core/sync/bundle/bundle_worker.h"

#include "shared/core/platform/file_system_error.h"
#include "shared/core/sync/wire_errors.h"
#include "shared/core/util/worker/worker.h"

#include <QTimer>

// Runs a bundle job on a worker and hands its result or error back to the awaiting caller. The
// worker posts a cancel flag first, then progress, then one outcome; the caller's listeners
// collect these in a shared Run. The outcome alone doesn't end the wait: Run::finish completes the
// promise when the worker's exit is reported. Cancelling only sets the flag, so the job ends early
// only if it looks at it.
Q_LOGGING_CATEGORY(bundleLog, "varnolet.bundle", QtWarningMsg)

namespace vn::sync {

namespace {

struct ControlChannel {
  std::shared_ptr<std::atomic<bool>> flag;
};
struct Progress {
  qint64 done = 0;
  qint64 total = 0;
};
// The result counts only while error is null.
struct Outcome {
  std::any result;
  std::exception_ptr error;  // set for a failure
};
using Inbound = std::variant<ControlChannel, Progress, Outcome>;

void logDiagnostic(BundleWorkerDiagnostic diagnostic) {
  qCWarning(bundleLog, "bundle worker: %s", diagnostic == BundleWorkerDiagnostic::slowExit ? "slowExit" : "uncaughtAfterSuccess");
}

// Errors whose kind the callers know travel as they are; anything else as
// its text.
std::exception_ptr carried(std::exception_ptr error) {
  // Rethrowing is the way to learn the type behind an exception_ptr. The listed types return the
  // original pointer, so nothing they carry is lost. They must stand before the std::exception
  // handler, which would otherwise reduce those derived from it to their text.
  try {
    std::rethrow_exception(error);
  } catch (const BundleDamaged&) {
    return error;
  } catch (const BundleSourceChanged&) {
    return error;
  } catch (const BundleCancelled&) {
    return error;
  } catch (const BundleManifestException&) {
    return error;
  } catch (const platform::FileSystemError&) {
    return error;
  } catch (const WireArgumentError&) {
    return error;
  } catch (const FormatError&) {
    return error;
  } catch (const BundleStateError&) {
    return error;
  } catch (const BundleWorkerRemoteError&) {
    return error;
  } catch (const std::exception& e) {
    return std::make_exception_ptr(BundleWorkerRemoteError(QString::fromUtf8(e.what())));
  } catch (...) {
    return std::make_exception_ptr(BundleWorkerRemoteError(QStringLiteral("unknown error")));
  }
}

struct Run {
  worker::ReceivePort<Inbound> inbound;
  worker::ReceivePort<std::monostate> exitPort;
  worker::ReceivePort<QString> errorPort;
  std::shared_ptr<std::atomic<bool>> control;
  bool cancelRequested = false;
  bool completed = false;
  std::optional<Outcome> outcome;
  std::optional<QString> uncaught;
  std::unique_ptr<QTimer> slowExit;
  BundleProgressCallback onProgress;
  async::Promise<Outcome> done;

  // A cancel can come before the worker has sent its flag. cancelRequested then remembers it, and
  // the inbound listener sets the flag on arrival.
  void requestCancel() {
    if (cancelRequested || completed) return;
    cancelRequested = true;
    if (control) control->store(true);
  }

  // Completes the promise once; a second call returns at the top. A posted outcome takes
  // precedence over an uncaught error, which is only logged if the job had succeeded.
  void finish() {
    if (completed) return;
    completed = true;
    if (slowExit) slowExit->stop();
    inbound.close();
    exitPort.close();
    errorPort.close();
    if (outcome) {
      if (!outcome->error && uncaught) logDiagnostic(BundleWorkerDiagnostic::uncaughtAfterSuccess);
      done.complete(std::move(*outcome));
      return;
    }
    // The worker ended without posting an outcome, so the caller gets the uncaught error's text
    // or, failing that, a fixed message instead of waiting forever.
    const QString description = uncaught.value_or(QStringLiteral("The bundle worker ended without a result"));
    done.complete(Outcome{{}, std::make_exception_ptr(BundleWorkerRemoteError(description))});
  }
};

}  // namespace

QCoro::Task<std::any> runBundleWorkerErased(std::function<std::any(BundleWorkerContext&)> job,
                                            std::optional<async::Promise<std::monostate>> cancel,
                                            BundleProgressCallback onProgress, int slowExitMs) {
  auto run = std::make_shared<Run>();
  run->onProgress = std::move(onProgress);
  run->inbound = worker::ReceivePort<Inbound>::open();
  run->exitPort = worker::ReceivePort<std::monostate>::open();
  run->errorPort = worker::ReceivePort<QString>::open();
  // The listeners hold the Run weakly and so don't keep it alive; the coroutine's own pointer does
  // until the wait is over.
  std::weak_ptr<Run> weak = run;
  run->inbound.listen([weak, slowExitMs](Inbound message) {
    const auto run = weak.lock();
    if (!run || run->completed) return;
    if (auto* channel = std::get_if<ControlChannel>(&message)) {
      run->control = channel->flag;
      if (run->cancelRequested) run->control->store(true);
    } else if (auto* progress = std::get_if<Progress>(&message)) {
      if (run->onProgress) run->onProgress(progress->done, progress->total);
    } else {
      // Stored, not yet delivered. The timer only logs that the exit is taking longer than
      // slowExitMs; it doesn't end the wait, and finish() stops it.
      run->outcome = std::move(std::get<Outcome>(message));
      run->slowExit = std::make_unique<QTimer>();
      run->slowExit->setSingleShot(true);
      QObject::connect(run->slowExit.get(), &QTimer::timeout, [] { logDiagnostic(BundleWorkerDiagnostic::slowExit); });
      run->slowExit->start(slowExitMs);
    }
  });
  run->errorPort.listen([weak](QString error) {
    // The first uncaught error is kept; later ones are dropped.
    if (const auto run = weak.lock(); run && !run->uncaught) run->uncaught = std::move(error);
  });
  run->exitPort.listen([weak](std::monostate) {
    if (const auto run = weak.lock()) run->finish();
  });
  std::optional<QMetaObject::Connection> cancelHook;
  if (cancel) {
    const std::shared_ptr<async::AsyncGate> gate = cancel->gate();
    // A gate that is already open is handled at once instead of by waiting for its signal. No flag
    // has arrived at this point, so the request waits in cancelRequested.
    if (gate->isOpen()) {
      run->requestCancel();
    } else {
      cancelHook = QObject::connect(gate.get(), &async::AsyncGate::done, gate.get(), [weak, gate] {
        if (const auto run = weak.lock()) run->requestCancel();
      });
    }
  }

  const worker::MessagePort<Inbound> toCaller = run->inbound.sendPort();
  try {
    worker::Worker::spawn(
        QLatin1String(kBundleWorkerName),
        [job = std::move(job), toCaller] {
          auto flag = std::make_shared<std::atomic<bool>>(false);
          // Posted before the job starts, so that the caller can cancel while it runs.
          toCaller.post(ControlChannel{flag});
          BundleWorkerContext context(flag, [toCaller](qint64 done, qint64 total) { toCaller.post(Progress{done, total}); });
          Outcome outcome;
          try {
            outcome.result = job(context);
          } catch (...) {
            // An exception from the job becomes an ordinary outcome here and doesn't leave the
            // worker function as an uncaught error.
            outcome.error = carried(std::current_exception());
          }
          toCaller.post(std::move(outcome));
        },
        worker::WorkerReports{run->exitPort.sendPort(), run->errorPort.sendPort()});
  } catch (...) {
    // Without a started worker no exit report would call finish(), so the ports are closed by hand
    // and completed makes late messages and cancels do nothing.
    run->completed = true;
    run->inbound.close();
    run->exitPort.close();
    run->errorPort.close();
    if (cancelHook) QObject::disconnect(*cancelHook);
    throw;
  }
  QCoro::Task<Outcome> finished = run->done.wait();
  Outcome outcome = co_await finished;
  // Disconnected before the rethrow, so that the hook is removed after a failure as well.
  if (cancelHook) QObject::disconnect(*cancelHook);
  if (outcome.error) std::rethrow_exception(outcome.error);
  co_return std::move(outcome.result);
}

}  // namespace vn::sync
