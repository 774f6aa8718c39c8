// Cancelling phone jobs, forgetting a phone, a deleted desktop book, and
// the retention that removes what is no longer needed: stale and orphaned
// uploads, jobs 30 days after they ended, transfers without a job and
// result folders of no job. Folders are removed without following links,
// and only folders named by wire ids are touched.
#include "desktop/data/phone/jobs/phone_job_engine.h"

#include "desktop/data/phone/jobs/phone_job_store.h"
#include "desktop/data/phone/jobs/result_snapshots.h"
#include "desktop/data/phone/jobs/transfer_receiver.h"
#include "desktop/data/phone/jobs/uploaded_book_importer.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/storage/folder_removal.h"
#include "shared/core/sync/wire_patterns.h"
#include "shared/features/library_import/folder_grants.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vn::phoneengine {

// ---- cancel and forget

bool PhoneJobEngine::cancelJob(const std::shared_ptr<PhoneJob>& job) {
  const bool live = job->state == PhoneJobState::queued || job->state == PhoneJobState::processing;
  edit(job, [this](PhoneJob& j) { j.moveTo(PhoneJobState::cancelled, now()); });
  if (job->state != PhoneJobState::cancelled) return false;
  detachTask([](PhoneJobEngine* self, async::Liveness::Run run, QString jobId) -> QCoro::Task<void> {
    try {
      auto cancelling = self->parts_.receiver->cancelForJob(jobId);
      co_await std::move(cancelling);
    } catch (...) {
      if (!run.ended()) self->report(QStringLiteral("phone.jobs.cancelTransfers"), std::current_exception());
    }
  }(this, liveness_.run(), job->jobId));
  if (live && job->startedByEngine) cancelOwnTranscription(job);
  return true;
}

QCoro::Task<void> PhoneJobEngine::cancel(QString phoneId, QString jobId) {
  const auto job = parts_.store->job(jobId);
  if (!job || job->phoneId != phoneId) co_return;
  if (job->state == PhoneJobState::failed || job->state == PhoneJobState::cancelled ||
      job->state == PhoneJobState::expired) {
    co_return;
  }
  cancelJob(job);
  auto writing = parts_.store->flush();
  co_await std::move(writing);
}

QCoro::Task<void> PhoneJobEngine::cancelJob(QString jobId) {
  const auto job = parts_.store->job(jobId);
  if (!job) co_return;
  auto cancelling = cancel(job->phoneId, jobId);
  co_await std::move(cancelling);
}

std::shared_ptr<void> PhoneJobEngine::relay(Relay relay) {
  auto connections = std::make_shared<std::vector<QMetaObject::Connection>>();
  if (relay.views) {
    auto views = relay.views;
    connections->push_back(connect(this, &PhoneJobEngine::viewsChanged, this, [this, views](const std::vector<PhoneJobView>& list) {
      QSet<QString> uploaded;
      for (const QString& id : parts_.store->uploadedBookIds()) uploaded.insert(id);
      views(list, uploaded);
    }));
    QSet<QString> uploaded;
    for (const QString& id : parts_.store->uploadedBookIds()) uploaded.insert(id);
    views(currentViews(), uploaded);
  }
  if (relay.ended) {
    auto ended = relay.ended;
    connections->push_back(connect(this, &PhoneJobEngine::jobEvent, this, [ended](const PhoneJobEvent& event) {
      if (const auto* failed = std::get_if<EngineJobFailed>(&event)) {
        ended(failed->title, false, failed->code);
      } else {
        ended(std::get<EngineJobReady>(event).title, true, std::nullopt);
      }
    }));
  }
  return std::shared_ptr<void>(nullptr, [connections](void*) {
    for (const auto& connection : *connections) QObject::disconnect(connection);
  });
}

