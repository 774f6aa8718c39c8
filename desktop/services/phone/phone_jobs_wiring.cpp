// Building the phone job side.
#include "desktop/services/phone/phone_jobs_wiring.h"

#include "desktop/data/phone/jobs/book_matcher.h"
#include "desktop/data/phone/jobs/phone_job_covers.h"
#include "desktop/data/phone/jobs/phone_job_store.h"
#include "desktop/data/phone/jobs/result_snapshots.h"
#include "desktop/data/phone/jobs/transfer_receiver.h"
#include "desktop/data/phone/jobs/uploaded_book_importer.h"
#include "desktop/data/phone/jobs/phone_failure_log.h"
#include "desktop/data/phone/jobs/phone_paths.h"
#include "desktop/data/phone/jobs/pull_errors.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/storage/app_paths.h"

namespace vn::phone {

namespace {

template <class Failure>
std::function<void(const QString&, const Failure&)> jobsLog() {
  return [](const QString& tag, const Failure& failure) { logPhoneJobsFailure(tag, failure); };
}

std::function<QString()> booksFolderOf(std::shared_ptr<const storage::AppPaths> paths) {
  return [paths = std::move(paths)] { return paths->books(); };
}

}  // namespace

std::shared_ptr<phoneengine::UploadedBookImporter> composeUploadedBookImporter(
    std::shared_ptr<db::BookDao> dao, std::shared_ptr<const storage::AppPaths> paths,
    std::shared_ptr<phoneengine::PhoneJobStore> store, std::shared_ptr<phoneengine::BookMatcher> matcher,
    std::function<QCoro::Task<audioingest::AudioProbe>(QString path)> probe) {
  phoneengine::UploadedImporterParts parts;
  parts.dao = std::move(dao);
  parts.booksFolder = booksFolderOf(std::move(paths));
  parts.store = std::move(store);
  parts.matcher = std::move(matcher);
  parts.probe = std::move(probe);
  parts.onError = jobsLog<phoneengine::UploadedImportFailure>();
  return std::make_shared<phoneengine::UploadedBookImporter>(std::move(parts));
}

std::shared_ptr<phoneengine::PhoneJobEngine> composePhoneJobs(PhoneJobsInputs in) {
  auto store = std::make_shared<phoneengine::PhoneJobStore>(phoneJobsDirIn(in.documentsRoot),
                                                            jobsLog<phoneengine::PhoneStoreFailure>());
  auto freeSpace = [free = in.freeBytes](const QString&) { return free ? free() : std::nullopt; };
  std::weak_ptr<phoneengine::PhoneJobStore> weakStore = store;
  auto journal = [weakStore, activity = in.uploadActivity](
                     std::shared_ptr<phoneengine::PhoneTransfer> transfer) -> QCoro::Task<void> {
    if (activity) activity();
    const auto held = weakStore.lock();
    if (!held) throw std::logic_error("The phone job store is gone");
    auto writing = held->writeJournal(std::move(transfer));
    co_await std::move(writing);
  };
  auto receiver = std::make_shared<phoneengine::TransferReceiver>(store, freeSpace, journal, in.chunkStored);
  auto matcher =
      std::make_shared<phoneengine::BookMatcher>(in.dao, in.paths, store, jobsLog<phoneengine::BookMatcherFailure>());
  phoneengine::ResultSnapshotsSetup snapshotSetup;
  snapshotSetup.modelName = [name = in.modelName]() -> QCoro::Task<QString> {
    if (!name) co_return QStringLiteral("large");
    auto naming = name();
    co_return co_await std::move(naming);
  };
  snapshotSetup.onError = jobsLog<phoneengine::SnapshotFailure>();
  phoneengine::PhoneJobEngineParts parts;
  parts.paths = in.paths;
  parts.store = store;
  parts.importer = composeUploadedBookImporter(in.dao, in.paths, store, matcher, in.probe);
  parts.receiver = std::move(receiver);
  parts.matcher = matcher;
  parts.snapshots = std::make_shared<phoneengine::ResultSnapshots>(in.dao, matcher, store, std::move(snapshotSetup));
  phoneengine::PhoneJobCoversParts covers;
  covers.dao = in.dao;
  covers.booksFolder = booksFolderOf(in.paths);
  covers.coversDir = store->coversDir();
  covers.extract = in.extractCover;
  covers.onError = jobsLog<phoneengine::PhoneJobCoverFailure>();
  parts.covers = std::make_shared<phoneengine::PhoneJobCovers>(std::move(covers));
  parts.modelName = in.modelName;
  parts.dao = in.dao;
  parts.englishOnly = in.englishOnly;
  parts.queue = std::move(in.wiring);
  parts.queue.modelInstalled = in.modelInstalled;
  parts.queue.quitting = in.quitting;
  parts.queue.refreshTranscripts = in.refreshTranscripts;
  parts.onError = jobsLog<phoneengine::PhoneJobEngineFailure>();
  parts.breadcrumb = [](const QString& text) { diagnostics::AppLog::breadcrumb(text); };
  return std::make_shared<phoneengine::PhoneJobEngine>(std::move(parts));
}

void logContentRouteFailure(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const phoneengine::PullRetryable& retryable) {
    logPhoneLinkFailure(QStringLiteral("phone.api"), error, retryable.reason());
    return;
  } catch (...) {
  }
  logPhoneLinkFailure(QStringLiteral("phone.api"), error);
}

std::shared_ptr<const phonelink::ContentRoutes> phoneContentRoutes(
    phonelink::PairingController& controller, std::shared_ptr<phonelink::PhoneJobsService> jobs,
    std::shared_ptr<phonelink::LibraryPullService> library, std::shared_ptr<phonelink::PlaceExchangeService> progress) {
  phoneengine::ContentServices services;
  services.jobs = std::dynamic_pointer_cast<phoneengine::PhoneJobEngine>(jobs);
  // The services the link holds are the ones the routes call.
  services.library = std::dynamic_pointer_cast<phoneengine::PhoneLibraryService>(library);
  services.progress = std::dynamic_pointer_cast<phoneengine::PhoneProgressService>(progress);
  if (!services.jobs && !services.library && !services.progress) return nullptr;
  return std::make_shared<phoneengine::PhoneContentRoutes>(controller, std::move(services), logContentRouteFailure);
}

}  // namespace vn::phone
