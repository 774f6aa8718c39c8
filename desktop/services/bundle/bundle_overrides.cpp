// Bundle work's real bindings.
#include "desktop/services/bundle/bundle_overrides.h"

#include "desktop/data/library/library_providers.h"
#include "desktop/data/phone/jobs/phone_paths.h"
#include "desktop/data/repositories/app_providers.h"
#include "desktop/services/bundle/bundle_busy_gate.h"
#include "desktop/services/bundle/bundle_offsets.h"
#include "desktop/services/bundle/desktop_bundle_importer.h"
#include "shared/core/audio/audio_source_resolver.h"
#include "shared/core/audio_ingest/audio_ingest_providers.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/storage/app_paths_provider.h"
#include "shared/core/storage/book_lifecycle_lock_provider.h"

namespace vn::bundle {

namespace {

using services::Ref;
using services::Registry;

// The importer over the library and the transcription queue; its hooks into
// the registry stop once the importer is disposed.
std::shared_ptr<DesktopBundleImporter> realBundleImporter(Ref& ref) {
  Registry* registry = &ref.registry();
  // One flag shared by the hooks that take a copy and by the dispose callback. Those hooks keep
  // the registry as a raw pointer, so they test the flag before using it.
  auto alive = std::make_shared<bool>(true);
  const std::shared_ptr<db::BookDao> dao = ref.watch(db::bookDaoProvider);
  const std::shared_ptr<repositories::TranscriptionService> transcription =
      ref.watch(repositories::transcriptionServiceProvider);
  DesktopBundleImporterServices s;
  BundleCommitServices& c = s.commit;
  c.database = ref.watch(db::databaseProvider);
  c.dao = dao;
  c.resolver = ref.watch(audio::audioSourceResolverProvider);
  c.narrators = ref.watch(desktoplibrary::narratorIndexProvider);
  c.paths = ref.read(storage::appPathsProvider);
  c.locks = ref.read(storage::bookLifecycleLockProvider);
  // The hook holds its own share of the service, which therefore lives at least as long as the
  // hook.
  c.cancelTranscription = [transcription](QString bookId) { return transcription->cancel(std::move(bookId)); };
  c.startTranscription = [transcription](QString bookId) { return transcription->start(std::move(bookId)); };
  c.adoptTranscriptOffset = [registry, alive](QString bookId, int chapter, sync::BundleTranscriptOffset offset) -> QCoro::Task<bool> {
    // After disposal the answer is false, the same as an offset not taken. The flag is read once
    // on entry, so a call already under way runs on.
    if (!*alive) co_return false;
    QCoro::Task<bool> adopting = adoptBundleTranscriptOffset(*registry, std::move(bookId), chapter, std::move(offset));
    co_return co_await std::move(adopting);
  };
  c.adoptEbookOffset = [registry, alive](QString bookId, sync::BundleManifest manifest) -> QCoro::Task<bool> {
    if (!*alive) co_return false;
    QCoro::Task<bool> adopting = adoptBundleEbookOffset(*registry, std::move(bookId), std::move(manifest));
    co_return co_await std::move(adopting);
  };
  // A set is passed each time, so the drop is limited to these chapters; an empty set drops
  // nothing, unlike leaving the argument out.
  c.dropStaleTranscriptOffset = [registry, alive](QString bookId, std::set<int> chapters) -> QCoro::Task<bool> {
    if (!*alive) co_return false;
    QCoro::Task<bool> dropping = dropStaleTranscriptOffset(*registry, std::move(bookId), std::move(chapters));
    co_return co_await std::move(dropping);
  };
  c.views = registry;
  s.gate = ref.watch(bundleBusyGateProvider);
  std::shared_ptr<audioingest::AudioIngestService> ingest = ref.read(audioingest::audioIngestServiceProvider);
  // Runs when the importer asks for the phone side, so paths and locks are read at that moment,
  // while the dao and the ingest service are those captured at building. The ready limit is not
  // set here and stays at its 5 s default.
  s.phoneSide = [registry, dao, ingest] {
    PhoneSideSources sources;
    sources.registry = registry;
    sources.dao = dao;
    sources.paths = registry->read(storage::appPathsProvider);
    sources.locks = registry->read(storage::bookLifecycleLockProvider);
    // Passed as a function because the folder is needed only when phoneSideFor falls back to the
    // disk.
    sources.phoneFolder = [registry] { return phone::phoneJobsDir(*registry); };
    sources.probe = [ingest](QString path) { return ingest->probeInput(std::move(path)); };
    return phoneSideFor(std::move(sources));
  };
  // Both board checks use their default limit of 2 s.
  s.boardActive = [transcription](QString bookId) { return boardActive(transcription, std::move(bookId)); };
  s.boardLive = [transcription](QString bookId) { return boardLive(transcription, std::move(bookId)); };
  auto importer = std::make_shared<DesktopBundleImporter>(std::move(s));
  // The flag falls before dispose runs, so a guarded hook called during the disposal already
  // refuses. The callback also keeps a share of the importer, so it is still there to be disposed.
  ref.onDispose([importer, alive] {
    *alive = false;
    importer->dispose();
  });
  return importer;
}

}  // namespace

std::vector<services::Override> realOverrides() {
  return {
      // Opening .varnolet files.
      desktopBundleImportProvider.overrideWith(realBundleImporter),
  };
}

}  // namespace vn::bundle
