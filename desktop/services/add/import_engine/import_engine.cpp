// The import engine's operations: thin forwards to its parts.
#include "desktop/services/add/import_engine/import_engine.h"
#include "shared/core/services/inert_defaults.h"

#include "desktop/services/add/batch_importer/batch_importer.h"
#include "desktop/services/add/batch_importer/batch_importer_providers.h"
#include "desktop/services/add/import_preflight/import_preflight.h"
#include "desktop/services/add/import_scanner/import_scanner.h"
#include "desktop/services/add/rescan/rescan_service.h"
#include "desktop/services/add/review/review_analyzer.h"
#include "shared/core/diagnostics/ignored_failure.h"

namespace vn::importengine {

using batchimporter::BatchOptions;
using batchimporter::BatchSnapshot;
using importscanner::ScanCandidate;
using importscanner::ScanResult;

// Hands each operation to one of the shared parts in `p_`, mostly as a coroutine that names the
// part's task and awaits it. The part's shared pointer is first copied into the coroutine's own
// frame, so the part outlives a suspension even if the engine does not. `review` and `run` also
// read `p_` after a suspension, so the engine itself must live until they end. The index
// operations load the index before they read or change it, and the changing ones finish with a
// flush.
ImportEngine::ImportEngine(Parts parts) : p_(std::move(parts)) {}

ImportEngine::~ImportEngine() = default;

QCoro::Task<ScanResult> ImportEngine::scan(QStringList paths, importscanner::ScanCancelToken* cancel,
                                           ScanProgressCallback onProgress) {
  auto scanner = p_.scanner;
  QCoro::Task<ScanResult> scanning = scanner->scan(std::move(paths), cancel, std::nullopt, std::move(onProgress));
  co_return co_await std::move(scanning);
}

ScanResult ImportEngine::regroup(const ScanResult& result) const { return p_.scanner->regroup(result); }

// `candidates` is taken by value and lives in the coroutine's frame, because the index and the
// preflight flags change it in place across suspensions. The index goes first, so the preflight
// already sees its flags and deselections.
QCoro::Task<review::ReviewSet> ImportEngine::review(std::vector<ScanCandidate> candidates) {
  auto index = p_.index;
  auto preflight = p_.preflight;
  try {
    QCoro::Task<int> marking = index->markAlreadyInLibrary(candidates);
    // If this throws partway, the candidates marked so far keep their flag and the review goes on
    // with them.
    co_await std::move(marking);
  } catch (...) {
    diagnostics::ignoreFailure("add.import.markInLibrary");
  }
  // Stays empty when either the folder lookup or the check throws; both steps share one catch
  // because the check needs the folder.
  std::optional<importpreflight::PreflightReport> report;
  try {
    QCoro::Task<QString> finding = p_.managedFolder();
    const QString folder = co_await std::move(finding);
    QCoro::Task<importpreflight::PreflightReport> checking = preflight->check(candidates, folder);
    report = co_await std::move(checking);
  } catch (...) {
    report.reset();
  }
  if (report) {
    try {
      // A failure here loses only flags: the report itself is still handed to the review set
      // below.
      preflight->applyFlags(candidates, *report);
    } catch (...) {
      diagnostics::ignoreFailure("add.import.preflightFlags");
    }
  }
  // The pointer is null without a report, and otherwise points into this coroutine's frame, which
  // ends with the return.
  co_return review::ReviewSet::fromScan(candidates, report ? &*report : nullptr);
}

QCoro::Task<void> ImportEngine::analyze(std::shared_ptr<review::ReviewSet> set, importscanner::ScanCancelToken* cancel,
                                        AnalysisProgress onProgress) {
  auto analyzer = p_.analyzer;
  // Adapts the analyzer's callback, which also names the item, to one that takes only the two
  // counts. An empty `onProgress` is allowed and tested at each call.
  review::ReviewAnalyzer::Progress progress = [onProgress](const std::shared_ptr<review::ReviewItem>&, int done,
                                                           int total) {
    if (onProgress) onProgress(done, total);
  };
  QCoro::Task<void> analyzing = analyzer->analyze(set->items, cancel, std::move(progress));
  co_await std::move(analyzing);
}

QCoro::Task<BatchSnapshot> ImportEngine::run(std::vector<ScanCandidate> candidates, std::optional<bool> copy,
                                             std::optional<bool> transcribeAfter) {
  BatchOptions options;
  options.storage = p_.storageSettings();
  options.copy = copy;
  // `value_or` evaluates its argument first, so the stored default is read even when the caller
  // gave a value. Unlike `forgetProbes`, this function and `storageSettings` must be set.
  options.transcribeAfter = transcribeAfter.value_or(p_.autoTranscribeDefault());
  options.category = QStringLiteral("audiobook");
  auto importer = p_.batchImporter;
  QCoro::Task<BatchSnapshot> running = importer->run(std::move(candidates), options);
  const BatchSnapshot done = co_await std::move(running);
  // Runs only after the batch has ended normally; an exception from the run skips it.
  if (p_.forgetProbes) p_.forgetProbes();
  co_return done;
}

QCoro::Task<void> ImportEngine::retry(QString candidateId) {
  auto importer = p_.batchImporter;
  QCoro::Task<void> retrying = importer->retry(std::move(candidateId));
  co_await std::move(retrying);
}

void ImportEngine::cancel() { p_.batchImporter->cancel(); }

BatchSnapshot ImportEngine::current() const { return p_.batchImporter->current(); }

QMetaObject::Connection ImportEngine::onSnapshot(QObject* context,
                                                 std::function<void(const BatchSnapshot&)> listener) {
  // The connection ends with `context` or with the batch importer, whichever goes first.
  // `listener` must not be empty, since it is called untested.
  return QObject::connect(p_.batchImporter.get(), &batchimporter::BatchImporter::snapshot, context,
                          [listener = std::move(listener)](const BatchSnapshot& s) { listener(s); });
}

QCoro::Task<rescan::RescanResult> ImportEngine::rescan(importindex::LibraryRoot root,
                                                       importscanner::ScanCancelToken* cancel,
                                                       ScanProgressCallback onProgress) {
  auto service = p_.rescan;
  QCoro::Task<rescan::RescanResult> rescanning = service->rescan(std::move(root), cancel, std::move(onProgress));
  co_return co_await std::move(rescanning);
}

QCoro::Task<std::vector<importindex::LibraryRoot>> ImportEngine::roots() {
  auto index = p_.index;
  // Until the load has ended the list in memory lacks the file's roots. Later calls return from
  // the load at once.
  QCoro::Task<void> loading = index->load();
  co_await std::move(loading);
  co_return index->roots();
}

// Reads a flag that loading sets, so it means something only after `roots` or another loading call
// has completed.
bool ImportEngine::rootsUnreadable() const { return p_.index->unreadable(); }

QCoro::Task<void> ImportEngine::rememberRoot(QString path, importscanner::ScanMode mode) {
  auto index = p_.index;
  QCoro::Task<void> loading = index->load();
  co_await std::move(loading);
  // The load must come first: it appends the file's roots without comparing them to those in
  // memory, so a root remembered earlier could end up listed twice.
  index->rememberRoot(path, mode);
  QCoro::Task<void> writing = index->flush();
  // A failed write does not throw here; the index stays dirty instead.
  co_await std::move(writing);
}

QCoro::Task<void> ImportEngine::forgetRoot(QString path) {
  auto index = p_.index;
  QCoro::Task<void> loading = index->load();
  co_await std::move(loading);
  // Forgetting before the load would find nothing to remove, and the load would then bring the
  // root back.
  index->forgetRoot(path);
  QCoro::Task<void> writing = index->flush();
  co_await std::move(writing);
}

const services::Provider<std::shared_ptr<ImportEngine>> importEngineProvider{
    "importEngineProvider", [](services::Ref&) { return std::shared_ptr<ImportEngine>(); }};
VN_INERT_DEFAULT(importEngineProvider)

std::shared_ptr<batchimporter::BatchImporter> engineBatchImporter(services::Ref& ref) {
  auto engine = ref.watch(importEngineProvider);
  return engine ? engine->batchImporter() : std::shared_ptr<batchimporter::BatchImporter>();
}

}  // namespace vn::importengine