QCoro::Task<void> PhoneJobEngine::forgetPhone(QString phoneId) {
  const auto run = liveness_.run();
  // A job being created for the phone right now is cancelled too.
  while (createChains_.has(phoneId)) {
    auto turn = createChains_.take(phoneId);
    auto waiting = turn->wait();
    co_await std::move(waiting);
    if (run.ended()) co_return;
  }
  for (const auto& job : parts_.store->jobsForPhone(phoneId)) {
    if (job->state != PhoneJobState::failed && job->state != PhoneJobState::cancelled &&
        job->state != PhoneJobState::expired) {
      cancelJob(job);
    }
  }
  auto writing = parts_.store->flush();
  co_await std::move(writing);
}

namespace {

bool notEnded(const PhoneJob& job) {
  return job.state != PhoneJobState::failed && job.state != PhoneJobState::cancelled &&
         job.state != PhoneJobState::expired;
}

}  // namespace

QSet<QString> PhoneJobEngine::insertedBookIds() const {
  QSet<QString> ids;
  for (const auto& job : parts_.store->jobs()) {
    if (notEnded(*job) && job->desktopBookId && job->bookInsertedAtMs && !job->pendingInsert) {
      ids.insert(*job->desktopBookId);
    }
  }
  return ids;
}

std::vector<QString> PhoneJobEngine::phonesWithLiveJobs() const {
  std::vector<QString> phones;
  for (const auto& job : parts_.store->jobs()) {
    if (!notEnded(*job)) continue;
    if (std::find(phones.begin(), phones.end(), job->phoneId) == phones.end()) phones.push_back(job->phoneId);
  }
  return phones;
}

// ---- a deleted book

bool PhoneJobEngine::wasUploaded(const PhoneJob& job) const {
  return !job.dedupedFrom.empty() || !parts_.store->transfersForJob(job.jobId).empty();
}

bool PhoneJobEngine::deleteBookFolder(const QString& bookId) {
  if (!parts_.importer || !sync::isValidWireId(bookId)) return true;
  try {
    const QString folder = parts_.importer->bookFolderOf(bookId);
    if (!QFileInfo(folder).exists() && !QFileInfo(folder).isSymLink()) return true;
    if (!storage::removeFolderTree(folder)) throw std::runtime_error("The book folder could not be removed");
    return true;
  } catch (...) {
    report(QStringLiteral("phone.jobs.bookFolder"), std::current_exception());
    return false;
  }
}

QCoro::Task<bool> PhoneJobEngine::removeUploadedFolder(QString bookId) {
  if (!parts_.importer) co_return true;
  QString folder;
  try {
    folder = parts_.importer->bookFolderOf(bookId);
  } catch (...) {
    report(QStringLiteral("phone.jobs.bookFolder"), std::current_exception());
    co_return true;
  }
  // Paths are compared by the rules of the folder's own platform.
  const auto rules = libraryimport::pathRulesOf(folder);
  const QString inside = libraryimport::grantKey(folder, rules) + u'/';
  std::vector<QString> held;
  for (const auto& transfer : parts_.store->transfers()) {
    if (transfer->storedPath && libraryimport::grantKey(*transfer->storedPath, rules).startsWith(inside)) {
      held.push_back(transfer->tid);
    }
  }
  bool fromPhone = parts_.store->uploadedBookIds().count(bookId) > 0 || !held.empty();
  for (const auto& job : parts_.store->jobsForBook(bookId)) fromPhone = fromPhone || wasUploaded(*job);
  if (!fromPhone) co_return true;  // a book that never came from a phone keeps its folder
  if (!deleteBookFolder(bookId)) co_return false;
  for (const QString& tid : held) parts_.store->removeTransfer(tid);
  co_return true;
}

