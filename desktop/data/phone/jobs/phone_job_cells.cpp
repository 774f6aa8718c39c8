// The job side's cells.
#include "desktop/data/phone/jobs/phone_job_cells.h"

#include "desktop/data/phone/jobs/book_matcher.h"
#include "desktop/data/phone/jobs/phone_failure_log.h"
#include "desktop/data/phone/jobs/phone_job_store.h"
#include "desktop/data/phone/jobs/phone_paths.h"
#include "desktop/data/phone/jobs/uploaded_book_importer.h"
#include "shared/core/audio_ingest/audio_ingest_providers.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/app_paths_provider.h"
#include "shared/core/storage/book_lifecycle_lock_provider.h"

#include <QCoro/QCoroSignal>

namespace vn::phone {

using phoneengine::BookMatcher;
using phoneengine::PhoneJobStore;
using phoneengine::UploadedBookImporter;

// Wires the job store, the matcher and the importer together through the registry: the matcher's
// factory reads the store's cell and the importer's reads both, so asking for the importer brings
// in the other two. Making the store does not load it; the phase cell starts at unused and is set
// from outside by whoever loads the store. Code that needs loaded records first awaits
// phoneJobStoreLoaded, which watches that cell and not the store itself.
const services::Provider<std::shared_ptr<PhoneJobStore>> phoneJobStoreProvider{
    "phoneJobStoreProvider", [](services::Ref& ref) {
      const QString folder = phoneJobsDirIn(ref.read(storage::appPathsProvider)->appDocumentsRoot());
      return std::make_shared<PhoneJobStore>(folder, phoneJobsLog<phoneengine::PhoneStoreFailure>());
    }};

const services::Provider<std::shared_ptr<BookMatcher>> phoneBookMatcherProvider{
    "phoneBookMatcherProvider", [](services::Ref& ref) {
      return std::make_shared<BookMatcher>(ref.read(db::bookDaoProvider), ref.read(storage::appPathsProvider),
                                           ref.read(phoneJobStoreProvider), phoneJobsLog<phoneengine::BookMatcherFailure>());
    }};

const services::Provider<std::shared_ptr<UploadedBookImporter>> uploadedBookImporterProvider{
    "uploadedBookImporterProvider", [](services::Ref& ref) {
      // Read once and captured by the probe lambda, so the shared pointer keeps the service alive
      // for as long as the importer holds the probe.
      std::shared_ptr<audioingest::AudioIngestService> ingest = ref.read(audioingest::audioIngestServiceProvider);
      return composeUploadedBookImporter(ref.read(db::bookDaoProvider), ref.read(storage::appPathsProvider),
                                         ref.read(phoneJobStoreProvider), ref.read(phoneBookMatcherProvider),
                                         ref.read(storage::bookLifecycleLockProvider),
                                         [ingest](QString path) { return ingest->probeInput(std::move(path)); });
    }};

const services::NotifierProvider<PhoneJobStorePhaseNotifier> phoneJobStorePhaseProvider{
    "phoneJobStorePhaseProvider", [](services::Ref&) { return std::make_shared<PhoneJobStorePhaseNotifier>(); }};

QCoro::Task<bool> phoneJobStoreLoaded(services::Registry& registry, std::chrono::milliseconds limit) {
  const std::shared_ptr<PhoneJobStorePhaseNotifier> phase = registry.notifier(phoneJobStorePhaseProvider);
  // Fixed once on the steady clock, so neither a change of the system time nor a phase change
  // restarts the limit. With a limit of 1000 ms and a move to loading after 300 ms, the second
  // wait gets about 700 ms.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // Tested before any waiting, so a store that is already loaded gives true even with a limit of
  // zero.
  while (phase->state() != PhoneJobStorePhase::loaded) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // The cast above cuts off fractions, so less than one millisecond left counts as time over.
    if (left <= std::chrono::milliseconds(0)) co_return false;
    // Whether the signal or the timeout ended the wait is not looked at; the loop reads the phase
    // and the clock again.
    co_await qCoro(phase.get(), &services::NotifierBase::changed, left);
  }
  co_return true;
}

std::shared_ptr<UploadedBookImporter> composeUploadedBookImporter(
    std::shared_ptr<db::BookDao> dao, std::shared_ptr<const storage::AppPaths> paths, std::shared_ptr<PhoneJobStore> store,
    std::shared_ptr<BookMatcher> matcher, std::shared_ptr<storage::BookLifecycleLock> locks,
    std::function<QCoro::Task<audioingest::AudioProbe>(QString path)> probe) {
  phoneengine::UploadedImporterParts parts;
  parts.dao = std::move(dao);
  // The closure shares ownership of the paths and asks for the books folder on each call instead
  // of fixing it now.
  parts.booksFolder = [paths = std::move(paths)] { return paths->books(); };
  parts.locks = std::move(locks);
  parts.store = std::move(store);
  parts.matcher = std::move(matcher);
  parts.probe = std::move(probe);
  parts.onError = phoneJobsLog<phoneengine::UploadedImportFailure>();
  return std::make_shared<UploadedBookImporter>(std::move(parts));
}

}  // namespace vn::phone
