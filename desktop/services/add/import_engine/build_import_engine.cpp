// buildImportEngine: the engine's parts wired to the library database, the
// preferences and the library services of the registry.
#include <QDir>
#include <QTemporaryDir>

#include "desktop/data/library/library_indexes.h"
#include "desktop/data/library/library_providers.h"
#include "desktop/services/add/batch_importer/batch_importer.h"
#include "desktop/services/add/book_draft/book_draft_builder.h"
#include "desktop/services/add/book_draft/probe_memo.h"
#include "desktop/services/add/import_engine/add_options.h"
#include "desktop/services/add/import_engine/import_engine.h"
#include "desktop/services/add/import_preflight/import_preflight.h"
#include "desktop/services/add/import_scanner/import_scanner.h"
#include "desktop/services/add/rescan/rescan_service.h"
#include "desktop/services/add/review/existing_books.h"
#include "desktop/services/add/review/review_analyzer.h"
#include "shared/core/audio/audio_source_resolver.h"
#include "shared/core/audio_ingest/audio_ingest_providers.h"
#include "shared/core/audio_ingest/audio_ingest_service.h"
#include "shared/core/audio_ingest/book_covers.h"
#include "shared/core/db/analytics_providers.h"
#include "shared/core/db/app_database.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/events/app_event_bus.h"
#include "shared/core/prefs/shared_prefs_provider.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/app_paths_provider.h"
#include "shared/features/library/book_deletion_providers.h"
#include "shared/features/library/post_import_dispatch.h"
#include "shared/features/library_import/import_service.h"
#include "shared/features/library_import/local_audio_duplicate_service.h"
#include "shared/features/library_import/os_file_info_provider.h"

