// Cancelling phone jobs, forgetting a phone, a deleted desktop book, and
// the retention that removes what is no longer needed: stale and orphaned
// uploads, jobs 30 days after they ended, transfers without a job and
// result folders of no job. Folders are removed without following links,
// and only folders named by wire ids are touched.
#include "desktop/data/phone/jobs/phone_job_retention.h"

#include "desktop/data/phone/jobs/phone_job_core.h"
#include "desktop/data/phone/jobs/phone_job_creation.h"
#include "desktop/data/phone/jobs/phone_job_redo.h"
#include "desktop/data/phone/jobs/phone_job_running.h"
#include "desktop/data/phone/jobs/phone_job_store.h"
#include "desktop/data/phone/jobs/result_snapshots.h"
#include "desktop/data/phone/jobs/transfer_receiver.h"
#include "desktop/data/phone/jobs/uploaded_book_importer.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/storage/folder_removal.h"
#include "shared/core/sync/wire_patterns.h"
#include "shared/core/util/clock/clock.h"
#include "shared/features/library_import/folder_grants.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vn::phoneengine {

PhoneJobRetention::PhoneJobRetention(PhoneJobCore& core, PhoneJobRunning& running, PhoneJobRedo& redo,
                                     PhoneJobCreation& creation)
    : core_(core), running_(running), redo_(redo), creation_(creation), timer_(core.parts.clock->createTimer()) {}

PhoneJobRetention::~PhoneJobRetention() = default;

void PhoneJobRetention::schedule() {
  if (core_.disposed) return;
  timer_->start(std::chrono::milliseconds(kEveryMs), [this] {
    // Not awaited: the pass finishes on its own; the next is a day away.
    core_.detachTask(dailyRun());
    schedule();
  });
}

void PhoneJobRetention::stop() { timer_->stop(); }

// ---- cancel and forget

bool PhoneJobRetention::cancelJob(const std::shared_ptr<PhoneJob>& job) {
  const bool live = job->state == PhoneJobState::queued || job->state == PhoneJobState::processing;
  core_.edit(job, [this](PhoneJob& j) { j.moveTo(PhoneJobState::cancelled, core_.now()); });
  if (job->state != PhoneJobState::cancelled) return false;
  core_.detachTask([](PhoneJobRetention* self, async::Liveness::Run run, QString jobId) -> QCoro::Task<void> {
    try {
      auto cancelling = self->core_.parts.receiver->cancelForJob(jobId);
      co_await std::move(cancelling);
    } catch (...) {
      if (!run.ended()) self->core_.report(QStringLiteral("phone.jobs.cancelTransfers"), std::current_exception());
    }
  }(this, core_.liveness.run(), job->jobId));
  if (live && job->startedByEngine) running_.cancelOwnTranscription(job);
  return true;
}

QCoro::Task<void> PhoneJobRetention::cancel(QString phoneId, QString jobId) {
  const auto job = core_.parts.store->job(jobId);
  if (!job || job->phoneId != phoneId) co_return;
  if (job->state == PhoneJobState::failed || job->state == PhoneJobState::cancelled ||
      job->state == PhoneJobState::expired) {
    co_return;
  }
  cancelJob(job);
  auto writing = core_.parts.store->flush();
  co_await std::move(writing);
}

QCoro::Task<void> PhoneJobRetention::cancelJob(QString jobId) {
  const auto job = core_.parts.store->job(jobId);
  if (!job) co_return;
  auto cancelling = cancel(job->phoneId, jobId);
  co_await std::move(cancelling);
}

QCoro::Task<void> PhoneJobRetention::forgetPhone(QString phoneId) {
  const auto run = core_.liveness.run();
  // A job being created for the phone right now is cancelled too.
  auto creating = creation_.waitForCreates(phoneId);
  co_await std::move(creating);
  if (run.ended()) co_return;
  for (const auto& job : core_.parts.store->jobsForPhone(phoneId)) {
    if (job->state != PhoneJobState::failed && job->state != PhoneJobState::cancelled &&
        job->state != PhoneJobState::expired) {
      cancelJob(job);
    }
  }
  auto writing = core_.parts.store->flush();
  co_await std::move(writing);
}

