// The real set's operations for the start-up recovery.
#include "desktop/app/runtime/boot_recovery_services.h"

#include "desktop/data/phone/link/phone_link_provider.h"
#include "desktop/services/book/manage/db_chapter_editor.h"
#include "desktop/services/bundle/bundle_busy_gate.h"
#include "desktop/services/bundle/bundle_journal.h"
#include "desktop/services/bundle/desktop_bundle_importer.h"
#include "desktop/services/bundle/desktop_bundle_recovery.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/prefs/shared_prefs_provider.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/app_paths_provider.h"
#include "shared/core/storage/book_lifecycle_lock_provider.h"
#include "shared/core/transcripts/transcript_progress.h"
#include "shared/core/whisper/engine/desktop_engine.h"
#include "shared/core/whisper/engine/speed_test_store.h"
#include "shared/core/whisper/lock/transcription_lock.h"
#include "shared/core/whisper/repair/transcript_file_repair.h"
#include "shared/features/library/book_deletion_providers.h"
#include "shared/features/library_import/import_service.h"
#include "shared/features/transcription/transcribe_jobs_controller.h"
#include "shared/features/transcription/transcribe_jobs_providers.h"

#include <QDateTime>

namespace vn::runtime {

using services::Ref;
using services::Registry;
using transcription::transcribeJobsControllerProvider;
using transcription::TranscribeJobsController;

namespace {

// The boot recovery's hold on the transcription lock file.
class HeldLockFile : public HeldTranscriptionLock {
 public:
  // Takes over the only pointer to the lock. The caller has already checked it, so lock_ is not
  // null and release() can use it directly.
  explicit HeldLockFile(std::unique_ptr<whisperlock::TranscriptionLock> lock) : lock_(std::move(lock)) {}
  // Hands on the lock's own task instead of awaiting it here, so keep this object until that task
  // has ended: lock_ owns the lock being released.
  QCoro::Task<void> release() override { return lock_->release(); }

