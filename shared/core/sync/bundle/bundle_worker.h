// runBundleWorker: one bundle job (open, extract or write) on a worker
// thread of its own, with its byte progress brought back to the caller's
// thread, a cancel request carried in, and its result or error handed back
// once the worker has ended.
#pragma once

#include "shared/core/sync/bundle/bundle_reader.h"
#include "shared/core/util/async/promise.h"

#include <QCoro/QCoroTask>
#include <QLoggingCategory>
#include <QString>

#include <any>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>

Q_DECLARE_LOGGING_CATEGORY(bundleLog)  // "varnolet.bundle"

namespace vn::sync {

inline constexpr char kBundleWorkerName[] = "bundle-worker";

// The job's view of its worker. Cancellation is seen when the job asks.
class BundleWorkerContext {
 public:
  BundleWorkerContext(std::shared_ptr<std::atomic<bool>> cancelled, std::function<void(qint64, qint64)> progress)
      : cancelled_(std::move(cancelled)), progress_(std::move(progress)) {}

  bool cancelled() const { return cancelled_->load(); }
  void progress(qint64 done, qint64 total) const { progress_(done, total); }
  BundleCancelTest cancelTest() const {
    return [flag = cancelled_] { return flag->load(); };
  }
  BundleProgressCallback progressCallback() const { return progress_; }

 private:
  std::shared_ptr<std::atomic<bool>> cancelled_;
  std::function<void(qint64, qint64)> progress_;
};

// An error whose kind is not one the bundle code knows, or a worker that
// ended without an outcome: its description and stack text.
class BundleWorkerRemoteError : public std::runtime_error {
 public:
  BundleWorkerRemoteError(const QString& description, QString stack = {})
      : std::runtime_error(description.toStdString()), description_(description), stack_(std::move(stack)) {}
  const QString& description() const { return description_; }
  const QString& stack() const { return stack_; }

 private:
  QString description_;
  QString stack_;
};

enum class BundleWorkerDiagnostic { slowExit, uncaughtAfterSuccess };

// How long after its outcome a worker may take to end before it is logged.
inline constexpr int kBundleWorkerSlowExitMs = 5000;

// The run behind runBundleWorker, on type-erased results.
QCoro::Task<std::any> runBundleWorkerErased(std::function<std::any(BundleWorkerContext&)> job,
                                            std::optional<async::Promise<std::monostate>> cancel,
                                            BundleProgressCallback onProgress, int slowExitMs);

// Completing `cancel` asks the job to stop (it ends with BundleCancelled
// when it next looks). `onProgress` is called on the caller's thread, never
// after the run has completed. The run completes once the worker has ended:
// with the job's result, with its error (the known bundle, manifest, file
// system and argument errors keep their type), or with
// BundleWorkerRemoteError. A worker still running `slowExitMs` after its
// outcome came is logged as slow.
template <class T>
QCoro::Task<T> runBundleWorker(std::function<T(BundleWorkerContext&)> job,
                               std::optional<async::Promise<std::monostate>> cancel = std::nullopt,
                               BundleProgressCallback onProgress = {}, int slowExitMs = kBundleWorkerSlowExitMs) {
  std::function<std::any(BundleWorkerContext&)> erased = [job = std::move(job)](BundleWorkerContext& context) -> std::any {
    if constexpr (std::is_void_v<T>) {
      job(context);
      return {};
    } else {
      return job(context);
    }
  };
  QCoro::Task<std::any> run =
      runBundleWorkerErased(std::move(erased), std::move(cancel), std::move(onProgress), slowExitMs);
  std::any result = co_await run;
  if constexpr (!std::is_void_v<T>) co_return std::any_cast<T>(std::move(result));
}

}  // namespace vn::sync