namespace {

bool notEnded(const PhoneJob& job) {
  return job.state != PhoneJobState::failed && job.state != PhoneJobState::cancelled &&
         job.state != PhoneJobState::expired;
}

}  // namespace

QSet<QString> PhoneJobRetention::insertedBookIds() const {
  QSet<QString> ids;
  for (const auto& job : core_.parts.store->jobs()) {
    if (notEnded(*job) && job->desktopBookId && job->bookInsertedAtMs && !job->pendingInsert) {
      ids.insert(*job->desktopBookId);
    }
  }
  return ids;
}

std::vector<QString> PhoneJobRetention::phonesWithLiveJobs() const {
  std::vector<QString> phones;
  for (const auto& job : core_.parts.store->jobs()) {
    if (!notEnded(*job)) continue;
    if (std::find(phones.begin(), phones.end(), job->phoneId) == phones.end()) phones.push_back(job->phoneId);
  }
  return phones;
}

// ---- a deleted book

bool PhoneJobRetention::deleteBookFolder(const QString& bookId) {
  if (!core_.parts.importer || !sync::isValidWireId(bookId)) return true;
  try {
    const QString folder = core_.parts.importer->bookFolderOf(bookId);
    if (!QFileInfo(folder).exists() && !QFileInfo(folder).isSymLink()) return true;
    if (!storage::removeFolderTree(folder)) throw std::runtime_error("The book folder could not be removed");
    return true;
  } catch (...) {
    core_.report(QStringLiteral("phone.jobs.bookFolder"), std::current_exception());
    return false;
  }
}

QCoro::Task<bool> PhoneJobRetention::removeUploadedFolder(QString bookId) {
  if (!core_.parts.importer) co_return true;
  QString folder;
  try {
    folder = core_.parts.importer->bookFolderOf(bookId);
  } catch (...) {
    core_.report(QStringLiteral("phone.jobs.bookFolder"), std::current_exception());
    co_return true;
  }
  // Paths are compared by the rules of the folder's own platform.
  const auto rules = libraryimport::pathRulesOf(folder);
  const QString inside = libraryimport::grantKey(folder, rules) + u'/';
  std::vector<QString> held;
  for (const auto& transfer : core_.parts.store->transfers()) {
    if (transfer->storedPath && libraryimport::grantKey(*transfer->storedPath, rules).startsWith(inside)) {
      held.push_back(transfer->tid);
    }
  }
  bool fromPhone = core_.parts.store->uploadedBookIds().count(bookId) > 0 || !held.empty();
  for (const auto& job : core_.parts.store->jobsForBook(bookId)) fromPhone = fromPhone || core_.wasUploaded(*job);
  if (!fromPhone) co_return true;  // a book that never came from a phone keeps its folder
  if (!deleteBookFolder(bookId)) co_return false;
  for (const QString& tid : held) core_.parts.store->removeTransfer(tid);
  co_return true;
}