QCoro::Task<void> PhoneJobEngine::bookDeleted(QString bookId) {
  const auto run = liveness_.run();
  chapterIdCache_.erase(bookId);
  for (const auto& job : parts_.store->jobsForBook(bookId)) {
    if (!job->bookInsertedAtMs) continue;
    if (job->state == PhoneJobState::queued || job->state == PhoneJobState::processing ||
        job->state == PhoneJobState::ready) {
      fail(job, sync::WireJobErrorCode::bookDeletedOnPc);
    }
  }
  bool handled = true;
  if (sync::isValidWireId(bookId) && parts_.dao) {
    auto finding = parts_.dao->findById(bookId);
    const auto book = co_await std::move(finding);
    if (run.ended()) co_return;
    if (!book) {
      auto removing = removeUploadedFolder(bookId);
      handled = co_await std::move(removing);
      if (run.ended()) co_return;
    }
  }
  for (const auto& job : parts_.store->jobsForBook(bookId)) {
    for (const auto& transfer : parts_.store->transfersForJob(job->jobId)) {
      if (transfer->state == sync::WireTransferState::committed && !parts_.store->isHeld(*transfer)) {
        parts_.store->removeTransfer(transfer->tid);
      }
    }
  }
  parts_.store->removeAliasesFor(bookId);
  parts_.store->removeCachedFor(bookId);
  scheduleReconcile(bookId);
  bool left = false;
  if (handled) {
    left = parts_.store->uploadedBookIds().erase(bookId) > 0;
  } else {
    parts_.store->uploadedBookIds().insert(bookId);  // the next prune tries again
  }
  auto writing = parts_.store->flush();
  co_await std::move(writing);
  if (!run.ended() && left) scheduleViews();
}

QCoro::Task<void> PhoneJobEngine::pruneUploaded() {
  const auto run = liveness_.run();
  const std::set<QString> ids = parts_.store->uploadedBookIds();
  for (const QString& bookId : ids) {
    if (disposed_ || !parts_.dao) co_return;
    try {
      auto finding = parts_.dao->findById(bookId);
      const auto book = co_await std::move(finding);
      if (run.ended()) co_return;
      if (!book && !disposed_) {
        auto deleting = bookDeleted(bookId);
        co_await std::move(deleting);
        if (run.ended()) co_return;
      }
    } catch (...) {
      if (run.ended()) co_return;
      report(QStringLiteral("phone.jobs.pruneUploaded"), std::current_exception());
    }
  }
}

// ---- retention

void PhoneJobEngine::deleteTransferFiles(const PhoneTransfer& transfer, bool withStored) {
  QStringList files;
  try {
    files << parts_.store->partFile(transfer.tid) << parts_.store->journalFile(transfer.tid)
          << parts_.store->committedFile(transfer.tid);
  } catch (...) {
    report(QStringLiteral("phone.jobs.retention"), std::current_exception());
  }
  if (withStored && transfer.storedPath) files << *transfer.storedPath;
  for (const QString& file : files) {
    if (QFileInfo(file).exists() && !QFile::remove(file)) {
      report(QStringLiteral("phone.jobs.retention"),
             std::make_exception_ptr(std::runtime_error("A transfer file could not be removed")));
    }
  }
}

QCoro::Task<void> PhoneJobEngine::dropJob(std::shared_ptr<PhoneJob> job) {
  const auto run = liveness_.run();
  bool present = job->bookInsertedAtMs.has_value();
  if (!present && job->desktopBookId && sync::isValidWireId(*job->desktopBookId) && parts_.dao) {
    auto finding = parts_.dao->findByIdIncludingDeleted(*job->desktopBookId);
    present = (co_await std::move(finding)).has_value();
    if (run.ended()) co_return;
  }
  for (const auto& transfer : parts_.store->transfersForJob(job->jobId)) {
    if (present && transfer->state == sync::WireTransferState::committed && parts_.store->isHeld(*transfer)) continue;
    deleteTransferFiles(*transfer, !present);
    parts_.store->removeTransfer(transfer->tid);
  }
  if (!present && job->desktopBookId && sync::isValidWireId(*job->desktopBookId)) deleteBookFolder(*job->desktopBookId);
  if (parts_.snapshots) {
    auto dropping = parts_.snapshots->drop(job->jobId);
    co_await std::move(dropping);
    if (run.ended()) co_return;
  }
  untrack(*job);
  parts_.store->removeJob(job->jobId);
}