namespace vn::importengine {

namespace {

constexpr char kIndexFile[] = "import-index.json";

// Gives the rescan and the analyzer one shared way to fingerprint a file.
QCoro::Task<std::optional<QString>> fingerprintOf(QString path) {
  QCoro::Task<std::optional<QString>> reading = audio::AudioSourceResolver::fingerprintFile(std::move(path));
  co_return co_await std::move(reading);
}

}  // namespace

// Some services are fetched once here, others inside the functions at the moment they are called.
// The parts also share objects: one index, one preflight check and one probe memo serve several of
// them.
ImportEngine::Parts buildImportEngineParts(services::Ref& ref) {
  // The functions below run long after this call, so they hold the registry and not `ref`. The
  // registry must outlive the engine.
  services::Registry* registry = &ref.registry();
  auto prefs = ref.read(prefs::sharedPrefsProvider);
  auto dao = ref.read(db::bookDaoProvider);
  auto database = ref.read(db::databaseProvider);
  auto fileInfo = ref.watch(libraryimport::osFileInfoProvider);
  auto ingest = ref.read(audioingest::audioIngestServiceProvider);
  auto paths = ref.read(storage::appPathsProvider);

  ImportEngine::Parts p;
  // The index, the rescan and the draft services get plain references to some of these objects, so
  // the parts hold the owners to keep those references valid.
  p.keepAlive = {dao, database, ingest, prefs};
  p.scanner =
      std::make_shared<importscanner::ImportScanner>(importscanner::ioScanFileSystemOf(paths), importscanner::kWholeBookBytes);
  // The path is given as a function, so the documents folder is looked up when the index asks for
  // it.
  p.index = std::make_shared<importindex::ImportIndex>(
      *dao, [paths] { return QDir(paths->appDocumentsRoot()).filePath(QString::fromLatin1(kIndexFile)); });
  p.preflight = std::make_shared<importpreflight::ImportPreflight>(fileInfo, importpreflight::entryTypeOf);
  // The review's analysis and the drafts of one add read each file once.
  auto probes = std::make_shared<bookdraft::ProbeMemo>(
      [ingest](QString path, audioingest::CancelToken token) { return ingest->probeInput(std::move(path), std::move(token)); });
  // Drafts and analyzer must both get this function. With a direct probe in either of them, a
  // reviewed file would be read a second time.
  const bookdraft::ProbeMemo::Probe probe = bookdraft::ProbeMemo::over(probes);
  // Empties the memo without replacing it, so the functions already handed out go on working with
  // the same one.
  p.forgetProbes = [probes] { probes->clear(); };
  bookdraft::BookDraftBuilder::Services drafting = bookdraft::BookDraftBuilder::servicesOver(*ingest, paths);
  // Replaces the direct probe set by servicesOver. This has to come before the services are moved
  // into the builder.
  drafting.probe = probe;
  drafting.coverOrder = bookdraft::CoverOrder::embeddedFirst;
  auto drafts = std::make_shared<bookdraft::BookDraftBuilder>(std::move(drafting));

  batchimporter::BatchImporter::Collaborators c;
  c.analytics = ref.read(db::analyticsDaoProvider);
  c.dao = dao;
  // The delete function is looked up at each call, and the task ends only when the deletion has
  // finished.
  c.deleteBook = [registry](QString bookId) -> QCoro::Task<void> {
    const library::DeleteBook remove = registry->read(library::deleteBookProvider);
    QCoro::Task<library::BookDeletionResult> deleting = remove(std::move(bookId));
    co_await std::move(deleting);
  };
  c.drafts = drafts;
  c.duplicates = ref.read(libraryimport::localAudioDuplicateServiceProvider);
  c.startManagedCopy = [registry](QString bookId) -> QCoro::Task<void> {
    auto service = registry->read(libraryimport::importServiceProvider);
    QCoro::Task<void> copying = service->startManagedCopyImport(std::move(bookId));
    co_await std::move(copying);
  };
  // The same index as the rescan uses, so both work on one set of entries.
  c.index = p.index;
  c.booksFolder = [paths] { return paths->books(); };
  c.addToNewBooks = [registry](QString bookId) -> QCoro::Task<void> {
    auto badges = registry->read(desktoplibrary::libraryNewBooksProvider);
    QCoro::Task<void> marking = badges->markNew(QStringList{bookId});
    co_await std::move(marking);
  };
  c.announceAdded = [bus = ref.read(events::appEventBusProvider)](QString bookId) -> QCoro::Task<void> {
    // Without a bus the book is added with no announcement. Nothing is waited for here; it is a
    // coroutine to fit the shape of the other steps.
    if (bus) bus->add(events::BookImported{std::move(bookId)});
    co_return;
  };
  c.dispatchPostImport = [registry](QString bookId) -> QCoro::Task<void> {
    auto dispatcher = registry->read(library::postImportProcessingDispatcherProvider);
    QCoro::Task<void> dispatching = dispatcher->dispatch(std::move(bookId));
    co_await std::move(dispatching);
  };
  c.rememberNarrator = [registry](QString bookId, QString narrator) -> QCoro::Task<void> {
    auto narrators = registry->read(desktoplibrary::narratorIndexProvider);
    QCoro::Task<void> putting = narrators->put(std::move(bookId), std::move(narrator));
    co_await std::move(putting);
  };
  c.preflight = p.preflight;
  // The collaborators are moved away here, so all of them must be filled in above.
  p.batchImporter = std::make_shared<batchimporter::BatchImporter>(std::move(c));
  // The callback holds its own share of the importer, so it still exists when the provider is
  // disposed, even if the engine has gone by then.
  ref.onDispose([importer = p.batchImporter] { importer->dispose(); });

  // Takes references to the scanner and the index, which the parts own, so both must be made
  // before this line.
  p.rescan = std::make_shared<rescan::RescanService>(*database, *p.scanner, *p.index, fingerprintOf);
  p.analyzer = std::make_shared<review::ReviewAnalyzer>(probe, std::make_shared<review::DbExistingBooks>(database),
                                                        fileInfo, fingerprintOf);
  // The review's pictures of embedded covers live in a folder of their own,
  // removed with the engine; the book's own cover is made when it is added.
  auto previews = std::make_shared<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("varnolet-review-XXXXXX")));
  // Shared, so that copies of the preview function go on with one count and do not reuse a file
  // name.
  auto made = std::make_shared<int>(0);
  p.analyzer->setCoverPreview([ingest, previews, made](QString audio) -> QCoro::Task<std::optional<QString>> {
    // When the temporary folder could not be made, the review simply shows no embedded cover.
    if (!previews->isValid()) co_return std::nullopt;
    // The number is taken before the extraction starts, so two running at once write to
    // cover-1.jpg and cover-2.jpg. A failed one leaves a gap in the numbers.
    const QString output = previews->filePath(QStringLiteral("cover-%1.jpg").arg(++*made));
    // The runner comes from the ingest service, which the function keeps alive through its shared
    // pointer.
    QCoro::Task<bool> extracting = audioingest::extractEmbeddedCoverTo(std::move(audio), output, ingest->runner());
    if (co_await std::move(extracting)) co_return output;
    co_return std::nullopt;
  });
  p.managedFolder = [paths]() -> QCoro::Task<QString> { co_return paths->books(); };
  // Read from the store at each call, so a setting changed after the engine was built counts for
  // the next run.
  p.storageSettings = [prefs] { return readStorageSettings(*prefs); };
  // The stored wish and the platform's abilities are both asked at the time of the call.
  p.autoTranscribeDefault = [prefs] { return readAutoTranscribeDefault(*prefs, platform::PlatformCaps::forPlatform()); };
  return p;
}

// Keeps the wiring apart from the engine, so the parts can also be built and altered before an
// engine is made from them.
std::shared_ptr<ImportEngine> buildImportEngine(services::Ref& ref) {
  return std::make_shared<ImportEngine>(buildImportEngineParts(ref));
}

}  // namespace vn::importengine
