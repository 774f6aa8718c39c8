// The phone job engine's construction, start, retention and dispose, and how
// a change of a job is published (long polls, views, events) and written.
#include "desktop/data/phone/jobs/phone_job_engine.h"

#include "desktop/data/phone/jobs/book_matcher.h"
#include "desktop/data/phone/jobs/phone_job_covers.h"
#include "desktop/data/phone/jobs/phone_job_store.h"
#include "desktop/data/phone/jobs/redo_keeps.h"
#include "desktop/data/phone/jobs/result_snapshots.h"
#include "desktop/data/phone/jobs/transfer_receiver.h"
#include "desktop/data/phone/jobs/uploaded_book_importer.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/diagnostics/ignored_failure.h"
#include "shared/core/util/async/wait_any.h"

#include <QMetaObject>
#include <QUuid>

#include <algorithm>
#include <stdexcept>

namespace vn::phoneengine {

QString PhoneJobEngineFailure::toString() const {
  if (note.isEmpty()) return QStringLiteral("PhoneJobEngineFailure: ") + errorType;
  return QStringLiteral("PhoneJobEngineFailure: %1 (%2)").arg(note, errorType);
}

PhoneJobEngine::PhoneJobEngine(PhoneJobEngineParts parts) : parts_(std::move(parts)) {
  if (!parts_.clock) parts_.clock = clock::systemClock();
  retentionTimer_ = parts_.clock->createTimer();
  flushTimer_ = parts_.clock->createTimer();
  keeps_ = std::make_unique<RedoKeeps>(parts_.store->redoDir(), &BookMatcher::chapterTranscriptFile,
                                       &BookMatcher::chapterSidecarFile);
}

PhoneJobEngine::~PhoneJobEngine() { liveness_.end(); }

const std::set<QString>& PhoneJobEngine::uploadedBookIds() const { return parts_.store->uploadedBookIds(); }

QString PhoneJobEngine::newId() const {
  if (parts_.newId) return parts_.newId();
  return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

void PhoneJobEngine::report(const QString& tag, std::exception_ptr error, const QString& note) {
  if (!parts_.onError) return;
  try {
    parts_.onError(tag, {diagnostics::AppLog::errorTypeName(error), note});
  } catch (...) {
    // Reporting must not stop the engine.
    diagnostics::ignoreFailure("phone.jobs.report");
  }
}

// ---- start and dispose

QCoro::Task<void> PhoneJobEngine::start() {
  if (disposed_) co_return;
  if (!started_) started_.emplace(runStartSignalled());
  auto waiting = ready();
  co_await std::move(waiting);
}

QCoro::Task<void> PhoneJobEngine::ready() {
  if (!started_) {
    if (disposed_) throw std::logic_error("disposed");
    started_.emplace(runStartSignalled());
  }
  const auto run = liveness_.run();
  auto waiting = started_->wait();
  const bool done = co_await std::move(waiting);
  if (run.ended()) throw std::logic_error("disposed");
  if (startError_) std::rethrow_exception(startError_);
  if (!done) throw std::logic_error("disposed");
}

QCoro::Task<bool> PhoneJobEngine::runStartSignalled() {
  const auto run = liveness_.run();
  auto starting = runStart();
  const bool done = co_await std::move(starting);
  if (!run.ended()) startEnded_.complete({});
  co_return done;
}

QCoro::Task<bool> PhoneJobEngine::runStart() {
  const auto run = liveness_.run();
  try {
    auto loading = parts_.store->load();
    co_await std::move(loading);
    if (run.ended()) co_return false;
    storeLoaded_.complete({});
    if (disposed_) co_return false;
    kept_ = keeps_->load();
    if (parts_.snapshots) {
      for (const auto& job : parts_.store->jobs()) {
        auto restoring = parts_.snapshots->restore(job);
        const bool restored = co_await std::move(restoring);
        if (run.ended() || disposed_) co_return false;
        if (!restored && job->state == PhoneJobState::ready) {
          if (parts_.onError) parts_.onError(QStringLiteral("phone.jobs.start"), {QStringLiteral("FileSystemError"), QStringLiteral("snapshot")});
          fail(job, sync::WireJobErrorCode::engineFailed);
        }
      }
    }
    auto sweeping = retention();
    co_await std::move(sweeping);
    if (run.ended() || disposed_) co_return false;
    auto coverSweep = sweepCovers();
    co_await std::move(coverSweep);
    if (run.ended() || disposed_) co_return false;
    if (parts_.queue.listenLive) {
      liveSubscription_ = parts_.queue.listenLive([this, run](const PhoneQueueHooks::States& states) {
        if (!run.ended()) onLive(states);
      });
    }
    scheduleRetention();
    readyOk_ = true;
  } catch (...) {
    if (!run.ended()) {
      startError_ = std::current_exception();
      report(QStringLiteral("phone.jobs.start"), startError_);
    }
    co_return false;
  }
  // After the main steps, without holding up the start: uploads whose last
  // commit a stop cut short move on, and jobs whose files all arrived are
  // inserted.
  for (const auto& job : parts_.store->jobs()) {
    if (job->pendingInsert && !isTerminal(job->state)) insert(job->jobId);
  }
  detachTask([](PhoneJobEngine* self, async::Liveness::Run run) -> QCoro::Task<void> {
    auto recovering = self->recoverCommits();
    co_await std::move(recovering);
    if (run.ended() || self->disposed_) co_return;
    std::vector<QString> waiting;
    for (const auto& job : self->parts_.store->jobs()) {
      if (job->state == PhoneJobState::waitingUpload) waiting.push_back(job->jobId);
    }
    for (const QString& jobId : waiting) {
      auto checking = self->afterCommitSafe(jobId);
      co_await std::move(checking);
      if (run.ended() || self->disposed_) co_return;
    }
  }(this, run));
  detachTask([](PhoneJobEngine* self, async::Liveness::Run run) -> QCoro::Task<void> {
    auto pruning = self->pruneUploaded();
    co_await std::move(pruning);
    if (run.ended() || self->disposed_) co_return;
    auto opening = self->openJudging();
    co_await std::move(opening);
  }(this, run));
  co_return true;
}

void PhoneJobEngine::scheduleRetention() {
  if (disposed_) return;
  retentionTimer_->start(std::chrono::milliseconds(kRetentionEveryMs), [this] {
    // Not awaited: the pass finishes on its own; the next is a day away.
    detachTask(dailyRun());
    scheduleRetention();
  });
}

QCoro::Task<void> PhoneJobEngine::flush() {
  auto flushing = parts_.store->flush();
  co_await std::move(flushing);
}

QCoro::Task<void> PhoneJobEngine::dispose() {
  if (disposed_) co_return;
  disposed_ = true;
  retentionTimer_->stop();
  flushTimer_->stop();
  liveSubscription_.reset();
  touchTimers_.clear();
  vanishTimers_.clear();
  modelWaitTimers_.clear();
  retryTimers_.clear();
  cancellingBooks_.clear();
  endLongPolls();
  judgingGate_.complete({});
  startEnded_.complete({});
  if (parts_.covers) parts_.covers->close();
  const auto run = liveness_.run();
  auto covering = settleSteps(coverSteps_);
  co_await std::move(covering);
  if (run.ended()) co_return;
  auto keeping = settleSteps(keepSteps_);
  co_await std::move(keeping);
  if (run.ended()) co_return;
  auto flushing = parts_.store->flush();
  co_await std::move(flushing);
}

void PhoneJobEngine::track(std::vector<std::shared_ptr<async::SharedTask<bool>>>& steps, QCoro::Task<void> task) {
  auto step = std::make_shared<async::SharedTask<bool>>([](QCoro::Task<void> inner) -> QCoro::Task<bool> {
    try {
      co_await std::move(inner);
    } catch (...) {
      // Each step reports its own failures.
    }
    co_return true;
  }(std::move(task)));
  steps.push_back(step);
  auto* list = &steps;
  const auto run = liveness_.run();
  QCoro::connect(step->wait(), this, [list, step, run](bool) {
    if (run.ended()) return;
    std::erase(*list, step);
  });
}

QCoro::Task<void> PhoneJobEngine::settleSteps(std::vector<std::shared_ptr<async::SharedTask<bool>>>& steps) {
  if (steps.empty()) co_return;
  std::vector<std::shared_ptr<async::AsyncGate>> gates;
  for (const auto& step : steps) gates.push_back(step->gate());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (const auto& gate : gates) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    auto waiting = async::waitForAny({gate.get()}, left);
    co_await std::move(waiting);
  }
}

// ---- changing and publishing

PhoneJobEngine::Wire PhoneJobEngine::wireOf(const PhoneJob& job) {
  std::optional<QString> code;
  if (job.error) code = sync::wireName(job.error->code);
  return {job.state, job.stage, job.queuePos, code, job.resultSha256, job.wirePct(), job.etaSec, job.activeChapterId};
}

bool PhoneJobEngine::edit(const std::shared_ptr<PhoneJob>& job, const std::function<void(PhoneJob&)>& change) {
  const Wire before = wireOf(*job);
  const qint64 stampBefore = job->updatedAtMs;
  change(*job);
  const Wire after = wireOf(*job);
  if (before == after) return false;
  const bool progressOnly = before.state == after.state && before.stage == after.stage &&
                            before.queuePos == after.queuePos && before.errorCode == after.errorCode &&
                            before.resultSha256 == after.resultSha256;
  if (progressOnly && now() - stampBefore < kCoalesceMs) {
    deferTouch(job);
    flushSoon();
    return true;
  }
  if (job->updatedAtMs == stampBefore) job->touch(now());
  changed(job->jobId);
  if (before.state == after.state) {
    flushSoon();
  } else {
    stateChanged(job, before.state);
    auto writing = parts_.store->flush();
    Q_UNUSED(writing);  // the store's writer finishes it; failures are reported there
  }
  return true;
}

void PhoneJobEngine::flushSoon() {
  if (disposed_ || flushTimer_->isActive()) return;
  flushTimer_->start(std::chrono::milliseconds(kFlushSoonMs), [this] {
    auto writing = parts_.store->flush();
    Q_UNUSED(writing);
  });
}

void PhoneJobEngine::changed(const QString& jobId) {
  touchTimers_.erase(jobId);
  if (const auto found = pollWaiters_.find(jobId); found != pollWaiters_.end()) {
    found->second.complete({});
    pollWaiters_.erase(found);
  }
  scheduleViews();
}

void PhoneJobEngine::deferTouch(const std::shared_ptr<PhoneJob>& job) {
  if (disposed_ || touchTimers_.count(job->jobId)) return;
  const qint64 delay = std::clamp<qint64>(job->updatedAtMs + kCoalesceMs - now(), 1, kCoalesceMs);
  auto timer = parts_.clock->createTimer();
  const QString jobId = job->jobId;
  timer->start(std::chrono::milliseconds(delay), [this, jobId] {
    // Destroying the timer inside its own shot is left to the next turn.
    if (auto found = touchTimers_.find(jobId); found != touchTimers_.end()) {
      QMetaObject::invokeMethod(this, [holder = std::shared_ptr<clock::ClockTimer>(std::move(found->second))] {},
                                Qt::QueuedConnection);
      touchTimers_.erase(found);
    }
    if (disposed_) return;
    const auto still = parts_.store->job(jobId);
    if (!still) return;
    still->touch(now());
    changed(jobId);
    flushSoon();
  });
  touchTimers_[jobId] = std::move(timer);
}

void PhoneJobEngine::scheduleViews() {
  if (viewsScheduled_ || disposed_) return;
  viewsScheduled_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        viewsScheduled_ = false;
        if (disposed_) return;
        emit viewsChanged(currentViews());
      },
      Qt::QueuedConnection);
}

