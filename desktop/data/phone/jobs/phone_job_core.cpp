// How a change of a phone job is written and published (long polls, views,
// events), the endings every step reaches, and the work dispose waits for.
#include "desktop/data/phone/jobs/phone_job_core.h"

#include "desktop/data/phone/jobs/phone_job_store.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/diagnostics/ignored_failure.h"
#include "shared/core/sync/result_manifest.h"
#include "shared/core/util/async/shared_task.h"
#include "shared/core/util/async/wait_any.h"
#include "shared/core/util/clock/clock.h"

#include <QMetaObject>
#include <QObject>
#include <QUuid>

#include <algorithm>
#include <set>
#include <stdexcept>

namespace vn::phoneengine {

// Takes a change of a phone job from edit to the store's flush, the waiting long polls, the view
// list and the event callback. edit compares what the wire shows before and after: pure progress
// is held back by a timer per job, anything else is stamped and published at once, and a new state
// is also flushed without delay. fail and becomeReady go through edit, so endings take the same
// path. Nothing here locks, so calls belong on the context object's thread. Once disposed is set,
// no view or event goes out and no delayed flush is started.
QString PhoneJobEngineFailure::toString() const {
  if (note.isEmpty()) return QStringLiteral("PhoneJobEngineFailure: ") + errorType;
  return QStringLiteral("PhoneJobEngineFailure: %1 (%2)").arg(note, errorType);
}

PhoneJobCore::PhoneJobCore(PhoneJobEngineParts partsIn, QObject& context,
                           std::function<void(const std::vector<PhoneJobView>&)> views,
                           std::function<void(const PhoneJobEvent&)> events)
    : parts(std::move(partsIn)), context_(context), views_(std::move(views)), events_(std::move(events)) {
  // The lock table has no fallback, so construction stops without it. A missing clock becomes the
  // system clock, which must be settled before the flush timer is made from it.
  if (!parts.locks) throw std::invalid_argument("PhoneJobEngine needs the per-book lock table");
  if (!parts.clock) parts.clock = clock::systemClock();
  flushTimer_ = parts.clock->createTimer();
}

PhoneJobCore::~PhoneJobCore() = default;

qint64 PhoneJobCore::now() const { return parts.clock->nowMs(); }

QString PhoneJobCore::newId() const {
  if (parts.newId) return parts.newId();
  return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Hands on the error's type name and the note, not the exception itself. Without a handler the
// report is dropped.
void PhoneJobCore::report(const QString& tag, std::exception_ptr error, const QString& note) {
  if (!parts.onError) return;
  try {
    parts.onError(tag, {diagnostics::AppLog::errorTypeName(error), note});
  } catch (...) {
    // Reporting must not stop the engine.
    diagnostics::ignoreFailure("phone.jobs.report");
  }
}

void PhoneJobCore::detachTask(QCoro::Task<void> task) { QCoro::connect(std::move(task), &context_, [] {}); }

// Drops the delayed flush and the held-back progress stamps without writing anything. It does not
// set disposed, and later edits can start the timers again until that flag is set.
void PhoneJobCore::stop() {
  flushTimer_->stop();
  touchTimers_.clear();
}

// Wraps the task so that a failure also counts as finished, then keeps it in the list until it
// ends. The list must stay at its address while steps are in it, because the completion callback
// holds a pointer to it.
void PhoneJobCore::track(Tracked& list, QCoro::Task<void> task) {
  auto step = std::make_shared<async::SharedTask<bool>>([](QCoro::Task<void> inner) -> QCoro::Task<bool> {
    try {
      co_await std::move(inner);
    } catch (...) {
      // Each step reports its own failures.
    }
    co_return true;
  }(std::move(task)));
  // Added before the callback is connected, so the erase cannot come ahead of the insertion.
  list.push_back(step);
  auto* held = &list;
  const auto run = liveness.run();
  QCoro::connect(step->wait(), &context_, [held, step, run](bool) {
    // After the run has ended the list may be gone, so the pointer is not touched.
    if (run.ended()) return;
    std::erase(*held, step);
  });
}

QCoro::Task<void> PhoneJobCore::settleSteps(Tracked& list) {
  if (list.empty()) co_return;
  // The gates are copied first because finished steps erase themselves from the list during the
  // waits below, which would break a loop over the list.
  std::vector<std::shared_ptr<async::AsyncGate>> gates;
  for (const auto& step : list) gates.push_back(step->gate());
  // One limit for the whole list: if the first step takes 3 s, the others share the remaining 2 s.
  // Steps still running at the deadline are left running, not cancelled.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (const auto& gate : gates) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    auto waiting = async::waitForAny({gate.get()}, left);
    co_await std::move(waiting);
  }
}

// ---- changing and publishing

PhoneJobCore::Wire PhoneJobCore::wireOf(const PhoneJob& job) {
  // Of the error only the code is compared, so a difference in its other details is no change to
  // edit.
  std::optional<QString> code;
  if (job.error) code = sync::wireName(job.error->code);
  return {job.state, job.stage, job.queuePos, code, job.resultSha256, job.wirePct(), job.etaSec, job.activeChapterId};
}

// Returns whether anything visible on the wire changed. A change to a field outside Wire, such as
// acked, gives false and is neither stamped nor flushed here, so the caller must see to its
// storing.
bool PhoneJobCore::edit(const std::shared_ptr<PhoneJob>& job, const std::function<void(PhoneJob&)>& change) {
  const Wire before = wireOf(*job);
  const qint64 stampBefore = job->updatedAtMs;
  change(*job);
  const Wire after = wireOf(*job);
  if (before == after) return false;
  // What may still differ is the percentage, the remaining time or the active chapter.
  const bool progressOnly = before.state == after.state && before.stage == after.stage &&
                            before.queuePos == after.queuePos && before.errorCode == after.errorCode &&
                            before.resultSha256 == after.resultSha256;
  // The job already holds the new values; only its stamp and the waking of polls and views wait
  // for the timer.
  if (progressOnly && now() - stampBefore < kCoalesceMs) {
    deferTouch(job);
    flushSoon();
    return true;
  }
  // A change that moved the stamp itself, as moveTo is given the time to do, is not stamped twice.
  if (job->updatedAtMs == stampBefore) job->touch(now());
  changed(job->jobId);
  if (before.state == after.state) {
    flushSoon();
  } else {
    stateChanged(job, before.state);
    auto writing = parts.store->flush();
    Q_UNUSED(writing);  // the store's writer finishes it; failures are reported there
  }
  return true;
}

void PhoneJobCore::flushSoon() {
  // A running timer is not restarted, so a steady stream of edits cannot keep pushing the write
  // back; its one flush covers them all.
  if (disposed || flushTimer_->isActive()) return;
  flushTimer_->start(std::chrono::milliseconds(kFlushSoonMs), [this] {
    auto writing = parts.store->flush();
    Q_UNUSED(writing);
  });
}

void PhoneJobCore::changed(const QString& jobId) {
  // This publication covers any held-back progress, so its timer is no longer needed.
  touchTimers_.erase(jobId);
  if (const auto found = pollWaiters_.find(jobId); found != pollWaiters_.end()) {
    found->second.complete({});
    // A completed promise stays complete, so the entry goes and the next poll gets a fresh one.
    pollWaiters_.erase(found);
  }
  scheduleViews();
}

void PhoneJobCore::deferTouch(const std::shared_ptr<PhoneJob>& job) {
  // One timer per job is enough: it looks the job up when it fires and so publishes the latest
  // values.
  if (disposed || touchTimers_.count(job->jobId)) return;
  // Runs out kCoalesceMs after the last stamp: with a stamp 300 ms old, the delay is kCoalesceMs
  // less 300. The clamp covers a clock that moved between the readings or was set back.
  const qint64 delay = std::clamp<qint64>(job->updatedAtMs + kCoalesceMs - now(), 1, kCoalesceMs);
  auto timer = parts.clock->createTimer();
  const QString jobId = job->jobId;
  timer->start(std::chrono::milliseconds(delay), [this, jobId] {
    // Destroying the timer inside its own shot is left to the next turn.
    if (auto found = touchTimers_.find(jobId); found != touchTimers_.end()) {
      QMetaObject::invokeMethod(&context_, [holder = std::shared_ptr<clock::ClockTimer>(std::move(found->second))] {},
                                Qt::QueuedConnection);
      // Frees the id before the early returns below, so that deferTouch can start a new timer for
      // this job.
      touchTimers_.erase(found);
    }
    if (disposed) return;
    const auto still = parts.store->job(jobId);
    if (!still) return;
    still->touch(now());
    changed(jobId);
    flushSoon();
  });
  touchTimers_[jobId] = std::move(timer);
}

void PhoneJobCore::scheduleViews() {
  if (viewsScheduled_ || disposed) return;
  viewsScheduled_ = true;
  QMetaObject::invokeMethod(
      &context_,
      [this] {
        // Cleared before the callback, so a change made inside views_ schedules another round.
        // Until then, any number of changes share this one call.
        viewsScheduled_ = false;
        if (disposed) return;
        views_(currentViews());
      },
      Qt::QueuedConnection);
}

std::vector<PhoneJobView> PhoneJobCore::currentViews() const {
  std::vector<std::shared_ptr<PhoneJob>> shown;
  for (const auto& job : parts.store->jobs()) {
    if (job->state != PhoneJobState::cancelled && job->state != PhoneJobState::expired) shown.push_back(job);
  }
  // Jobs created in the same millisecond keep the store's order.
  std::stable_sort(shown.begin(), shown.end(), [](const auto& a, const auto& b) { return a->createdAtMs < b->createdAtMs; });
  std::vector<PhoneJobView> views;
  views.reserve(shown.size());
  for (const auto& job : shown) views.push_back(phoneJobViewOf(*job));
  return views;
}

void PhoneJobCore::emitEvent(PhoneJobEvent event) {
  if (disposed) return;
  events_(event);
}

void PhoneJobCore::announceEnding(const PhoneJob& job) {
  if (job.state == PhoneJobState::ready) emitEvent(EngineJobReady{job.jobId, job.book.title});
  if (job.state == PhoneJobState::failed) {
    emitEvent(EngineJobFailed{job.jobId, job.book.title, job.error ? job.error->code : sync::WireJobErrorCode::engineFailed});
  }
}

void PhoneJobCore::stateChanged(const std::shared_ptr<PhoneJob>& job, PhoneJobState previous) {
  // Runs for all four endings and ahead of the event; cancelled and expired jobs send no event.
  if (isTerminal(job->state)) stepEvents.ended(*job);
  if (job->state == PhoneJobState::ready && previous != PhoneJobState::ready) announceEnding(*job);
  if (job->state == PhoneJobState::failed) announceEnding(*job);
}

QCoro::Task<void> PhoneJobCore::storeNew(std::shared_ptr<PhoneJob> job) {
  // Must come before changed, since the views are built from the store's jobs.
  parts.store->putJob(job);
  changed(job->jobId);
  auto writing = parts.store->flush();
  co_await std::move(writing);
}

// ---- endings and the queue

void PhoneJobCore::fail(const std::shared_ptr<PhoneJob>& job, sync::WireJobErrorCode code) {
  // A job whose redo began may still end well on its kept transcripts.
  if (stepEvents.failing && stepEvents.failing(job, code)) return;
  // If moveTo refuses, the job is as before, edit sees no difference and nothing is published.
  edit(job, [this, code](PhoneJob& j) { j.moveTo(PhoneJobState::failed, now(), sync::JobError::of(code)); });
}

void PhoneJobCore::becomeReady(const std::shared_ptr<PhoneJob>& job, const sync::ResultManifest& manifest) {
  // The hash and percentage are set before moveTo could refuse, so without this check a job that
  // has ended would have them overwritten.
  if (isTerminal(job->state)) return;
  edit(job, [this, &manifest](PhoneJob& j) {
    j.resultSha256 = manifest.sha256();
    j.pct = 100;
    j.moveTo(PhoneJobState::ready, now());
  });
}

// Counts distinct books ahead, not jobs. With queued jobs for books A, A and B stored before a job
// for C, the set holds two books and the position is 3; if the queue is also running book D, it is
// 4.
qint64 PhoneJobCore::queuePositionOf(const PhoneJob& job) const {
  std::set<QString> books;
  for (const auto& other : parts.store->jobs()) {
    if (other->jobId == job.jobId) break;
    if (other->state != PhoneJobState::queued || !other->desktopBookId) continue;
    if (job.desktopBookId && *other->desktopBookId == *job.desktopBookId) continue;
    books.insert(*other->desktopBookId);
  }
  qint64 position = qint64(books.size()) + 1;
  if (parts.queue.currentJobs) {
    // Adds at most one, however many books are running or waiting for a model, and nothing for a
    // book already counted or the job's own.
    for (const auto& [bookId, state] : parts.queue.currentJobs()) {
      if (books.count(bookId) || (job.desktopBookId && bookId == *job.desktopBookId)) continue;
      if (state.running || state.waitingForModel) {
        ++position;
        break;
      }
    }
  }
  return position;
}

bool PhoneJobCore::wasUploaded(const PhoneJob& job) const {
  // An entry in dedupedFrom is enough, so a job without any transfer of its own can give true.
  return !job.dedupedFrom.empty() || !parts.store->transfersForJob(job.jobId).empty();
}

// ---- long polls

QCoro::Task<bool> PhoneJobCore::waitForChange(QString jobId, std::chrono::milliseconds limit) {
  // Polls of the same job share one promise, so a single change wakes them all. The reference must
  // not be used after the wait, because changed erases the entry; the gate is held separately for
  // that reason.
  auto& waiter = pollWaiters_[jobId];
  const auto changedGate = waiter.gate();
  async::Promise<std::monostate> timedOut;
  auto timer = parts.clock->createTimer();
  timer->start(limit, [timedOut] { timedOut.complete({}); });
  const auto timeGate = timedOut.gate();
  auto waiting = async::waitForAny({changedGate.get(), timeGate.get()});
  co_await std::move(waiting);
  // If the change and the timeout both came, this counts as a change. It is also true when
  // endLongPolls woke the poll.
  co_return changedGate->isOpen();
}

void PhoneJobCore::endLongPolls() {
  longPollsEnded = true;
  // Moved out first, so a poll that starts while these are being completed goes into the emptied
  // member and not into the map being walked.
  auto waiters = std::move(pollWaiters_);
  pollWaiters_.clear();
  for (auto& [jobId, waiter] : waiters) waiter.complete({});
}

}  // namespace vn::phoneengine
