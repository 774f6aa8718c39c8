// The phone job engine's construction, start, retention and dispose.
#include "desktop/features/phone/engine/phone_job_engine.h"

#include "shared/core/diagnostics/app_log.h"

#include <stdexcept>

namespace vn::phoneengine {

// Runs the start sequence once and repeats the retention pass on a timer. start() and ready()
// share one run through started_, so later callers join it and get the same outcome. Coroutines
// that use members after a co_await hold a copy of alive_, which the destructor sets to false, and
// check it first; disposed_ marks a stopped engine that still exists.
PhoneJobEngine::PhoneJobEngine(PhoneJobEngineParts parts) : parts_(std::move(parts)) {
  if (!parts_.clock) parts_.clock = clock::systemClock();
  retentionTimer_ = parts_.clock->createTimer();
}

PhoneJobEngine::~PhoneJobEngine() { *alive_ = false; }

void PhoneJobEngine::report(const QString& tag, std::exception_ptr error, const QString& note) {
  if (!parts_.onError) return;
  try {
    parts_.onError(tag, {diagnostics::AppLog::errorTypeName(error), note});
  } catch (...) {
    // Reporting must not stop the engine.
  }
}

QCoro::Task<void> PhoneJobEngine::start() {
  if (disposed_) co_return;
  if (!started_) started_.emplace(runStart());
  auto waiting = ready();
  co_await std::move(waiting);
}

QCoro::Task<void> PhoneJobEngine::ready() {
  if (!started_) {
    if (disposed_) throw std::logic_error("disposed");
    started_.emplace(runStart());
  }
  auto alive = alive_;
  auto waiting = started_->wait();
  const bool done = co_await std::move(waiting);
  // The flag is tested before startError_, which is a member and gone with the engine.
  if (!*alive) throw std::logic_error("disposed");
  if (startError_) std::rethrow_exception(startError_);
  // With the engine alive, runStart gives false without an error only when it stopped for a
  // dispose.
  if (!done) throw std::logic_error("disposed");
}

QCoro::Task<bool> PhoneJobEngine::runStart() {
  auto alive = alive_;
  try {
    auto loading = parts_.store->load();
    co_await std::move(loading);
    if (!*alive) co_return false;
    // Comes before the recovery and the sweep, so readers of the store do not wait for those; if
    // load() throws, it stays closed.
    storeLoaded_.complete({});
    if (disposed_) co_return false;
    auto recovering = parts_.receiver->recoverCommits();
    co_await std::move(recovering);
    if (!*alive || disposed_) co_return false;
    if (parts_.snapshots) {
      for (const auto& job : parts_.store->jobs()) {
        auto restoring = parts_.snapshots->restore(job);
        co_await std::move(restoring);
        if (!*alive || disposed_) co_return false;
      }
    }
    auto sweeping = retention();
    co_await std::move(sweeping);
    if (!*alive || disposed_) co_return false;
    scheduleRetention();
    co_return true;
  } catch (...) {
    if (*alive) startError_ = std::current_exception();
  }
  co_return false;
}

QCoro::Task<void> PhoneJobEngine::retention() {
  auto alive = alive_;
  try {
    auto sweeping = parts_.receiver->sweep();
    const TransferSweep swept = co_await std::move(sweeping);
    if (!*alive) co_return;
    bool moved = false;
    for (const QString& jobId : swept.expiredJobIds) {
      const auto job = parts_.store->job(jobId);
      if (job && job->state == PhoneJobState::waitingUpload) {
        // moveTo stands before the || so that it runs for every such job, even once moved is true.
        moved = job->moveTo(PhoneJobState::expired, parts_.clock->nowMs()) || moved;
      }
    }
    if (moved) {
      auto flushing = parts_.store->flush();
      co_await std::move(flushing);
    }
  } catch (...) {
    if (*alive) report(QStringLiteral("phone.jobs.retention"), std::current_exception(), QStringLiteral("sweep"));
  }
}

void PhoneJobEngine::scheduleRetention() {
  if (disposed_) return;
  retentionTimer_->start(std::chrono::milliseconds(kRetentionEveryMs), [this] {
    // Not awaited: the pass finishes on its own; the next is a day away.
    auto pass = retention();
    Q_UNUSED(pass);
    // The timer is armed again from its own callback; after dispose this call returns at once and
    // the chain ends.
    scheduleRetention();
  });
}

QCoro::Task<void> PhoneJobEngine::flush() {
  auto flushing = parts_.store->flush();
  co_await std::move(flushing);
}

QCoro::Task<void> PhoneJobEngine::dispose() {
  if (disposed_) co_return;
  // Set before the flush, so a start still running stops at its next check and a second dispose
  // returns at once.
  disposed_ = true;
  retentionTimer_->stop();
  auto flushing = parts_.store->flush();
  co_await std::move(flushing);
}

}  // namespace vn::phoneengine