std::vector<PhoneJobView> PhoneJobEngine::currentViews() const {
  std::vector<std::shared_ptr<PhoneJob>> shown;
  for (const auto& job : parts_.store->jobs()) {
    if (job->state != PhoneJobState::cancelled && job->state != PhoneJobState::expired) shown.push_back(job);
  }
  std::stable_sort(shown.begin(), shown.end(), [](const auto& a, const auto& b) { return a->createdAtMs < b->createdAtMs; });
  std::vector<PhoneJobView> views;
  views.reserve(shown.size());
  for (const auto& job : shown) views.push_back(phoneJobViewOf(*job));
  return views;
}

void PhoneJobEngine::emitEvent(PhoneJobEvent event) {
  if (disposed_) return;
  emit jobEvent(event);
}

void PhoneJobEngine::announceEnding(const PhoneJob& job) {
  if (job.state == PhoneJobState::ready) emitEvent(EngineJobReady{job.jobId, job.book.title});
  if (job.state == PhoneJobState::failed) {
    emitEvent(EngineJobFailed{job.jobId, job.book.title, job.error ? job.error->code : sync::WireJobErrorCode::engineFailed});
  }
}

void PhoneJobEngine::stateChanged(const std::shared_ptr<PhoneJob>& job, PhoneJobState previous) {
  if (isTerminal(job->state)) untrack(*job);
  if (job->state == PhoneJobState::ready && previous != PhoneJobState::ready) announceEnding(*job);
  if (job->state == PhoneJobState::failed) announceEnding(*job);
}