QCoro::Task<void> PhoneJobRetention::bookDeleted(QString bookId) {
  const auto run = core_.liveness.run();
  running_.forgetChapters(bookId);
  for (const auto& job : core_.parts.store->jobsForBook(bookId)) {
    if (!job->bookInsertedAtMs) continue;
    if (job->state == PhoneJobState::queued || job->state == PhoneJobState::processing ||
        job->state == PhoneJobState::ready) {
      core_.fail(job, sync::WireJobErrorCode::bookDeletedOnPc);
    }
  }
  bool handled = true;
  if (sync::isValidWireId(bookId) && core_.parts.dao) {
    auto finding = core_.parts.dao->findById(bookId);
    const auto book = co_await std::move(finding);
    if (run.ended()) co_return;
    if (!book) {
      auto removing = removeUploadedFolder(bookId);
      handled = co_await std::move(removing);
      if (run.ended()) co_return;
    }
  }
  for (const auto& job : core_.parts.store->jobsForBook(bookId)) {
    for (const auto& transfer : core_.parts.store->transfersForJob(job->jobId)) {
      if (transfer->state == sync::WireTransferState::committed && !core_.parts.store->isHeld(*transfer)) {
        core_.parts.store->removeTransfer(transfer->tid);
      }
    }
  }
  core_.parts.store->removeAliasesFor(bookId);
  core_.parts.store->removeCachedFor(bookId);
  redo_.scheduleReconcile(bookId);
  bool left = false;
  if (handled) {
    left = core_.parts.store->uploadedBookIds().erase(bookId) > 0;
  } else {
    core_.parts.store->uploadedBookIds().insert(bookId);  // the next prune tries again
  }
  auto writing = core_.parts.store->flush();
  co_await std::move(writing);
  if (!run.ended() && left) core_.scheduleViews();
}

QCoro::Task<void> PhoneJobRetention::pruneUploaded() {
  const auto run = core_.liveness.run();
  const std::set<QString> ids = core_.parts.store->uploadedBookIds();
  for (const QString& bookId : ids) {
    if (core_.disposed || !core_.parts.dao) co_return;
    try {
      auto finding = core_.parts.dao->findById(bookId);
      const auto book = co_await std::move(finding);
      if (run.ended()) co_return;
      if (!book && !core_.disposed) {
        auto deleting = bookDeleted(bookId);
        co_await std::move(deleting);
        if (run.ended()) co_return;
      }
    } catch (...) {
      if (run.ended()) co_return;
      core_.report(QStringLiteral("phone.jobs.pruneUploaded"), std::current_exception());
    }
  }
}

// ---- retention

void PhoneJobRetention::deleteTransferFiles(const PhoneTransfer& transfer, bool withStored) {
  QStringList files;
  try {
    files << core_.parts.store->partFile(transfer.tid) << core_.parts.store->journalFile(transfer.tid)
          << core_.parts.store->committedFile(transfer.tid);
  } catch (...) {
    core_.report(QStringLiteral("phone.jobs.retention"), std::current_exception());
  }
  if (withStored && transfer.storedPath) files << *transfer.storedPath;
  for (const QString& file : files) {
    if (QFileInfo(file).exists() && !QFile::remove(file)) {
      core_.report(QStringLiteral("phone.jobs.retention"),
             std::make_exception_ptr(std::runtime_error("A transfer file could not be removed")));
    }
  }
}

QCoro::Task<void> PhoneJobRetention::dropJob(std::shared_ptr<PhoneJob> job) {
  const auto run = core_.liveness.run();
  bool present = job->bookInsertedAtMs.has_value();
  if (!present && job->desktopBookId && sync::isValidWireId(*job->desktopBookId) && core_.parts.dao) {
    auto finding = core_.parts.dao->findByIdIncludingDeleted(*job->desktopBookId);
    present = (co_await std::move(finding)).has_value();
    if (run.ended()) co_return;
  }
  for (const auto& transfer : core_.parts.store->transfersForJob(job->jobId)) {
    if (present && transfer->state == sync::WireTransferState::committed && core_.parts.store->isHeld(*transfer)) continue;
    deleteTransferFiles(*transfer, !present);
    core_.parts.store->removeTransfer(transfer->tid);
  }
  if (!present && job->desktopBookId && sync::isValidWireId(*job->desktopBookId)) deleteBookFolder(*job->desktopBookId);
  if (core_.parts.snapshots) {
    auto dropping = core_.parts.snapshots->drop(job->jobId);
    co_await std::move(dropping);
    if (run.ended()) co_return;
  }
  running_.untrack(*job);
  core_.parts.store->removeJob(job->jobId);
}

