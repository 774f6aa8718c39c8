// Chapter redo: a phone job transcribes again the chapters a weaker model
// made. The desktop's own transcripts are copied aside (flushed) before they
// are wiped; a reconcile drops a copy once a valid new transcript exists and
// puts it back when the redo ended without one; a job that fails after its
// redo began falls back to the put-back transcripts.
#include "desktop/data/phone/jobs/phone_job_redo.h"

#include "desktop/data/phone/jobs/book_matcher.h"
#include "desktop/data/phone/jobs/chapters_to_redo.h"
#include "desktop/data/phone/jobs/phone_job_core.h"
#include "desktop/data/phone/jobs/phone_job_running.h"
#include "desktop/data/phone/jobs/phone_job_store.h"
#include "desktop/data/phone/jobs/redo_keeps.h"
#include "desktop/data/phone/jobs/result_snapshots.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/book_lifecycle_lock.h"
#include "shared/core/transcripts/transcript_progress.h"

#include <QFileInfo>

namespace vn::phoneengine {

PhoneJobRedo::PhoneJobRedo(PhoneJobCore& core, PhoneJobRunning& running)
    : core_(core),
      running_(running),
      keeps_(std::make_unique<RedoKeeps>(
          core.parts.store->redoDir(),
          [paths = core.parts.paths](const QString& bookId, int index) { return paths->chapterTranscript(bookId, index); },
          [paths = core.parts.paths](const QString& bookId, int index) { return paths->chapterTranscriptState(bookId, index); },
          [paths = core.parts.paths] { return paths->books(); })) {
  PhoneJobStepEvents& events = core.stepEvents;
  events.untracked.listen([this](const PhoneJob& job) {
    if (job.desktopBookId) scheduleReconcile(*job.desktopBookId);
  });
  events.judgingOpened.listen([this] {
    for (const QString& bookId : keptBooks()) scheduleReconcile(bookId);
  });
  events.queueChanged.listen([this](const PhoneQueueHooks::States& states) { reconcileIdle(states); });
  events.redoDue = [this](QString jobId) { return beginRedo(std::move(jobId)); };
  events.failing = [this](const std::shared_ptr<PhoneJob>& job, sync::WireJobErrorCode code) { return fallBack(job, code); };
}

PhoneJobRedo::~PhoneJobRedo() = default;

void PhoneJobRedo::load() { kept_ = keeps_->load(); }

std::vector<QString> PhoneJobRedo::keptBooks() const {
  std::vector<QString> books;
  for (const auto& [bookId, chapters] : kept_) books.push_back(bookId);
  return books;
}

void PhoneJobRedo::notifyTranscripts(const QString& bookId, const std::set<int>& chapters) {
  if (!core_.parts.queue.refreshTranscripts || chapters.empty()) return;
  try {
    core_.parts.queue.refreshTranscripts(bookId, chapters);
  } catch (...) {
    core_.report(QStringLiteral("phone.jobs.redo"), std::current_exception());
  }
}

QCoro::Task<std::set<int>> PhoneJobRedo::redoPlan(QString bookId) {
  const auto run = core_.liveness.run();
  try {
    if (!core_.parts.matcher) co_return std::set<int>{};
    auto reading = core_.parts.matcher->chapterTranscriptsOf(bookId);
    const auto facts = co_await std::move(reading);
    if (run.ended()) co_return std::set<int>{};
    const bool transcribed = std::any_of(facts.begin(), facts.end(), [](const ChapterTranscriptFacts& f) {
      return f.transcriptValid && f.coverageReady;
    });
    if (!transcribed) co_return std::set<int>{};
    QString model = QStringLiteral("large");
    if (core_.parts.modelName) {
      auto naming = core_.parts.modelName();
      model = co_await std::move(naming);
      if (run.ended()) co_return std::set<int>{};
    }
    const std::set<int> redo = chaptersToRedo(facts, model);
    if (redo.empty()) co_return redo;
    if (!core_.parts.queue.modelInstalled) co_return std::set<int>{};
    auto asking = core_.parts.queue.modelInstalled(model);
    const bool installed = co_await std::move(asking);
    co_return installed ? redo : std::set<int>{};  // no redo waits for a download
  } catch (...) {
    if (!run.ended()) core_.report(QStringLiteral("phone.jobs.redo"), std::current_exception());
  }
  co_return std::set<int>{};
}

QCoro::Task<void> PhoneJobRedo::beginRedo(QString jobId) {
  const auto run = core_.liveness.run();
  auto job = core_.parts.store->job(jobId);
  if (!job || !job->desktopBookId) co_return;
  const QString bookId = *job->desktopBookId;
  std::set<int> begun;
  try {
    auto planning = redoPlan(bookId);
    const std::set<int> plan = co_await std::move(planning);
    if (run.ended()) co_return;
    std::set<int> wanted;
    for (const qint64 index : job->redoChapters.value_or(std::vector<qint64>{})) {
      if (plan.count(int(index))) wanted.insert(int(index));
    }
    if (!wanted.empty()) {
      auto locked = core_.parts.locks->run<std::set<int>>(
          bookId, [this, run, jobId, bookId, wanted]() -> QCoro::Task<std::set<int>> {
            if (run.ended() || core_.disposed || !running_.tracked(jobId) || !core_.parts.dao) co_return std::set<int>{};
            auto finding = core_.parts.dao->findById(bookId);
            const auto book = co_await std::move(finding);
            if (run.ended() || !book) co_return std::set<int>{};
            // Every copy is on disk before anything of the desktop's is wiped.
            for (const int index : wanted) {
              auto keeping = keeps_->keep(bookId, index);
              co_await std::move(keeping);
              if (run.ended()) co_return std::set<int>{};
              kept_[bookId].insert(index);
            }
            auto unready = core_.parts.dao->setTranscriptReady(bookId, false);
            co_await std::move(unready);
            for (const int index : wanted) {
              auto wiping = keeps_->wipe(bookId, index);
              co_await std::move(wiping);
            }
            co_return wanted;
          });
      begun = co_await std::move(locked);
    }
  } catch (...) {
    if (run.ended()) co_return;
    core_.report(QStringLiteral("phone.jobs.redo"), std::current_exception());
    begun.clear();
  }
  if (run.ended()) co_return;
  if (!begun.empty()) {
    notifyTranscripts(bookId, begun);
    if (core_.parts.snapshots) {
      auto dropping = core_.parts.snapshots->drop(jobId);
      co_await std::move(dropping);
      if (run.ended()) co_return;
    }
  }
  job = core_.parts.store->job(jobId);
  if (job) {
    job->redoBegun = true;
    job->redoChapters = std::vector<qint64>(begun.begin(), begun.end());
    auto writing = core_.parts.store->flush();
    co_await std::move(writing);
    if (run.ended()) co_return;
  }
  if (begun.empty() || !running_.tracked(jobId)) scheduleReconcile(bookId);
}

void PhoneJobRedo::reconcileIdle(const PhoneQueueHooks::States& states) {
  std::set<QString> live;
  for (const auto& job : core_.parts.store->jobs()) {
    if ((job->state == PhoneJobState::queued || job->state == PhoneJobState::processing) && job->desktopBookId) {
      live.insert(*job->desktopBookId);
    }
  }
  for (const QString& bookId : keptBooks()) {
    if (live.count(bookId)) continue;
    const auto state = states.find(bookId);
    if (state == states.end() || !state->second.running) scheduleReconcile(bookId);
  }
}

void PhoneJobRedo::scheduleReconcile(const QString& bookId) {
  if (core_.disposed || !kept_.count(bookId)) return;
  if (reconciling_.count(bookId)) {
    reconcileAgain_.insert(bookId);
    return;
  }
  reconciling_.insert(bookId);
  core_.track(core_.keepSteps, [](PhoneJobRedo* self, async::Liveness::Run run, QString bookId) -> QCoro::Task<void> {
    try {
      do {
        self->reconcileAgain_.erase(bookId);
        auto once = self->reconcileOnce(bookId, false);
        co_await std::move(once);
        if (run.ended()) co_return;
      } while (self->reconcileAgain_.count(bookId) && !self->core_.disposed);
    } catch (...) {
      if (run.ended()) co_return;
      self->core_.report(QStringLiteral("phone.jobs.redo"), std::current_exception());
    }
    self->reconciling_.erase(bookId);
  }(this, core_.liveness.run(), bookId));
}

QCoro::Task<void> PhoneJobRedo::reconcileOnce(QString bookId, bool force) {
  const auto run = core_.liveness.run();
  if (core_.disposed || !kept_.count(bookId)) co_return;
  struct Outcome {
    std::set<int> putBack;
    bool emptied = false;
    std::optional<int> firstChapter;
  };
  auto locked = core_.parts.locks->run<Outcome>(bookId, [this, run, bookId, force]() -> QCoro::Task<Outcome> {
    Outcome outcome;
    if (!core_.parts.dao) co_return outcome;
    auto finding = core_.parts.dao->findById(bookId);
    const auto book = co_await std::move(finding);
    if (run.ended()) co_return outcome;
    if (!book) {
      kept_.erase(bookId);
      keeps_->dropBook(bookId);
      co_return outcome;
    }
    bool allowed = force;
    if (!force) {
      allowed = true;
      for (const auto& job : core_.parts.store->jobsForBook(bookId)) {
        if (job->state == PhoneJobState::queued || job->state == PhoneJobState::processing) allowed = false;
      }
    }
    if (allowed) {
      const auto state = running_.queueStateOf(bookId);
      allowed = !state || PhoneJobRunning::isTerminalState(*state) || state->stage == transcription::job_stage::kPaused;
    }
    auto readingChapters = core_.parts.matcher->pcChaptersOf(bookId);
    const auto chapters = co_await std::move(readingChapters);
    if (run.ended()) co_return outcome;
    auto readingFacts = core_.parts.matcher->chapterTranscriptsOf(bookId);
    const auto facts = co_await std::move(readingFacts);
    if (run.ended() || chapters.empty() || facts.empty()) co_return outcome;
    std::set<int> present;
    for (const auto& chapter : chapters) present.insert(chapter.chapterIndex);
    outcome.firstChapter = chapters.front().chapterIndex;
    const std::set<int> indexes = kept_[bookId];
    for (const int index : indexes) {
      try {
        const auto fact = std::find_if(facts.begin(), facts.end(), [index](const auto& f) { return f.chapterIndex == index; });
        if (fact == facts.end() && present.count(index)) continue;  // no facts yet: wait
        if (fact != facts.end() && !fact->transcriptValid) {
          if (!allowed) continue;
          auto restoring = keeps_->restore(bookId, index);
          co_await std::move(restoring);
          if (run.ended()) co_return outcome;
          kept_[bookId].erase(index);
          outcome.putBack.insert(index);
          continue;
        }
        // A valid new transcript exists, or the chapter is gone.
        keeps_->drop(bookId, index);
        kept_[bookId].erase(index);
      } catch (...) {
        if (run.ended()) co_return outcome;
        core_.report(QStringLiteral("phone.jobs.redo"), std::current_exception());
      }
    }
    if (kept_[bookId].empty()) {
      kept_.erase(bookId);
      keeps_->dropBook(bookId);
      outcome.emptied = true;
    }
    co_return outcome;
  });
  const Outcome outcome = co_await std::move(locked);
  if (run.ended() || (outcome.putBack.empty() && !outcome.emptied)) co_return;
  try {
    auto judging = core_.parts.matcher->transcriptOf(bookId);
    const auto state = co_await std::move(judging);
    if (run.ended()) co_return;
    if (state.state == u"complete" && outcome.firstChapter) {
      const QString file = core_.parts.paths->chapterTranscript(bookId, *outcome.firstChapter);
      auto marking = transcripts::markTranscriptComplete(*core_.parts.dao, bookId, QFileInfo(file).fileName());
      co_await std::move(marking);
    }
  } catch (...) {
    if (!run.ended()) core_.report(QStringLiteral("phone.jobs.redo"), std::current_exception());
  }
  if (!run.ended()) notifyTranscripts(bookId, outcome.putBack);
}

bool PhoneJobRedo::fallBack(const std::shared_ptr<PhoneJob>& job, sync::WireJobErrorCode code) {
  if (!job->desktopBookId || code == sync::WireJobErrorCode::bookDeletedOnPc || core_.disposed || !PhoneJobRunning::isTracked(*job)) return false;
  if (core_.fallingBack.count(job->jobId)) return true;
  if (!kept_.count(*job->desktopBookId)) return false;
  core_.fallingBack.insert(job->jobId);
  core_.track(core_.keepSteps, [](PhoneJobRedo* self, async::Liveness::Run run, QString jobId,
                       sync::WireJobErrorCode code) -> QCoro::Task<void> {
    const auto failNow = [self, jobId](sync::WireJobErrorCode why) {
      const auto job = self->running_.tracked(jobId);
      if (!job) return;
      self->core_.edit(job, [self, why](PhoneJob& j) { j.moveTo(PhoneJobState::failed, self->core_.now(), sync::JobError::of(why)); });
    };
    try {
      auto job = self->running_.tracked(jobId);
      if (job) {
        auto putting = self->reconcileOnce(*job->desktopBookId, true);
        co_await std::move(putting);
        if (run.ended()) co_return;
        job = self->running_.tracked(jobId);
      }
      if (job) {
        auto checking = self->running_.checkCoverage(job);
        const SnapshotOutcome outcome = co_await std::move(checking);
        if (run.ended()) co_return;
        job = self->running_.tracked(jobId);
        if (job) {
          self->core_.fallingBack.erase(jobId);
          if (outcome.manifest) {
            self->core_.becomeReady(job, *outcome.manifest);
          } else {
            failNow(outcome.verdict == CoverageVerdict::bookGone ? sync::WireJobErrorCode::bookDeletedOnPc : code);
          }
        }
      }
    } catch (...) {
      if (run.ended()) co_return;
      self->core_.report(QStringLiteral("phone.jobs.redo"), std::current_exception());
      self->core_.fallingBack.erase(jobId);
      failNow(code);
    }
    if (!run.ended()) self->core_.fallingBack.erase(jobId);
  }(this, core_.liveness.run(), job->jobId, code));
  return true;
}

}  // namespace vn::phoneengine