QCoro::Task<void> PhoneJobEngine::storeNew(std::shared_ptr<PhoneJob> job) {
  parts_.store->putJob(job);
  changed(job->jobId);
  auto writing = parts_.store->flush();
  co_await std::move(writing);
}

// ---- endings and the queue

void PhoneJobEngine::fail(const std::shared_ptr<PhoneJob>& job, sync::WireJobErrorCode code) {
  // A job whose redo began may still end well on its kept transcripts.
  if (fallBack(job, code)) return;
  edit(job, [this, code](PhoneJob& j) { j.moveTo(PhoneJobState::failed, now(), sync::JobError::of(code)); });
}

void PhoneJobEngine::becomeReady(const std::shared_ptr<PhoneJob>& job, const sync::ResultManifest& manifest) {
  if (isTerminal(job->state)) return;
  edit(job, [this, &manifest](PhoneJob& j) {
    j.resultSha256 = manifest.sha256();
    j.pct = 100;
    j.moveTo(PhoneJobState::ready, now());
  });
}

qint64 PhoneJobEngine::queuePositionOf(const PhoneJob& job) const {
  std::set<QString> books;
  for (const auto& other : parts_.store->jobs()) {
    if (other->jobId == job.jobId) break;
    if (other->state != PhoneJobState::queued || !other->desktopBookId) continue;
    if (job.desktopBookId && *other->desktopBookId == *job.desktopBookId) continue;
    books.insert(*other->desktopBookId);
  }
  qint64 position = qint64(books.size()) + 1;
  if (parts_.queue.currentJobs) {
    for (const auto& [bookId, state] : parts_.queue.currentJobs()) {
      if (books.count(bookId) || (job.desktopBookId && bookId == *job.desktopBookId)) continue;
      if (state.running || state.waitingForModel) {
        ++position;
        break;
      }
    }
  }
  return position;
}

// ---- long polls

QCoro::Task<bool> PhoneJobEngine::waitForChange(QString jobId, std::chrono::milliseconds limit) {
  auto& waiter = pollWaiters_[jobId];
  const auto changedGate = waiter.gate();
  async::Promise<std::monostate> timedOut;
  auto timer = parts_.clock->createTimer();
  timer->start(limit, [timedOut] { timedOut.complete({}); });
  const auto timeGate = timedOut.gate();
  auto waiting = async::waitForAny({changedGate.get(), timeGate.get()});
  co_await std::move(waiting);
  co_return changedGate->isOpen();
}

void PhoneJobEngine::endLongPolls() {
  longPollsEnded_ = true;
  auto waiters = std::move(pollWaiters_);
  pollWaiters_.clear();
  for (auto& [jobId, waiter] : waiters) waiter.complete({});
}

}  // namespace vn::phoneengine
