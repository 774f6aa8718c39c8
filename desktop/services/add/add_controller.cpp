// The add flow's controller, and the Add audiobook dialog's frame.
#include "desktop/services/add/add_controller.h"

#include <QFileInfo>

#include "desktop/data/repositories/app_providers.h"
#include "desktop/services/add/batch_importer/batch_importer.h"
#include "desktop/services/add/import_engine/import_engine.h"
#include "desktop/services/add/import_settings/import_pickers.h"
#include "desktop/services/bundle/desktop_bundle_importer.h"
#include "desktop/services/notifications/desktop_notifications.h"
#include "desktop/state/navigation.h"
#include "shared/core/audio_ingest/audio_file_names.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/diagnostics/ignored_failure.h"
#include "shared/core/storage/path_name.h"
#include "shared/features/library_import/folder_grants.h"

namespace vn::add {

using batchimporter::BatchItem;
using batchimporter::BatchItemState;
using batchimporter::BatchSnapshot;
using importengine::ImportEngine;
using importerrors::ImportException;
using importerrors::ImportProblem;
using importscanner::ScanCancelToken;
using importscanner::ScanCandidate;
using importscanner::ScanMode;
using importscanner::ScanProgress;
using importscanner::ScanResult;
using review::ReviewGroup;
using review::ReviewSet;

namespace {

// Drives adding audiobooks as one state machine: picked or dropped paths are scanned, turned into
// a review, imported as a batch and closed with a done, summary or failed state. Long steps are
// coroutines that publish a new immutable state at each stage, while the entry points consult the
// current state to decide whether they may act. A liveness guard is checked after awaits, because
// the controller can be disposed meanwhile. Scans and review analyses carry separate cancel
// tokens, and the ids of the last batch's books are kept for the transcription question that may
// follow it.
const QString kScanningLabel = QStringLiteral("Looking through your files");

QString lastSegment(const QString& path) { return storage::lastPathComponent(path); }

// A failed check counts as not a folder.
bool isDirectory(const QString& path) { return QFileInfo(path).isDir(); }

// The callers put the leading space in the words: plural(1, " book", " books") gives "1 book", and
// 0 or 3 gives "0 books" or "3 books".
QString plural(int n, const char* one, const char* many) {
  return QString::number(n) + QLatin1String(n == 1 ? one : many);
}

ImportException importErrorOf(const std::exception_ptr& error, const QString& name) {
  return ImportException::from(error, name);
}

}  // namespace

// Judges by the name alone, in any letter case: "Story.VARNOLET.ZIP" is a bundle, a plain
// "story.zip" is not. Nothing is opened or read here.
bool isBundlePath(const QString& path) {
  const QString name = lastSegment(path).toLower();
  return name.endsWith(QLatin1String(".varnolet")) || name.endsWith(QLatin1String(".varnolet.zip"));
}

// Both tokens exist from the start, so dispose(), reset() and cancelScan() can use them without a
// null check before any scan has run.
AddController::AddController(services::Registry& registry)
    : Notifier(std::make_shared<const AddStateValue>(AddIdle{})),
      registry_(registry),
      scanToken_(std::make_shared<ScanCancelToken>()),
      analysisToken_(std::make_shared<ScanCancelToken>()) {}

AddController::~AddController() { dispose(); }

// Reached from the provider's dispose hook and again from the destructor; the liveness check makes
// the second call do nothing. Ending the liveness first silences publish() before the subscription
// and the analysis are stopped.
void AddController::dispose() {
  if (liveness_.ended()) return;
  liveness_.end();
  stopFollowing();
  analysisToken_->cancel();
}

// A review, a failure, a summary or a finished add does not count as busy, so a new drop may
// replace any of them.
bool AddController::busy() const {
  return stateAs<AddPicking>(state()) || stateAs<AddScanning>(state()) || stateAs<AddImporting>(state());
}

importengine::AddOptions AddController::options() const { return registry_.read(importengine::addOptionsProvider); }

// May be null, and callers have to check. handle() then falls back to addOneByOne(), while the
// other users return without doing anything.
std::shared_ptr<ImportEngine> AddController::engine() const {
  return registry_.read(importengine::importEngineProvider);
}

// Each call replaces the whole state object. A pointer obtained through stateAs() belongs to the
// old one, so whatever is still needed from it must be copied before publishing. After dispose()
// the value is dropped.
void AddController::publish(AddStateValue value) {
  if (liveness_.ended()) return;
  setState(std::make_shared<const AddStateValue>(std::move(value)));
}

// ---- entry points ----

QCoro::Task<void> AddController::addDropped(QStringList paths) {
  // A drop during a pick, a scan or an import is ignored, not queued.
  if (paths.isEmpty() || busy()) co_return;
  QCoro::Task<void> handling = handle(std::move(paths));
  co_await std::move(handling);
}

QCoro::Task<void> AddController::pickAndAdd() {
  if (busy()) co_return;
  const auto guard = liveness_.run();
  // Published before the picker opens, which makes busy() true and turns away a second pick or
  // drop while the dialog is up.
  publish(AddPicking{});
  QStringList picked;
  bool direct = false;
  try {
    const std::optional<importsettings::PathPicker> single = registry_.read(importsettings::audiobookPickerProvider);
    // The provider yields an optional that may itself hold an empty function, hence the two
    // checks. A book from this picker is marked direct and goes to the import without a review.
    if (single && *single) {
      QCoro::Task<std::optional<QString>> picking = (*single)();
      const std::optional<QString> path = co_await std::move(picking);
      if (path) picked << *path;
      direct = true;
    } else {
      const importsettings::FilesPicker many = registry_.read(importsettings::audiobookFilesPickerProvider);
      QCoro::Task<QStringList> picking = many();
      picked = co_await std::move(picking);
    }
  } catch (...) {
    // No path is known yet, so the message names "that file" and the failure carries no path,
    // which leaves retry() with nothing to do.
    if (!guard.ended()) publish(AddFailed{importErrorOf(std::current_exception(), QStringLiteral("that file")), std::nullopt});
    co_return;
  }
  if (guard.ended()) co_return;
  // An empty pick is a cancelled dialog, not an error: the state goes back to idle.
  if (picked.isEmpty()) {
    publish(AddIdle{});
    co_return;
  }
  QCoro::Task<void> handling = handle(std::move(picked), direct);
  co_await std::move(handling);
}

// The library flag does not change the picking. It travels to handle(), which uses it to decide
// whether a folder read as a single book is grouped again.
QCoro::Task<void> AddController::pickFolderAndAdd(bool library) {
  if (busy()) co_return;
  const auto guard = liveness_.run();
  publish(AddPicking{});
  std::optional<QString> folder;
  try {
    const importsettings::PathPicker picker = registry_.read(importsettings::folderPickerProvider);
    QCoro::Task<std::optional<QString>> picking = picker();
    folder = co_await std::move(picking);
  } catch (...) {
    if (!guard.ended()) publish(AddFailed{importErrorOf(std::current_exception(), QStringLiteral("that folder")), std::nullopt});
    co_return;
  }
  if (guard.ended()) co_return;
  if (!folder || folder->isEmpty()) {
    publish(AddIdle{});
    co_return;
  }
  QCoro::Task<void> handling = handle(QStringList{*folder}, false, library);
  co_await std::move(handling);
}

// Follows the source held in the shared options. Folder and library use the same picker and differ
// in the flag alone.
QCoro::Task<void> AddController::chooseSelected() {
  switch (options().source) {
    case importengine::AddSource::files: {
      QCoro::Task<void> picking = pickAndAdd();
      co_await std::move(picking);
      break;
    }
    case importengine::AddSource::folder:
    case importengine::AddSource::library: {
      QCoro::Task<void> picking = pickFolderAndAdd(options().source == importengine::AddSource::library);
      co_await std::move(picking);
      break;
    }
  }
}

// ---- handling paths ----

QCoro::Task<void> AddController::handle(QStringList paths, bool direct, bool library) {
  // One bundle among the paths decides for the whole set. Dropping "a.m4b" with "b.varnolet"
  // reaches openBundle() with two paths, which refuses both, naming the bundle.
  for (const QString& path : paths) {
    if (isBundlePath(path)) {
      openBundle(paths, path);
      co_return;
    }
  }
  auto engine = this->engine();
  if (!engine) {
    QCoro::Task<void> adding = addOneByOne(std::move(paths));
    co_await std::move(adding);
    co_return;
  }
  const auto guard = liveness_.run();
  // An earlier review may still be analysing; this scan is about to replace it.
  analysisToken_->cancel();
  auto token = std::make_shared<ScanCancelToken>();
  // cancelScan() works through the member, while this run keeps its own copy. A later scan that
  // replaces the member therefore cannot change which token this run checks.
  scanToken_ = token;
  publish(AddScanning{std::nullopt, kScanningLabel});

  try {
    auto grants = registry_.read(libraryimport::folderGrantsProvider);
    QCoro::Task<void> granting = grants->grantAll(paths);
    co_await std::move(granting);
  } catch (const std::exception& e) {
    diagnostics::AppLog::error(QStringLiteral("add: folder grants"), e);
  }
  if (guard.ended()) co_return;
  // The user may have cancelled while the grants were pending, when no scan was there yet to
  // notice it.
  if (token->cancelled()) {
    publish(AddIdle{});
    co_return;
  }

  ScanResult result;
  try {
    ImportEngine::ScanProgressCallback progress = [this, guard, token](const ScanProgress& p) {
      // A late report must not bring the scanning state back after a cancel or after the state has
      // moved on, so all three conditions are tested at each report.
      if (!guard.ended() && stateAs<AddScanning>(state()) && !token->cancelled()) publish(AddScanning{p, kScanningLabel});
    };
    QCoro::Task<ScanResult> scanning = engine->scan(paths, token.get(), std::move(progress));
    result = co_await std::move(scanning);
  } catch (...) {
    // The first path goes into the failure so that retry() has something to scan again.
    if (!guard.ended()) publish(AddFailed{importErrorOf(std::current_exception(), lastSegment(paths.front())), paths.front()});
    co_return;
  }
  if (guard.ended()) co_return;
  // Someone who chose a library folder expects several books, so the result is regrouped when all
  // roots were read as one book. A single root in another mode leaves the grouping as it is. The
  // check for empty roots is needed because all_of is true for an empty range.
  if (library && !result.roots.empty() &&
      std::all_of(result.roots.begin(), result.roots.end(),
                  [](const importscanner::ScanRoot& r) { return r.mode == ScanMode::singleBook; })) {
    result = engine->regroup(result);
  }
  if (token->cancelled() || result.cancelled) {
    publish(AddIdle{});
    co_return;
  }
  if (result.isEmpty()) {
    publish(AddFailed{nothingToAdd(result, paths), std::nullopt});
    co_return;
  }

  std::optional<ReviewSet> set;
  try {
    QCoro::Task<ReviewSet> reviewing = engine->review(result.candidates);
    set = co_await std::move(reviewing);
  } catch (const std::exception& e) {
    // The review opens all the same, without the index's and the preflight's findings.
    diagnostics::AppLog::error(QStringLiteral("add: review"), e);
    set = ReviewSet::fromScan(result.candidates);
  }
  if (guard.ended()) co_return;
  if (token->cancelled()) {
    publish(AddIdle{});
    co_return;
  }
  // The result is moved only here, since both ways of building the set above read its candidates.
  // From now on it is shared and unchangeable.
  auto scan = std::make_shared<const ScanResult>(std::move(result));
  // A direct add hands run() no review to return to, so a failure there cannot lead back to one.
  if (direct) {
    const QString title = set->items.empty() ? QString() : set->items.front()->title;
    QCoro::Task<void> running = run(set->buildCandidates(), title, scan, set->skipped());
    co_await std::move(running);
    co_return;
  }
  // One dropped folder gives a headline such as "3 books in /home/me/Books", with the full path;
  // several paths or a single file give just "3 books".
  QString headline = plural(static_cast<int>(set->items.size()), " book", " books");
  if (paths.size() == 1 && isDirectory(paths.front())) headline += QStringLiteral(" in ") + paths.front();
  openReview(std::move(*set), headline, std::nullopt, scan);
}

// Picks the most telling reason, so the order matters: a protected file first, then a path where
// issues arose and no file was seen, then a folder without audio. What remains is an unsupported
// file. Other than for a protected file, the error names the first path.
ImportException AddController::nothingToAdd(const ScanResult& result, const QStringList& paths) const {
  for (const ScanCandidate& c : result.candidates) {
    if (!c.drm.empty()) return ImportException(ImportProblem::drm, lastSegment(c.drm.front().path));
  }
  const QString name = paths.isEmpty() ? QString() : lastSegment(paths.front());
  if (!result.issues.empty() && result.filesSeen == 0) return ImportException(ImportProblem::missing, name);
  if (std::any_of(paths.begin(), paths.end(), isDirectory)) return ImportException(ImportProblem::empty, name);
  return ImportException(ImportProblem::unsupported, name);
}

void AddController::openBundle(const QStringList& paths, const QString& bundlePath) {
  const QString name = lastSegment(bundlePath);
  if (paths.size() > 1) {
    publish(AddFailed{importerrors::BundleOneAtATimeException(name), std::nullopt});
    return;
  }
  auto importer = registry_.read(bundle::desktopBundleImportProvider);
  if (!importer) {
    publish(AddFailed{ImportException(ImportProblem::unsupported, name), std::nullopt});
    return;
  }
  // The add flow lets go before the bundle importer starts: the state returns to idle, and the
  // open modal is closed if it is the add dialog. Any other modal stays open.
  publish(AddIdle{});
  auto modal = registry_.notifier(state::modalProvider);
  const state::ModalState open = modal->state();
  if (open && std::holds_alternative<state::AddAudiobookModalRequest>(*open)) modal->close();
  auto grants = registry_.read(libraryimport::folderGrantsProvider);
  // The lambda captures nothing and takes what it needs as parameters. Parameters are kept in the
  // coroutine's frame, whereas captures would die with the temporary lambda at its first
  // suspension. It does not touch the controller either, so the import continues if the controller
  // is disposed.
  diagnostics::runDetached([](std::shared_ptr<libraryimport::FolderGrants> grants,
                              std::shared_ptr<bundle::DesktopBundleImporter> importer, QString path) -> QCoro::Task<void> {
    try {
      QCoro::Task<void> granting = grants->grantAll(QStringList{path});
      co_await std::move(granting);
    } catch (const std::exception& e) {
      diagnostics::AppLog::error(QStringLiteral("add: folder grants"), e);
    }
    QCoro::Task<bundle::DesktopImportOutcome> opening = importer->run(path);
    co_await std::move(opening);
  }(grants, importer, bundlePath));
}

// The route without an import engine: no scan, no review and no batch, just one repository call
// per file. Folders are skipped rather than searched.
QCoro::Task<void> AddController::addOneByOne(QStringList paths) {
  const auto guard = liveness_.run();
  QStringList files;
  for (const QString& path : paths) {
    if (isDirectory(path)) continue;
    const QString ext = storage::pathExtension(path);
    // Protected extensions pass as well, so such a file reaches addAudiobook() and can fail with a
    // reason of its own instead of vanishing from the list here.
    if (audioingest::importableAudioExtensions().contains(ext) ||
        audioingest::drmProtectedAudioExtensions().contains(ext)) {
      files << path;
    }
  }
  if (files.isEmpty()) {
    publish(AddFailed{ImportException(ImportProblem::unsupported, lastSegment(paths.value(0))), std::nullopt});
    co_return;
  }
  std::optional<repositories::Book> first;
  std::optional<ImportException> firstError;
  std::optional<QString> firstFailed;
  for (const QString& file : files) {
    publish(AddImporting{lastSegment(file), std::nullopt, {}});
    try {
      auto repository = registry_.read(repositories::libraryRepositoryProvider);
      QCoro::Task<repositories::Book> adding = repository->addAudiobook(file);
      repositories::Book book = co_await std::move(adding);
      if (!first) first = std::move(book);
    } catch (...) {
      // One failure does not stop the rest, and the first is the one remembered. With three files
      // of which the second fails, the loop adds the other two and the flow ends in AddDone with
      // the first book.
      if (!firstError) {
        firstError = importErrorOf(std::current_exception(), lastSegment(file));
        firstFailed = file;
      }
    }
    if (guard.ended()) co_return;
  }
  // The file list is not empty here, and each pass sets either a book or an error. Without a book,
  // firstError is therefore filled and may be dereferenced.
  if (!first) {
    publish(AddFailed{*firstError, firstFailed});
    co_return;
  }
  publish(AddDone{*first, std::nullopt, {}, false});
  registry_.read(notifications::desktopNotificationsProvider)->importFinished(*first);
}

// ---- the review ----

void AddController::openReview(ReviewSet set, QString headline, std::optional<QString> note,
                               std::shared_ptr<const ScanResult> scan) {
  auto shared = std::make_shared<ReviewSet>(std::move(set));
  AddReview review;
  review.reviewSet = shared;
  review.scan = std::move(scan);
  review.headline = std::move(headline);
  review.note = std::move(note);
  // The focus starts where the user is needed most: the first item awaiting a decision, otherwise
  // the first ready one, otherwise the first that cannot be added. With no items it stays unset.
  for (ReviewGroup group : {ReviewGroup::needsDecision, ReviewGroup::ready, ReviewGroup::cantAdd}) {
    const auto items = shared->inGroup(group);
    if (!items.empty()) {
      review.focusId = items.front()->id();
      break;
    }
  }
  review.analyzed = 0;
  review.analysisTotal = static_cast<int>(shared->items.size());
  // The review must be the state before analyze() is called. A QCoro task starts running at once,
  // and analyze() ignores progress for a set that is not in the current state.
  publish(std::move(review));
  diagnostics::runDetached(analyze(shared));
}

QCoro::Task<void> AddController::analyze(std::shared_ptr<ReviewSet> set) {
  auto engine = this->engine();
  if (!engine) co_return;
  const auto guard = liveness_.run();
  auto token = std::make_shared<ScanCancelToken>();
  // A fresh token for each analysis: a cancelled one stays cancelled. The earlier analysis is not
  // stopped here, so callers cancel the old token before they open another review.
  analysisToken_ = token;
  // The review of this set while it is still the state and the analysis still counts.
  const auto current = [this, guard, token, set]() -> const AddReview* {
    if (guard.ended() || token->cancelled()) return nullptr;
    const AddReview* review = stateAs<AddReview>(state());
    return review && review->reviewSet == set ? review : nullptr;
  };
  try {
    ImportEngine::AnalysisProgress progress = [this, current](int done, int total) {
      const AddReview* review = current();
      if (!review) return;
      AddReview::Changes changes;
      changes.analyzed = done;
      changes.analysisTotal = total;
      publish(review->copyWith(changes));
    };
    QCoro::Task<void> analyzing = engine->analyze(set, token.get(), std::move(progress));
    co_await std::move(analyzing);
  } catch (const std::exception& e) {
    diagnostics::AppLog::error(QStringLiteral("add: review analysis"), e);
  } catch (...) {
    diagnostics::ignoreFailure("add.reviewAnalysis");
  }
  // Runs after a failed analysis too, so its progress does not stay on screen. After a cancel it
  // is skipped and the counts remain, which is how backToReview() can tell that an analysis was
  // interrupted.
  if (const AddReview* review = current()) {
    AddReview::Changes changes;
    changes.clearAnalysis = true;
    publish(review->copyWith(changes));
  }
}

// The common path for the review edits below. Outside a review they do nothing. The change runs
// before this returns, which is why the callers may capture their arguments by reference.
void AddController::changeReview(const std::function<AddReview(const AddReview&)>& change) {
  const AddReview* review = stateAs<AddReview>(state());
  if (!review) return;
  publish(change(*review));
}

void AddController::edit(const review::ReviewChange& change) {
  changeReview([&change](const AddReview& r) { return review::editReview(r, change); });
}

void AddController::focus(const QString& id, bool additive) {
  changeReview([&id, additive](const AddReview& r) { return review::focusReview(r, id, additive); });
}

void AddController::focusMove(int step) {
  changeReview([step](const AddReview& r) { return review::focusMoveReview(r, step); });
}

void AddController::toggleFocusedIncluded() {
  changeReview([](const AddReview& r) { return review::toggleFocusedIncluded(r); });
}

void AddController::mergeSelection() {
  changeReview([](const AddReview& r) { return review::mergeSelection(r); });
}

// True means that the import was started, not that it succeeded. With nothing to import it returns
// false and the review stays as it is.
bool AddController::confirmAdd() {
  const AddReview* review = stateAs<AddReview>(state());
  if (!review) return false;
  std::vector<ScanCandidate> candidates = review->reviewSet->buildCandidates();
  if (candidates.empty()) return false;
  analysisToken_->cancel();
  // One candidate lends its own title; five give "5 books". It stands in whenever a snapshot has
  // no current title.
  const QString title = candidates.size() == 1 ? candidates.front().title
                                               : QString::number(candidates.size()) + QStringLiteral(" books");
  // Folders are worth remembering only if a root held more than a single book. A review opened by
  // rescan() or addSkippedAgain() has no scan and so remembers nothing.
  const bool remember =
      review->scan && std::any_of(review->scan->roots.begin(), review->scan->roots.end(),
                                  [](const importscanner::ScanRoot& r) { return r.mode != ScanMode::singleBook; });
  // The review is copied into the call before run() publishes the importing state and releases the
  // original. The copy shares the same set, so the user's edits are still there if the add fails
  // and backToReview() restores it.
  diagnostics::runDetached(
      run(std::move(candidates), title, review->scan, review->reviewSet->skipped(), remember, *review));
  return true;
}

void AddController::backToReview() {
  const AddFailed* failed = stateAs<AddFailed>(state());
  if (!failed || !failed->review) return;
  // A copy, because the failure that owns the review is released by the publish below.
  AddReview review = *failed->review;
  // An analysis the add stopped goes on where it was.
  const bool analysing = review.analyzing();
  const std::shared_ptr<ReviewSet> set = review.reviewSet;
  publish(std::move(review));
  if (analysing) diagnostics::runDetached(analyze(set));
}

// ---- the batch ----

void AddController::followSnapshots(const std::shared_ptr<ImportEngine>& engine, QString title,
                                    std::vector<SkippedBook> skipped) {
  // Drops the previous subscription, so one batch is followed at a time.
  stopFollowing();
  batchContext_ = std::make_unique<QObject>();
  batchSub_ = engine->onSnapshot(batchContext_.get(), [this, title, skipped](const BatchSnapshot& s) {
    // A snapshot that arrives after the import has ended must not replace the result.
    if (!stateAs<AddImporting>(state())) return;
    publish(AddImporting{s.currentTitle.value_or(title), s, skipped});
  });
}

// Wraps one engine step, a batch or a retry, with the importing state and the live snapshots. It
// yields true if the step completed while the controller was alive. On false the failure has
// already been published or the controller has ended, so callers return without touching members.
QCoro::Task<bool> AddController::following(std::shared_ptr<ImportEngine> engine, QString title,
                                           std::vector<SkippedBook> skipped, std::function<QCoro::Task<void>()> step,
                                           std::optional<AddReview> from) {
  const auto guard = liveness_.run();
  publish(AddImporting{title, std::nullopt, skipped});
  // Comes after the importing state is published, since the snapshot handler ignores anything that
  // arrives in another state.
  followSnapshots(engine, title, skipped);
  try {
    QCoro::Task<void> stepping = step();
    co_await std::move(stepping);
  } catch (...) {
    if (!guard.ended()) {
      stopFollowing();
      publish(AddFailed{importErrorOf(std::current_exception(), title), std::nullopt, std::move(from)});
    }
    co_return false;
  }
  if (guard.ended()) co_return false;
  stopFollowing();
  co_return true;
}

void AddController::stopFollowing() {
  if (batchSub_) QObject::disconnect(*batchSub_);
  batchSub_.reset();
  batchContext_.reset();
}

QCoro::Task<void> AddController::run(std::vector<ScanCandidate> candidates, QString title,
                                     std::shared_ptr<const ScanResult> scan, std::vector<SkippedBook> skipped,
                                     bool remember, std::optional<AddReview> from) {
  auto engine = this->engine();
  if (!engine) co_return;
  const auto guard = liveness_.run();
  // The options are read once, so changing them during the import does not affect the running
  // batch.
  const importengine::AddOptions opts = options();
  // Filled for "now" alone. With any other choice the engine is given no value; "ask" is dealt
  // with in finish() once the books exist.
  std::optional<bool> transcribeAfter;
  if (opts.transcribe == importsettings::TranscribeChoice::now) transcribeAfter = true;
  BatchSnapshot final;
  // Capturing by reference works because run() stays suspended, with its frame intact, until
  // following() is done, and following() holds the lambda in its own step parameter meanwhile.
  QCoro::Task<bool> running = following(engine, title, skipped, [&]() -> QCoro::Task<void> {
    QCoro::Task<BatchSnapshot> batch = engine->run(std::move(candidates), opts.copy, transcribeAfter);
    final = co_await std::move(batch);
  }, from);
  const bool ran = co_await std::move(running);
  if (!ran) co_return;
  // Roots are remembered after the batch has run, so an import that threw leaves none behind.
  // Single-book roots are passed over, and a root that cannot be saved is logged without holding
  // up the others.
  if (remember && scan) {
    for (const importscanner::ScanRoot& root : scan->roots) {
      if (root.mode == ScanMode::singleBook) continue;
      try {
        QCoro::Task<void> remembering = engine->rememberRoot(root.path, root.mode);
        co_await std::move(remembering);
      } catch (const std::exception& e) {
        diagnostics::AppLog::error(QStringLiteral("add: remember library folder"), e);
      }
      if (guard.ended()) co_return;
    }
  }
  QCoro::Task<void> finishing = finish(std::move(final), std::move(skipped), std::move(from));
  co_await std::move(finishing);
}

QCoro::Task<void> AddController::finish(BatchSnapshot snapshot, std::vector<SkippedBook> skipped,
                                        std::optional<AddReview> from) {
  const auto guard = liveness_.run();
  // The ids describe the latest batch; answerTranscribe() depends on them. A finished item without
  // a book id counts towards done but adds no id.
  addedIds_.clear();
  int done = 0;
  for (const BatchItem& item : snapshot.items) {
    if (item.state != BatchItemState::done) continue;
    ++done;
    if (item.bookId) addedIds_.push_back(*item.bookId);
  }
  if (addedIds_.empty()) {
    // A lone failed book is shown as a plain failure with its review to go back to. With several
    // items, or no error to show, the summary lists the outcome instead.
    if (snapshot.items.size() == 1 && snapshot.items.front().state == BatchItemState::failed &&
        snapshot.items.front().error) {
      publish(AddFailed{*snapshot.items.front().error, std::nullopt, std::move(from)});
    } else {
      publish(AddSummary{std::move(snapshot), std::move(skipped)});
    }
    co_return;
  }
  std::optional<repositories::Book> book;
  // The book is read back for display. If that fails the import still stands, so the summary is
  // shown rather than an error.
  try {
    auto repository = registry_.read(repositories::libraryRepositoryProvider);
    QCoro::Task<repositories::Book> reading = repository->bookById(addedIds_.front());
    book = co_await std::move(reading);
  } catch (...) {
    book.reset();
  }
  if (guard.ended()) co_return;
  if (!book) {
    publish(AddSummary{std::move(snapshot), std::move(skipped)});
    co_return;
  }
  const bool ask = options().transcribe == importsettings::TranscribeChoice::ask;
  const int needAttention = snapshot.needAttention();
  // A single book without trouble needs no batch details. Otherwise the snapshot goes along: of
  // three books with one added and two failed, AddDone shows the added book and still carries all
  // three items.
  const bool plain = snapshot.items.size() <= 1 && needAttention == 0 && skipped.empty();
  std::optional<BatchSnapshot> carried;
  if (!plain) carried = snapshot;
  publish(AddDone{*book, carried, std::move(skipped), ask});
  auto notes = registry_.read(notifications::desktopNotificationsProvider);
  // The choice depends on how many were added, not on how many were tried: one success out of
  // three sends the single-book notification.
  if (done == 1) {
    notes->importFinished(*book);
  } else {
    notes->importBatchFinished(done, needAttention);
  }
}

// ---- after a batch ----

QCoro::Task<void> AddController::answerTranscribe(bool yes, StartOne startOne) {
  // Holding the state keeps the done pointer valid across the awaits, and later shows
  // clearQuestion() which question was answered.
  const AddState asked = state();
  const AddDone* done = stateAs<AddDone>(asked);
  if (!done || !done->askTranscribe || asking_) co_return;
  const auto guard = liveness_.run();
  auto transcription = registry_.read(repositories::transcriptionServiceProvider);
  // Exactly one added book goes through the caller's startOne, which may still decline. Several
  // books, or a "no", take the path below.
  if (yes && addedIds_.size() == 1 && addedIds_.front() == done->book.id) {
    // Blocks a second answer while the first is still being confirmed; the question remains in the
    // state during that time.
    asking_ = true;
    const repositories::Book book = done->book;
    std::optional<bool> started;
    bool failed = !startOne;
    if (startOne) {
      std::function<QCoro::Task<void>()> start = [this, guard, asked, transcription, id = book.id]() -> QCoro::Task<void> {
        if (!guard.ended()) clearQuestion(asked);
        QCoro::Task<void> starting = transcription->start(id);
        co_await std::move(starting);
      };
      try {
        QCoro::Task<bool> confirming = startOne(book, std::move(start));
        started = co_await std::move(confirming);
      } catch (...) {
        failed = true;
      }
    }
    if (guard.ended()) co_return;
    asking_ = false;
    // An answer of false leaves the question standing so it can be answered again. A start or a
    // failure removes it.
    if (failed || (started && *started)) clearQuestion(asked);
    co_return;
  }
  AddDone answered = *done;
  answered.askTranscribe = false;
  // The question disappears before the first start, so a slow service cannot be asked twice.
  publish(std::move(answered));
  if (!yes) co_return;
  // A copy, because another batch may refill addedIds_ while a start is awaited.
  const std::vector<QString> ids = addedIds_;
  for (const QString& id : ids) {
    try {
      QCoro::Task<void> starting = transcription->start(id);
      co_await std::move(starting);
    } catch (const std::exception& e) {
      diagnostics::AppLog::error(QStringLiteral("add: start transcription"), e);
    } catch (...) {
      diagnostics::ignoreFailure("add.startTranscription");
    }
    if (guard.ended()) co_return;
  }
}

// Acts only if the asked state is still the very same object. A repeated call therefore does
// nothing, as the first one replaced it, and a newer result is left alone.
void AddController::clearQuestion(const AddState& asked) {
  if (liveness_.ended() || state() != asked) return;
  const AddDone* done = stateAs<AddDone>(asked);
  if (!done) return;
  AddDone answered = *done;
  answered.askTranscribe = false;
  publish(std::move(answered));
}

QCoro::Task<void> AddController::retry() {
  const AddFailed* failed = stateAs<AddFailed>(state());
  if (!failed || !failed->path) co_return;
  // Copied out because handle() publishes a new state and thereby releases the failure that holds
  // the path.
  const QString path = *failed->path;
  QCoro::Task<void> handling = handle(QStringList{path});
  co_await std::move(handling);
}

QCoro::Task<void> AddController::retryBook(QString candidateId) {
  auto engine = this->engine();
  if (!engine) co_return;
  // The skipped books are taken over from the old state before it is replaced, so that they appear
  // again in the next result.
  std::vector<SkippedBook> skipped;
  if (const AddSummary* summary = stateAs<AddSummary>(state())) {
    skipped = summary->skipped;
  } else if (const AddDone* done = stateAs<AddDone>(state())) {
    skipped = done->skipped;
  } else {
    co_return;
  }
  QString title = QStringLiteral("this book");
  // The title is for display: the item's own, then the candidate's, and "this book" when neither
  // gives any text or the id is not found.
  for (const BatchItem& item : engine->current().items) {
    if (item.candidate.id != candidateId) continue;
    title = item.title.value_or(item.candidate.title);
    if (title.isEmpty()) title = QStringLiteral("this book");
    break;
  }
  QCoro::Task<bool> retrying =
      following(engine, title, skipped, [&]() -> QCoro::Task<void> { return engine->retry(candidateId); });
  const bool retried = co_await std::move(retrying);
  if (!retried) co_return;
  // retry() returns no snapshot of its own, so the result is taken from the engine's current one.
  QCoro::Task<void> finishing = finish(engine->current(), std::move(skipped));
  co_await std::move(finishing);
}

QCoro::Task<void> AddController::addSkippedAgain(SkippedBook book) {
  auto engine = this->engine();
  if (!engine || !book.item) co_return;
  const auto guard = liveness_.run();
  // Works on a copy, so the skipped entry still shown elsewhere keeps its own selection.
  ScanCandidate again = book.item->candidate.copy();
  again.selected = true;
  QCoro::Task<ReviewSet> reviewing = engine->review({again});
  ReviewSet set = co_await std::move(reviewing);
  if (guard.ended()) co_return;
  // Done after the engine's review, replacing its duplicate finding with the one already known and
  // settling the choice. Otherwise the user would have to decide again on a book they just asked
  // to add.
  for (const auto& item : set.items) {
    item->duplicate = book.item->duplicate;
    item->dupChoice = review::DupChoice::addAgain;
  }
  analysisToken_->cancel();
  openReview(std::move(set), QStringLiteral("1 book"), std::nullopt, nullptr);
}

// Follows the same course as handle() for a folder already remembered, but asks the engine for
// what is new there and always ends in a review, never in a direct import.
QCoro::Task<void> AddController::rescan(importindex::LibraryRoot root) {
  auto engine = this->engine();
  if (busy() || !engine) co_return;
  const auto guard = liveness_.run();
  analysisToken_->cancel();
  auto token = std::make_shared<ScanCancelToken>();
  scanToken_ = token;
  const QString name = lastSegment(root.path);
  const QString label = QStringLiteral("Looking through ") + name;
  publish(AddScanning{std::nullopt, label});
  rescan::RescanResult result;
  try {
    ImportEngine::ScanProgressCallback progress = [this, guard, token, label](const ScanProgress& p) {
      if (!guard.ended() && stateAs<AddScanning>(state()) && !token->cancelled()) publish(AddScanning{p, label});
    };
    QCoro::Task<rescan::RescanResult> rescanning = engine->rescan(root, token.get(), std::move(progress));
    result = co_await std::move(rescanning);
  } catch (...) {
    if (!guard.ended()) publish(AddFailed{importErrorOf(std::current_exception(), name), std::nullopt});
    co_return;
  }
  if (guard.ended()) co_return;
  if (token->cancelled()) {
    publish(AddIdle{});
    co_return;
  }
  if (result.rootMissing) {
    publish(AddFailed{ImportException(ImportProblem::missing, name), std::nullopt});
    co_return;
  }
  // Nothing new is a result, not a failure, and has its own state, which carries the full rescan
  // outcome.
  if (result.candidates.empty()) {
    publish(AddRescanned{std::move(result)});
    co_return;
  }
  QCoro::Task<ReviewSet> reviewing = engine->review(result.candidates);
  ReviewSet set = co_await std::move(reviewing);
  if (guard.ended()) co_return;
  const int count = static_cast<int>(result.candidates.size());
  // Two candidates in a folder named "Shelf" give "2 new books in Shelf".
  const QString headline = plural(count, " new book", " new books") + QStringLiteral(" in ") + name;
  std::optional<QString> note;
  if (result.healedFiles > 0) {
    note = plural(result.healedFiles, " moved file was found again.", " moved files were found again.");
  }
  openReview(std::move(set), headline, note, nullptr);
}

QCoro::Task<std::vector<importindex::LibraryRoot>> AddController::libraryFolders() {
  auto engine = this->engine();
  if (!engine) co_return std::vector<importindex::LibraryRoot>{};
  QCoro::Task<std::vector<importindex::LibraryRoot>> reading = engine->roots();
  co_return co_await std::move(reading);
}

QCoro::Task<void> AddController::forgetFolder(QString path) {
  auto engine = this->engine();
  if (!engine) co_return;
  QCoro::Task<void> forgetting = engine->forgetRoot(std::move(path));
  co_await std::move(forgetting);
}

// ---- returning and stopping ----

void AddController::reset() {
  // A running pick, scan or import is not interrupted; those have their own ways to stop.
  if (busy()) return;
  analysisToken_->cancel();
  publish(AddIdle{});
}

void AddController::backToChoose() {
  if (!stateAs<AddReview>(state())) return;
  analysisToken_->cancel();
  publish(AddIdle{});
}

// Only raises the flag. The idle state is published by the running handle() or rescan() when it
// next checks the token.
void AddController::cancelScan() {
  if (stateAs<AddScanning>(state())) scanToken_->cancel();
}

// Leaves the state alone: it stays on importing until the engine's step returns and the code
// awaiting it publishes the result.
void AddController::cancelImport() {
  if (auto engine = this->engine()) engine->cancel();
}

// The options live in their provider, not in the controller. This and the two setters below change
// one field on a copy and hand the whole value back, so the other choices are kept.
void AddController::setCopy(bool copy) {
  registry_.notifier(importengine::addOptionsProvider)->update([copy](importengine::AddOptions o) {
    o.copy = copy;
    return o;
  });
}

void AddController::setSource(importengine::AddSource source) {
  registry_.notifier(importengine::addOptionsProvider)->update([source](importengine::AddOptions o) {
    o.source = source;
    return o;
  });
}

void AddController::setTranscribe(importsettings::TranscribeChoice choice) {
  registry_.notifier(importengine::addOptionsProvider)->update([choice](importengine::AddOptions o) {
    o.transcribe = choice;
    return o;
  });
}

const services::NotifierProvider<AddController> addControllerProvider{
    "addControllerProvider", [](services::Ref& ref) {
      auto controller = std::make_shared<AddController>(ref.registry());
      // A weak pointer, so that the hook does not keep the controller alive. The explicit
      // dispose() matters because a running coroutine may still hold the controller after the
      // provider lets it go.
      ref.onDispose([weak = std::weak_ptr<AddController>(controller)] {
        if (auto live = weak.lock()) live->dispose();
      });
      return controller;
    }};

QCoro::Task<void> openHandedOver(services::Registry& registry, QStringList paths) {
  state::openAddAudiobook(registry, false);
  // The shared pointer stays in this coroutine's frame, so the controller outlives the await even
  // if the provider drops it.
  std::shared_ptr<AddController> controller = registry.notifier(addControllerProvider);
  QCoro::Task<void> handOver = controller->addDropped(std::move(paths));
  co_await std::move(handOver);
}

}  // namespace vn::add
