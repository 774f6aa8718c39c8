// Building the phone job side.
#include "desktop/features/phone/phone_jobs_wiring.h"

#include "desktop/features/phone/link/phone_link_names.h"
#include "shared/core/diagnostics/app_log.h"

namespace vn::phone {

// Assembles the phone job engine from its parts and routes their failures to the application log.
// The store is made first because the receiver, matcher, importer and snapshots share it; the
// matcher follows because the importer and snapshots share that too. Upload journal writes pass
// through a callback that reports activity before it writes. The content routes are made later,
// from a job side that must be this engine.
void logPhoneStoreFailure(const QString& tag, const phoneengine::PhoneStoreFailure& failure) {
  diagnostics::AppLog::error(tag, phonelink::PhoneLinkFailure(QStringLiteral("PhoneStoreFailure"), failure.message).toString());
}

// The engine's record names its own error type, whereas a store failure is logged under one fixed
// type name with its message.
void logPhoneEngineFailure(const QString& tag, const phoneengine::PhoneJobEngineFailure& failure) {
  diagnostics::AppLog::error(tag, phonelink::PhoneLinkFailure(failure.errorType, failure.note).toString());
}

void logErrorType(const QString& tag, const QString& errorType) {
  diagnostics::AppLog::error(tag, phonelink::PhoneLinkFailure(errorType).toString());
}

std::shared_ptr<phoneengine::UploadedBookImporter> composeUploadedBookImporter(
    std::shared_ptr<db::BookDao> dao, std::shared_ptr<phoneengine::PhoneJobStore> store,
    std::shared_ptr<phoneengine::BookMatcher> matcher,
    std::function<QCoro::Task<audioingest::AudioProbe>(QString path)> probe) {
  phoneengine::UploadedImporterParts parts;
  parts.dao = std::move(dao);
  parts.store = std::move(store);
  parts.matcher = std::move(matcher);
  parts.probe = std::move(probe);
  parts.onError = [](const QString& tag, const phoneengine::UploadedImportFailure& f) { logErrorType(tag, f.errorType); };
  return std::make_shared<phoneengine::UploadedBookImporter>(std::move(parts));
}

std::shared_ptr<phoneengine::PhoneJobEngine> composePhoneJobs(PhoneJobsWiring wiring) {
  auto store = std::make_shared<phoneengine::PhoneJobStore>(wiring.phoneFolder, logPhoneStoreFailure);
  // Without a freeBytes hook the answer is nullopt, which is distinct from zero bytes free.
  auto freeSpace = [free = wiring.freeBytes](const QString&) { return free ? free() : std::nullopt; };
  // The callback holds the store weakly, so it does not keep the store alive by itself.
  std::weak_ptr<phoneengine::PhoneJobStore> weakStore = store;
  auto journal = [weakStore, activity = wiring.uploadActivity](
                     std::shared_ptr<phoneengine::PhoneTransfer> transfer) -> QCoro::Task<void> {
    // Comes before the store is locked, so activity is reported even when the write then fails.
    if (activity) activity();
    // This local lives in the coroutine's frame and keeps the store alive until the write has
    // ended.
    const auto store = weakStore.lock();
    if (!store) throw std::logic_error("The phone job store is gone");
    auto writing = store->writeJournal(std::move(transfer));
    co_await std::move(writing);
  };
  auto receiver = std::make_shared<phoneengine::TransferReceiver>(store, freeSpace, journal, wiring.chunkStored);
  auto matcher = std::make_shared<phoneengine::BookMatcher>(
      wiring.dao, store, [](const QString& tag, const phoneengine::BookMatcherFailure& f) { logErrorType(tag, f.errorType); });
  phoneengine::ResultSnapshotsSetup snapshotSetup;
  snapshotSetup.modelName = [name = wiring.modelName]() -> QCoro::Task<QString> {
    // The fallback name applies to the snapshots only; the engine below gets the hook as given,
    // even when it is empty.
    co_return name ? name() : QStringLiteral("large");
  };
  snapshotSetup.onError = [](const QString& tag, const phoneengine::SnapshotFailure& f) { logErrorType(tag, f.errorType); };
  phoneengine::PhoneJobEngineParts parts;
  parts.store = store;
  parts.importer = composeUploadedBookImporter(wiring.dao, store, matcher, wiring.probe);
  parts.receiver = std::move(receiver);
  parts.matcher = matcher;
  parts.snapshots = std::make_shared<phoneengine::ResultSnapshots>(wiring.dao, matcher, store, std::move(snapshotSetup));
  phoneengine::PhoneJobCoversParts covers;
  covers.dao = wiring.dao;
  covers.coversDir = store->coversDir();
  covers.extract = wiring.extractCover;
  covers.onError = [](const QString& tag, const phoneengine::PhoneJobCoverFailure& f) { logErrorType(tag, f.errorType); };
  parts.covers = std::make_shared<phoneengine::PhoneJobCovers>(std::move(covers));
  parts.modelName = wiring.modelName;
  parts.dao = wiring.dao;
  parts.englishOnly = wiring.englishOnly;
  // Moved because nothing below reads it, while the dao and modelName are copied for the several
  // parts that use them.
  parts.queue = std::move(wiring.queue);
  parts.onError = logPhoneEngineFailure;
  parts.breadcrumb = [](const QString& text) { diagnostics::AppLog::breadcrumb(text); };
  return std::make_shared<phoneengine::PhoneJobEngine>(std::move(parts));
}

std::shared_ptr<const phonelink::ContentRoutes> phoneContentRoutes(phonelink::PairingController& controller,
                                                                   std::shared_ptr<phonelink::PhoneJobsService> jobs) {
  phoneengine::ContentServices services;
  // Gives null for a null job side and for one of another class than the engine.
  services.jobs = std::dynamic_pointer_cast<phoneengine::PhoneJobEngine>(jobs);
  // A null result means there are no content routes to offer, so callers have to check for it.
  if (!services.jobs && !services.library && !services.progress) return nullptr;
  return std::make_shared<phoneengine::PhoneContentRoutes>(
      controller, std::move(services), [](std::exception_ptr e) { logErrorType(QStringLiteral("phone.api"), diagnostics::AppLog::errorTypeName(e)); });
}

}  // namespace vn::phone
