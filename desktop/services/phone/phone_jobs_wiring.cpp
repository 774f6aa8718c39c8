// Building the phone job side.
#include "desktop/services/phone/phone_jobs_wiring.h"

#include "desktop/data/phone/jobs/book_matcher.h"
#include "desktop/data/phone/jobs/phone_failure_log.h"
#include "desktop/data/phone/jobs/phone_job_covers.h"
#include "desktop/data/phone/jobs/phone_job_store.h"
#include "desktop/data/phone/jobs/pull_errors.h"
#include "desktop/data/phone/jobs/result_snapshots.h"
#include "desktop/data/phone/jobs/transfer_receiver.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/storage/app_paths.h"

namespace vn::phone {

namespace {

// Turns a filled PhoneJobsInputs into one job engine, and the link's services into content routes.
// composePhoneJobs works from the inside out: the receiver, the snapshots and the covers are made
// first over the same store, library access and lock table, then handed to the engine together
// with the remaining inputs. phoneContentRoutes takes services by their link interfaces and casts
// them to the concrete types the routes call, with logContentRouteFailure as the place their
// errors go.
std::function<QString()> booksFolderOf(std::shared_ptr<const storage::AppPaths> paths) {
  return [paths = std::move(paths)] { return paths->books(); };
}

}  // namespace

std::shared_ptr<phoneengine::PhoneJobEngine> composePhoneJobs(PhoneJobsInputs in) {
  const std::shared_ptr<phoneengine::PhoneJobStore> store = in.store;
  // The folder asked about is ignored. Without a freeBytes function the answer is nullopt rather
  // than zero, so a missing measurement does not read as a full disk.
  auto freeSpace = [free = in.freeBytes](const QString&) { return free ? free() : std::nullopt; };
  std::weak_ptr<phoneengine::PhoneJobStore> weakStore = store;
  // The callback holds the store weakly, so it does not itself keep the store alive. The captures
  // are read only before the co_await, because they live in the lambda object and not in the
  // coroutine's frame; `held` is a local and so keeps the store through the suspended write.
  auto journal = [weakStore, activity = in.uploadActivity](
                     std::shared_ptr<phoneengine::PhoneTransfer> transfer) -> QCoro::Task<void> {
    if (activity) activity();
    const auto held = weakStore.lock();
    if (!held) throw std::logic_error("The phone job store is gone");
    auto writing = held->writeJournal(std::move(transfer));
    co_await std::move(writing);
  };
  auto receiver = std::make_shared<phoneengine::TransferReceiver>(store, freeSpace, journal, in.chunkStored);
  const std::shared_ptr<phoneengine::BookMatcher> matcher = in.matcher;
  phoneengine::ResultSnapshotsSetup snapshotSetup;
  snapshotSetup.modelName = [name = in.modelName]() -> QCoro::Task<QString> {
    // This fallback serves the snapshots alone: the engine gets in.modelName as it came, even when
    // it is empty.
    if (!name) co_return QStringLiteral("large");
    auto naming = name();
    co_return co_await std::move(naming);
  };
  snapshotSetup.onError = phoneJobsLog<phoneengine::SnapshotFailure>();
  snapshotSetup.locks = in.locks;
  phoneengine::PhoneJobEngineParts parts;
  parts.paths = in.paths;
  parts.locks = in.locks;
  parts.store = store;
  parts.importer = in.importer;
  parts.receiver = std::move(receiver);
  parts.matcher = matcher;
  parts.snapshots = std::make_shared<phoneengine::ResultSnapshots>(in.dao, matcher, store, std::move(snapshotSetup));
  phoneengine::PhoneJobCoversParts covers;
  covers.dao = in.dao;
  covers.booksFolder = booksFolderOf(in.paths);
  covers.locks = in.locks;
  covers.coversDir = store->coversDir();
  covers.extract = in.extractCover;
  covers.onError = phoneJobsLog<phoneengine::PhoneJobCoverFailure>();
  parts.covers = std::make_shared<phoneengine::PhoneJobCovers>(std::move(covers));
  parts.modelName = in.modelName;
  parts.dao = in.dao;
  parts.englishOnly = in.englishOnly;
  // The hooks must be moved in before the three fields below are set; in the other order this
  // assignment would overwrite them.
  parts.queue = std::move(in.wiring);
  parts.queue.modelInstalled = in.modelInstalled;
  parts.queue.quitting = in.quitting;
  parts.queue.refreshTranscripts = in.refreshTranscripts;
  parts.onError = phoneJobsLog<phoneengine::PhoneJobEngineFailure>();
  parts.breadcrumb = [](const QString& text) { diagnostics::AppLog::breadcrumb(text); };
  return std::make_shared<phoneengine::PhoneJobEngine>(std::move(parts));
}

void logContentRouteFailure(std::exception_ptr error) {
  try {
    // Rethrowing is the way to learn the type behind an exception_ptr. A PullRetryable made with
    // "no_exporter" is logged with that reason; a null pointer or another type falls through to
    // the last call, which gives no detail.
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
  // A service that is null or of another implementation casts to null and is left out on its own;
  // with only the library present, for instance, routes are still made.
  if (!services.jobs && !services.library && !services.progress) return nullptr;
  return std::make_shared<phoneengine::PhoneContentRoutes>(controller, std::move(services), logContentRouteFailure);
}

}  // namespace vn::phone
