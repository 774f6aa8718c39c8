// The real phone job setup.
#include "desktop/services/phone/phone_jobs_setup.h"

#include "desktop/data/phone/jobs/desktop_engine_language.h"
#include "desktop/data/phone/jobs/phone_job_cells.h"
#include "desktop/services/phone/phone_engine_wiring.h"
#include "desktop/services/phone/phone_jobs_wiring.h"
#include "desktop/services/phone/phone_uploads.h"
#include "shared/core/audio_ingest/audio_ingest_providers.h"
#include "shared/core/audio_ingest/book_covers.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/db/daos/live_book_ids.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/platform/free_disk_space.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/app_paths_provider.h"
#include "shared/core/storage/book_lifecycle_lock_provider.h"
#include "shared/core/transcripts/changed/transcripts_changed.h"
#include "shared/core/whisper/models/model_download_controller.h"

namespace vn::phone {

namespace {

// The ids of the live books, a moment after the books table changes: the
// link only looks for books that went, and an import of many books writes
// the table many times a second.
constexpr std::chrono::milliseconds kLiveIdsSettle{1000};

// The returned handle keeps the query and its listener alive; releasing it ends both. The failure
// callback may be empty, but the one for the ids is called unchecked and must be set.
std::shared_ptr<void> followLiveBookIds(services::Registry* registry, std::function<void(QStringList)> ids,
                                        std::function<void(std::exception_ptr)> failed) {
  // Members are destroyed in reverse order, so the context goes first and cuts the listener off
  // before the query is released.
  struct Held {
    std::shared_ptr<db::WatchedQuery<QStringList>> query;
    QObject context;
  };
  auto held = std::make_shared<Held>();
  held->query = db::watchLiveBookIds(registry->read(db::databaseProvider), kLiveIdsSettle);
  held->query->listen(
      &held->context, [ids](const QStringList& list) { ids(list); },
      [failed](const std::exception_ptr& error) {
        if (failed) failed(error);
      });
  return held;
}

// The phase cell follows the store the new job side loads.
void followStoreLoading(services::Registry& registry, const std::shared_ptr<phoneengine::PhoneJobEngine>& engine) {
  const std::shared_ptr<PhoneJobStorePhaseNotifier> phase = registry.notifier(phoneJobStorePhaseProvider);
  // Set before the signal is connected, so it cannot overwrite a loaded phase that the signal
  // brings.
  phase->set(PhoneJobStorePhase::loading);
  const std::shared_ptr<async::AsyncGate> loaded = engine->storeLoaded().gate();
  // The phase cell is the connection's context, so the raw pointer is used only while the cell
  // exists, and the connection does not keep the cell alive.
  QObject::connect(loaded.get(), &async::AsyncGate::done, phase.get(),
                   [raw = phase.get()] { raw->set(PhoneJobStorePhase::loaded); });
}

}  // namespace

// Nothing of the job side is made here: the returned setup holds functions, and the engine comes
// into being when create is run. What needs the ref is taken now, since the functions run later
// and keep only the registry.
phonelink::PhoneJobsSetup realPhoneJobsSetup(services::Ref& ref, UploadActivity uploadActivity) {
  services::Registry* registry = &ref.registry();
  // Held by the hooks as well as the cell, so it can still be read after the cell is gone. A hook
  // that finds it false gives a fixed answer or does nothing.
  auto alive = std::make_shared<bool>(true);
  ref.onDispose([alive] { *alive = false; });
  // Made once with the cell and copied into create, because it registers its own clean-up on this
  // ref.
  phoneengine::PhoneQueueHooks wiring = phoneEngineWiring(ref);
  const std::shared_ptr<PhoneJobsQuit> quit = ref.read(phoneJobsQuitProvider);
  // The documents root, known once the job side is made.
  auto root = std::make_shared<std::optional<QString>>();

  phonelink::PhoneJobsSetup setup;
  setup.create = [registry, alive, root, quit, wiring, uploadActivity]() -> QCoro::Task<std::shared_ptr<phonelink::PhoneJobsService>> {
    const std::shared_ptr<storage::AppPaths> paths = registry->read(storage::appPathsProvider);
    const QString documents = paths->appDocumentsRoot();
    *root = documents;
    std::shared_ptr<audioingest::AudioIngestService> ingest = registry->read(audioingest::audioIngestServiceProvider);
    PhoneJobsInputs in;
    in.store = registry->read(phoneJobStoreProvider);
    in.matcher = registry->read(phoneBookMatcherProvider);
    in.importer = registry->read(uploadedBookImporterProvider);
    in.paths = paths;
    in.dao = registry->read(db::bookDaoProvider);
    in.locks = registry->read(storage::bookLifecycleLockProvider);
    // Measured anew at each call, on the volume that holds the documents root.
    in.freeBytes = [documents] { return platform::freeDiskBytes(documents); };
    in.modelInstalled = [registry, alive](QString modelId) -> QCoro::Task<bool> {
      // An id that names no known model is answered like a model that is not installed.
      const std::optional<whisper::EngineModel> model = whisper::engineModelFromId(modelId);
      if (!model || !*alive) co_return false;
      auto asking = registry->read(whisper::modelManagerProvider)->isInstalled(*model);
      co_return co_await std::move(asking);
    };
    in.chunkStored = [registry, alive](const QString& jobId) {
      if (*alive) registry->notifier(phoneUploadsProvider)->chunkStored(jobId);
    };
    // The activity hook is optional; an empty one makes this do nothing.
    in.uploadActivity = [registry, alive, activity = uploadActivity] {
      if (*alive && activity) activity(*registry);
    };
    // Holds the shared object and not its value, so a quit flagged long after this point is still
    // seen.
    in.quitting = [quit] { return quit->quitting(); };
    in.refreshTranscripts = [registry, alive](QString bookId, std::set<int> chapters) {
      if (*alive) transcripts::chapterTranscriptsChanged(*registry, bookId, chapters);
    };
    in.tuning = registry->read(phoneJobsTuningProvider);
    in.wiring = wiring;
    in.modelName = [registry, alive]() -> QCoro::Task<QString> {
      // Without the cell a fixed name is given, so the caller always has one to work with.
      if (!*alive) co_return QStringLiteral("large");
      auto naming = desktopWhisperModelName(*registry);
      co_return co_await std::move(naming);
    };
    // Answers true once the cell is gone, and the short circuit then keeps the registry from being
    // asked. This agrees with the language list below, which shrinks to "en" in the same case.
    in.englishOnly = [registry, alive] { return !*alive || desktopEnglishOnlyEngine(*registry); };
    // Captures the ingest service itself, so its runner is still there when a cover is extracted
    // later.
    in.extractCover = [ingest, paths = registry->read(storage::appPathsProvider)](QString audioPath, QString bookId) {
      return audioingest::extractEmbeddedCoverForBook(paths, std::move(audioPath), std::move(bookId), ingest->runner());
    };
    // The inputs are moved away here, so every field has to be filled before this call.
    std::shared_ptr<phoneengine::PhoneJobEngine> engine = composePhoneJobs(std::move(in));
    // The engine is returned even if the cell has gone by now; only the phase cell is then left
    // alone.
    if (*alive) followStoreLoading(*registry, engine);
    co_return std::shared_ptr<phonelink::PhoneJobsService>(engine);
  };
  setup.jobLanguages = [registry, alive] {
    return *alive ? desktopJobLanguages(*registry) : QStringList{QStringLiteral("en")};
  };
  setup.freeBytes = [root]() -> std::optional<qint64> {
    // The root is filled in by create, so before that the free space is unknown, which differs
    // from a disk with 0 bytes left.
    if (!*root) return std::nullopt;
    return platform::freeDiskBytes(**root);
  };
  setup.liveBookIds = [registry, alive](std::function<void(QStringList)> ids,
                                        std::function<void(std::exception_ptr)> failed) -> std::shared_ptr<void> {
    // A null handle means that nothing is followed and neither callback will be called.
    if (!*alive) return nullptr;
    return followLiveBookIds(registry, std::move(ids), std::move(failed));
  };
  return setup;
}

}  // namespace vn::phone