QCoro::Task<void> PhoneJobEngine::retention() {
  const auto run = liveness_.run();
  // Stale uploads expire.
  try {
    auto sweeping = parts_.receiver->sweep();
    const TransferSweep swept = co_await std::move(sweeping);
    if (run.ended()) co_return;
    for (const QString& jobId : swept.expiredJobIds) {
      if (creating_.count(jobId)) continue;
      const auto job = parts_.store->job(jobId);
      if (job && job->state == PhoneJobState::waitingUpload) {
        edit(job, [this](PhoneJob& j) { j.moveTo(PhoneJobState::expired, now()); });
      }
    }
  } catch (...) {
    if (run.ended()) co_return;
    report(QStringLiteral("phone.jobs.sweep"), std::current_exception());
  }
  // Uploads of ended jobs stop.
  std::set<QString> orphaned;
  for (const auto& transfer : parts_.store->transfers()) {
    if (transfer->state != sync::WireTransferState::open) continue;
    const auto job = parts_.store->job(transfer->jobId);
    if (job && (job->state == PhoneJobState::failed || job->state == PhoneJobState::cancelled ||
                job->state == PhoneJobState::expired)) {
      orphaned.insert(job->jobId);
    }
  }
  for (const QString& jobId : orphaned) {
    try {
      auto cancelling = parts_.receiver->cancelForJob(jobId);
      co_await std::move(cancelling);
    } catch (...) {
      if (run.ended()) co_return;
      report(QStringLiteral("phone.jobs.cancelTransfers"), std::current_exception());
    }
    if (run.ended()) co_return;
  }
  // Jobs 30 days after they ended.
  for (const auto& job : parts_.store->jobsPastRetention(now())) {
    try {
      auto dropping = dropJob(job);
      co_await std::move(dropping);
    } catch (...) {
      if (run.ended()) co_return;
      report(QStringLiteral("phone.jobs.retention"), std::current_exception());
    }
    if (run.ended()) co_return;
  }
  // Transfers without a job.
  for (const auto& transfer : parts_.store->transfers()) {
    if (parts_.store->job(transfer->jobId) || creating_.count(transfer->jobId)) continue;
    if (transfer->state == sync::WireTransferState::committed && parts_.store->isHeld(*transfer)) continue;
    deleteTransferFiles(*transfer, false);
    parts_.store->removeTransfer(transfer->tid);
  }
  // Result folders of no job; a link is removed as a link.
  try {
    const QDir results(parts_.store->resultsDir());
    if (results.exists()) {
      const auto entries =
          results.entryInfoList(QDir::Dirs | QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
      for (const QFileInfo& entry : entries) {
        if (!entry.isDir() && !entry.isSymLink()) continue;
        // Only folders a job could have made are ours to remove.
        if (!sync::isValidWireId(entry.fileName()) || parts_.store->job(entry.fileName())) continue;
        if (!storage::removeFolderTree(entry.filePath())) throw std::runtime_error("A result folder could not be removed");
      }
    }
  } catch (...) {
    report(QStringLiteral("phone.jobs.retention"), std::current_exception());
  }
  auto writing = parts_.store->flush();
  co_await std::move(writing);
}

QCoro::Task<void> PhoneJobEngine::dailyRun() {
  const auto run = liveness_.run();
  try {
    auto passing = retention();
    co_await std::move(passing);
  } catch (...) {
    if (run.ended()) co_return;
    report(QStringLiteral("phone.jobs.retention"), std::current_exception());
  }
  if (run.ended() || disposed_) co_return;
  auto pruning = pruneUploaded();
  co_await std::move(pruning);
}

}  // namespace vn::phoneengine