QCoro::Task<void> PhoneJobRetention::retention() {
  const auto run = core_.liveness.run();
  // Stale uploads expire.
  try {
    auto sweeping = core_.parts.receiver->sweep();
    const TransferSweep swept = co_await std::move(sweeping);
    if (run.ended()) co_return;
    for (const QString& jobId : swept.expiredJobIds) {
      if (creation_.isCreating(jobId)) continue;
      const auto job = core_.parts.store->job(jobId);
      if (job && job->state == PhoneJobState::waitingUpload) {
        core_.edit(job, [this](PhoneJob& j) { j.moveTo(PhoneJobState::expired, core_.now()); });
      }
    }
  } catch (...) {
    if (run.ended()) co_return;
    core_.report(QStringLiteral("phone.jobs.sweep"), std::current_exception());
  }
  // Uploads of ended jobs stop.
  std::set<QString> orphaned;
  for (const auto& transfer : core_.parts.store->transfers()) {
    if (transfer->state != sync::WireTransferState::open) continue;
    const auto job = core_.parts.store->job(transfer->jobId);
    if (job && (job->state == PhoneJobState::failed || job->state == PhoneJobState::cancelled ||
                job->state == PhoneJobState::expired)) {
      orphaned.insert(job->jobId);
    }
  }
  for (const QString& jobId : orphaned) {
    try {
      auto cancelling = core_.parts.receiver->cancelForJob(jobId);
      co_await std::move(cancelling);
    } catch (...) {
      if (run.ended()) co_return;
      core_.report(QStringLiteral("phone.jobs.cancelTransfers"), std::current_exception());
    }
    if (run.ended()) co_return;
  }
  // Jobs 30 days after they ended.
  for (const auto& job : core_.parts.store->jobsPastRetention(core_.now())) {
    try {
      auto dropping = dropJob(job);
      co_await std::move(dropping);
    } catch (...) {
      if (run.ended()) co_return;
      core_.report(QStringLiteral("phone.jobs.retention"), std::current_exception());
    }
    if (run.ended()) co_return;
  }
  // Transfers without a job.
  for (const auto& transfer : core_.parts.store->transfers()) {
    if (core_.parts.store->job(transfer->jobId) || creation_.isCreating(transfer->jobId)) continue;
    if (transfer->state == sync::WireTransferState::committed && core_.parts.store->isHeld(*transfer)) continue;
    deleteTransferFiles(*transfer, false);
    core_.parts.store->removeTransfer(transfer->tid);
  }
  // Result folders of no job; a link is removed as a link.
  try {
    const QDir results(core_.parts.store->resultsDir());
    if (results.exists()) {
      const auto entries =
          results.entryInfoList(QDir::Dirs | QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
      for (const QFileInfo& entry : entries) {
        if (!entry.isDir() && !entry.isSymLink()) continue;
        // Only folders a job could have made are ours to remove.
        if (!sync::isValidWireId(entry.fileName()) || core_.parts.store->job(entry.fileName())) continue;
        if (!storage::removeFolderTree(entry.filePath())) throw std::runtime_error("A result folder could not be removed");
      }
    }
  } catch (...) {
    core_.report(QStringLiteral("phone.jobs.retention"), std::current_exception());
  }
  auto writing = core_.parts.store->flush();
  co_await std::move(writing);
}

QCoro::Task<void> PhoneJobRetention::dailyRun() {
  const auto run = core_.liveness.run();
  try {
    auto passing = retention();
    co_await std::move(passing);
  } catch (...) {
    if (run.ended()) co_return;
    core_.report(QStringLiteral("phone.jobs.retention"), std::current_exception());
  }
  if (run.ended() || core_.disposed) co_return;
  auto pruning = pruneUploaded();
  co_await std::move(pruning);
}

}  // namespace vn::phoneengine