 private:
  std::unique_ptr<whisperlock::TranscriptionLock> lock_;
};

QCoro::Task<std::shared_ptr<HeldTranscriptionLock>> tryTranscriptionLock(QString documentsRoot) {
  QCoro::Task<std::unique_ptr<whisperlock::TranscriptionLock>> acquiring =
      whisperlock::TranscriptionLock::tryAcquire(std::move(documentsRoot));
  std::unique_ptr<whisperlock::TranscriptionLock> lock = co_await std::move(acquiring);
  // A null result means the lock was not obtained. The caller must test for it before calling
  // release().
  if (!lock) co_return std::shared_ptr<HeldTranscriptionLock>();
  co_return std::make_shared<HeldLockFile>(std::move(lock));
}

// The arguments are copied into the coroutine, but registry is a bare pointer and must outlive the
// opening. If the store fails to open, the exception leaves before the engine is changed.
QCoro::Task<void> openSpeedTestStore(Registry* registry, QString markerFile) {
  const std::shared_ptr<whisper::DesktopEngine> engine = registry->read(whisper::desktopEngineProvider);
  QCoro::Task<std::shared_ptr<whisper::SpeedTestStore>> opening =
      whisper::SpeedTestStore::open(registry->read(prefs::sharedPrefsProvider), markerFile);
  std::shared_ptr<whisper::SpeedTestStore> store = co_await std::move(opening);
  // The store is attached before the choice is forgotten, so the engine already has it when it
  // next has to choose.
  engine->attachSpeedTestStore(std::move(store));
  engine->forgetChoice();
}

// The books the queue will take up again: the saved pending and paused
// lists (the queue restores them only later in the recovery), and the jobs
// of a queue that already runs that are not done.
std::set<QString> booksWithUnfinishedJobs(Registry* registry) {
  const auto store = registry->read(prefs::sharedPrefsProvider);
  // A set, because one book can stand in several sources. With A and B pending, B paused, and a
  // running queue where A is done and C is not, the result is A, B and C: a finished job does not
  // take out a book that a saved list still names.
  std::set<QString> books;
  for (const QString& id : TranscribeJobsController::readPendingBooks(store.get())) books.insert(id);
  for (const QString& id : TranscribeJobsController::readPausedBooks(store.get())) books.insert(id);
  // Reading the provider would create the queue, so a queue that does not exist yet is left alone
  // and the saved lists alone decide.
  if (registry->exists(transcribeJobsControllerProvider)) {
    // Kept in a local so that the state outlives the loop over its jobs.
    const transcription::TranscribeJobsState state = registry->read(transcribeJobsControllerProvider);
    for (const transcription::JobState& job : state.jobs()) {
      if (!job.done) books.insert(job.bookId);
    }
  }
  return books;
}

// Gives the ids in the order the query returns the books, and an empty list when no book is
// deleted.
QCoro::Task<std::vector<QString>> deletedBookIds(Registry* registry) {
  std::shared_ptr<db::BookDao> dao = registry->read(db::bookDaoProvider);
  QCoro::Task<std::vector<db::Book>> finding = dao->findDeletedBooks();
  const std::vector<db::Book> books = co_await std::move(finding);
  std::vector<QString> ids;
  for (const db::Book& book : books) ids.push_back(book.id);
  co_return ids;
}

// Awaits here instead of returning the inner task, because that task works on *dao and this
// coroutine's local pointer keeps the object alive until it ends. The number it yields is passed
// on unchanged.
QCoro::Task<int> reconcileFlags(Registry* registry) {
  std::shared_ptr<db::BookDao> dao = registry->read(db::bookDaoProvider);
  QCoro::Task<int> reconciling = transcripts::reconcileTranscriptFlags(
      *dao, transcripts::TranscriptSidecars::standard(registry->read(storage::appPathsProvider)));
  co_return co_await std::move(reconciling);
}

// The local pointer holds the deletion service until the cleanup has ended; a failure in it
// reaches whoever awaits this task.
QCoro::Task<void> finishInterruptedDeletions(Registry* registry) {
  std::shared_ptr<library::BookDeletionService> deletion = registry->read(library::bookDeletionServiceProvider);
  QCoro::Task<void> cleaning = deletion->cleanupPendingTombstones();
  co_await std::move(cleaning);
}

// Holds the import service across the wait in the same way as finishInterruptedDeletions.
QCoro::Task<void> resumeInterruptedImports(Registry* registry) {
  std::shared_ptr<libraryimport::ImportService> imports = registry->read(libraryimport::importServiceProvider);
  QCoro::Task<void> resuming = imports->resumePendingManagedImports();
  co_await std::move(resuming);
}

// Goes through the notifier, since restoring is an operation of the controller and not part of the
// state that booksWithUnfinishedJobs reads.
QCoro::Task<void> restoreQueue(Registry* registry) {
  auto jobs = registry->notifier(transcribeJobsControllerProvider);
  co_await jobs->restoreAtBoot();
}

// The pass over the bundle-import folder; committing journals are finished
// by the importer.
QCoro::Task<void> recoverBundleImports(Registry* registry) {
  bundle::DesktopBundleRecoveryServices services;
  services.dao = registry->read(db::bookDaoProvider);
  services.gate = registry->read(bundle::bundleBusyGateProvider);
  // The lambda shares ownership of the paths and works out the folder at each call, so it stays
  // usable however long the recovery keeps it.
  services.importRoot = [paths = registry->read(storage::appPathsProvider)] { return bundle::desktopBundleImportRoot(*paths); };
  services.booksFolder = [paths = registry->read(storage::appPathsProvider)] { return paths->books(); };
  services.locks = registry->read(storage::bookLifecycleLockProvider);
  services.nowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
  // Without an importer both commitFromJournal and tellUser stay unset. With one, each lambda
  // holds a share of it, so it lives as long as the recovery may call it.
  if (std::shared_ptr<bundle::DesktopBundleImporter> importer = registry->read(bundle::desktopBundleImportProvider)) {
    services.commitFromJournal = [importer](bundle::DesktopBundleJournal journal) {
      return importer->commitFromJournal(std::move(journal));
    };
    services.tellUser = [importer](const bundle::DesktopImportOutcome& outcome) { importer->tell(outcome); };
  }
  // The recovery object lives in this coroutine, so run() has to be awaited here; returning its
  // task would destroy the object while it is still running.
  bundle::DesktopBundleRecovery recovery(std::move(services));
  QCoro::Task<void> running = recovery.run();
  co_await std::move(running);
}

}  // namespace

// Only binds the operations; none of them runs here. The engine, the paths and the lifecycle lock
// are read now and shared by the lambdas, while the rest is read through the registry when an
// operation is called. The registry is held as a bare pointer and must outlive the returned
// object.
std::shared_ptr<BootRecoveryServices> realBootRecoveryServices(Ref& ref) {
  Registry* registry = &ref.registry();
  auto s = std::make_shared<BootRecoveryServices>();
  const std::shared_ptr<whisper::DesktopEngine> engine = ref.read(whisper::desktopEngineProvider);
  s->cardMayBeUsed = [engine] { return engine->cardMayBeUsed(); };
  s->detectGpu = [engine] { engine->detectGpu(); };
  // Asks the engine at each call instead of remembering an answer, because openSpeedTestStore can
  // attach a store later.
  s->hasSpeedTestStore = [engine] { return engine->speedTestStore() != nullptr; };
  s->openSpeedTestStore = [registry](QString markerFile) { return openSpeedTestStore(registry, std::move(markerFile)); };
  // Has to be called while the saved lists still stand, so before forgetPersistedPending if that
  // is going to run.
  s->booksWithUnfinishedJobs = [registry] { return booksWithUnfinishedJobs(registry); };
  s->deletedBookIds = [registry] { return deletedBookIds(registry); };
  const std::shared_ptr<storage::AppPaths> paths = ref.read(storage::appPathsProvider);
  s->tryAcquireTranscriptionLock = [paths] { return tryTranscriptionLock(paths->appDocumentsRoot()); };
  // The order changes on the way: this operation takes the deleted books first, the repair takes
  // the unfinished ones first. Both are sets of QString, so a mix-up would compile without a word.
  s->repairTranscriptFiles = [paths, locks = ref.read(storage::bookLifecycleLockProvider)](
                                  std::set<QString> deleted, std::set<QString> unfinished) {
    return whisperrepair::repairTranscriptFiles(paths, std::move(unfinished), std::move(deleted), locks);
  };
  // This lambda is a coroutine itself, and its capture lives in the lambda object, not in the
  // coroutine. The registry is used only before the first wait. The awaited number is dropped
  // because the operation returns nothing.
  s->finishChapterEdits = [registry]() -> QCoro::Task<void> {
    QCoro::Task<int> finishing = bookmanage::finishInterruptedChapterEdits(
        registry->read(db::bookDaoProvider), bookmanage::ChapterSidecars::standard(registry->read(storage::appPathsProvider)));
    co_await std::move(finishing);
  };
  s->reconcileTranscriptFlags = [registry] { return reconcileFlags(registry); };
  s->cleanupPendingTombstones = [registry] { return finishInterruptedDeletions(registry); };
  s->resumePendingManagedImports = [registry] { return resumeInterruptedImports(registry); };
  // Works on the stored preferences through a static function, so forgetting the list does not
  // read the queue's provider.
  s->forgetPersistedPending = [registry] {
    return TranscribeJobsController::forgetPersistedPending(registry->read(prefs::sharedPrefsProvider));
  };
  s->restoreAtBoot = [registry] { return restoreQueue(registry); };
  s->recoverPhoneJobs = [registry] { return registry->read(phonelink::phoneLinkProvider)->recoverPhoneJobs(); };
  s->recoverBundleImports = [registry] { return recoverBundleImports(registry); };
  return s;
}

}  // namespace vn::runtime
