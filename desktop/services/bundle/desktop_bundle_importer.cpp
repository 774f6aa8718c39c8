// The bundle import run, its events and the roll forward at start-up.
#include "desktop/services/bundle/desktop_bundle_importer.h"
#include "shared/core/services/inert_defaults.h"

#include "desktop/services/bundle/bundle_import_facts.h"
#include "shared/core/db/app_database.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/platform/file_system_error.h"
#include "shared/core/platform/free_disk_space.h"
#include "shared/core/sync/app_version.h"
#include "shared/core/sync/atomic_replace.h"
#include "shared/core/sync/bundle/bundle_import_plan.h"
#include "shared/core/sync/bundle/bundle_worker.h"
#include "shared/core/sync/wire_patterns.h"
#include "shared/core/util/capped_json/capped_json.h"
#include "shared/core/util/text/outside_text.h"
#include "shared/core/util/uuid/uuid_v4.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace vn::bundle {

namespace {

using diagnostics::AppLog;

// Hands the log only the name of the error's type. The message stays out of the entry, and for a
// file system error that message may carry a path.
void logImportError(std::exception_ptr error) {
  AppLog::error(QStringLiteral("bundle.import"), DesktopBundleImportFailure(AppLog::errorTypeName(error)));
}

// Unwraps the stored exception so that sync::isNoSpace can judge it. Something thrown that is no
// std::exception counts as "not a space problem".
bool isNoSpace(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return sync::isNoSpace(e);
  } catch (...) {
    return false;
  }
}

// Info for the refusals a user can act on, an error for a broken file.
DesktopImportOutcome refusalOf(sync::BundleProblem problem, const QString& title) {
  using P = sync::BundleProblem;
  const QString text = importcopy::problemText(problem, title);
  // A problem outside these four comes out as an error, so a new refusal the user can resolve has
  // to be added here to be shown as info.
  const bool info = problem == P::pcJobLive || problem == P::bookImporting || problem == P::noAudioNoBook ||
                    problem == P::chaptersDiffer;
  return info ? DesktopImportOutcome::info(text) : DesktopImportOutcome::error(text);
}

}  // namespace

// The cancel token: requests count until it is closed.
struct DesktopBundleImporter::Cancel {
  async::Promise<std::monostate> requested;
  std::shared_ptr<BundleCancellable> cancellable = std::make_shared<BundleCancellable>(true);

  // Ignores a request once cancellable is false, and ignores a second one, so the promise
  // completes at most once.
  void request() const {
    if (cancellable->state() && !requested.isCompleted()) requested.complete({});
  }
  // The checks call this between awaited steps, because a request does not interrupt an await by
  // itself. The exception travels up to checkAndCommit, which drops the work folder and answers
  // "cancelled".
  void check() const {
    if (requested.isCompleted()) throw sync::BundleCancelled();
  }
  // Honours a request that came before the close, by throwing, and makes request() ignore those
  // that come after. Setting the flag without the check first would lose a request already made.
  void close() const {
    check();
    cancellable->set(false);
  }
};

struct DesktopBundleImporter::Run {
  std::shared_ptr<Cancel> cancel = std::make_shared<Cancel>();
  std::shared_ptr<BundleProgress> progress = std::make_shared<BundleProgress>();
  // Empty until the bundle has opened. A run refused before that emits no Started event and has
  // nothing to complete at its end.
  std::optional<async::Promise<std::monostate>> done;
};

const services::Provider<std::shared_ptr<DesktopBundleImporter>> desktopBundleImportProvider{
    "desktopBundleImportProvider", [](services::Ref&) { return std::shared_ptr<DesktopBundleImporter>(); }};
VN_INERT_DEFAULT(desktopBundleImportProvider)

QCoro::Task<sync::OpenedBundle> openBundleInWorker(QString path, QString ownVersion) {
  std::function<sync::OpenedBundle(sync::BundleWorkerContext&)> job = [path, ownVersion](sync::BundleWorkerContext&) {
    return sync::openBundle(path, sync::BundleReaderApp::desktop, ownVersion);
  };
  QCoro::Task<sync::OpenedBundle> running = sync::runBundleWorker<sync::OpenedBundle>(std::move(job));
  sync::OpenedBundle opened = co_await std::move(running);
  co_return opened;
}

QCoro::Task<void> extractVerifiedInWorker(sync::OpenedBundle bundle, std::vector<sync::BundleFile> files, QString workFolder,
                                          bool verifyRest, BundleExtractProgress onProgress,
                                          async::Promise<std::monostate> cancel) {
  // Captures everything by value, so the job owns the bundle and the file list it works on and
  // does not lean on the caller's variables while it runs.
  std::function<void(sync::BundleWorkerContext&)> job = [bundle = std::move(bundle), files = std::move(files), workFolder,
                                                         verifyRest](sync::BundleWorkerContext& context) {
    // Maps each file to its place in the work folder. A path that maps to nothing, or to a place
    // outside the extraction folder, ends the extraction with BundleDamaged, which extractInto
    // turns into the text for a damaged bundle.
    const sync::BundleDestination destination = [workFolder](const sync::BundleFile& file) {
      const auto path = extractedPathOf(workFolder, file.path);
      if (!path || !liesInExtractionFolder(workFolder, *path)) {
        throw sync::BundleDamaged(sync::BundleProblem::damaged, QStringLiteral("files.path"));
      }
      return *path;
    };
    // The cancel test and the progress callback come from the worker context; their other ends are
    // the cancel promise and onProgress given to runBundleWorker below.
    sync::extractVerified(bundle, files, destination, context.cancelTest(), context.progressCallback(), verifyRest);
  };
  QCoro::Task<void> running = sync::runBundleWorker<void>(std::move(job), cancel, std::move(onProgress));
  co_await std::move(running);
}

// Fills in a default for each optional service, so the rest of the class can call them without
// testing. The lock table is required and refused at construction. phoneSide gets no default and
// has to come from the caller, while boardActive may stay empty because checkBundle tests it.
DesktopBundleImporter::DesktopBundleImporter(DesktopBundleImporterServices services) : services_(std::move(services)) {
  if (!services_.commit.locks) throw std::invalid_argument("DesktopBundleImporter needs the per-book lock table");
  if (!services_.open) {
    services_.open = [](QString path) { return openBundleInWorker(std::move(path), QString::fromLatin1(sync::kDesktopAppVersion)); };
  }
  if (!services_.extract) services_.extract = extractVerifiedInWorker;
  if (!services_.importRoot) {
    // Copies the paths pointer now; a later change to services_.commit.paths would not move the
    // import root.
    services_.importRoot = [paths = services_.commit.paths] { return desktopBundleImportRoot(*paths); };
  }
  if (!services_.freeBytes) services_.freeBytes = [](const QString& folder) { return platform::freeDiskBytes(folder); };
  if (!services_.uuid) services_.uuid = [] { return uuid::uuidV4(); };
  if (!services_.commit.nowMs) services_.commit.nowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
  if (!services_.gate) services_.gate = std::make_shared<BundleBusyGate>();
}

// The returned handle is the owner of the listener, and listeners_ keeps only a weak pointer.
// Letting go of the handle is therefore how a listener unsubscribes.
std::shared_ptr<void> DesktopBundleImporter::listen(Listener listener) {
  auto held = std::make_shared<Listener>(std::move(listener));
  listeners_.push_back(held);
  if (!untold_.empty()) {
    // After the listener's owner has finished setting itself up.
    std::weak_ptr<Listener> weak = held;
    // Emptying untold_ here gives the stored outcomes to the first listener alone. The weak
    // pointer is locked anew for each outcome, so a listener that drops its handle while handling
    // one is not called for the next.
    QTimer::singleShot(0, [weak, outcomes = std::exchange(untold_, {})] {
      for (const DesktopImportOutcome& outcome : outcomes) {
        if (auto l = weak.lock()) (*l)(BundleImportFinished{outcome});
      }
    });
  }
  return held;
}

void DesktopBundleImporter::tell(const DesktopImportOutcome& outcome) {
  if (disposed_) return;
  // Tests for a living listener and not for an empty list, since dropped listeners stay in
  // listeners_ as expired entries until the next publish clears them.
  const bool heard = std::any_of(listeners_.begin(), listeners_.end(),
                                 [](const std::weak_ptr<Listener>& l) { return !l.expired(); });
  if (!heard) {
    untold_.push_back(outcome);
    return;
  }
  publish(BundleImportFinished{outcome});
}

void DesktopBundleImporter::dispose() {
  disposed_ = true;
  listeners_.clear();
}

void DesktopBundleImporter::publish(const BundleImportEvent& event) {
  if (disposed_) return;
  // Collects strong pointers before calling anyone. A listener may then subscribe another or drop
  // a handle during its call without upsetting the loop, and the function being called stays alive
  // until it returns.
  std::vector<std::shared_ptr<Listener>> live;
  std::erase_if(listeners_, [](const std::weak_ptr<Listener>& l) { return l.expired(); });
  for (const auto& weak : listeners_) {
    if (auto l = weak.lock()) live.push_back(l);
  }
  for (const auto& l : live) {
    try {
      (*l)(event);
    } catch (...) {
      // One listener's exception is logged and the remaining listeners still get the event. It
      // does not reach the import that published it.
      logImportError(std::current_exception());
    }
  }
}

// ---- run

QCoro::Task<DesktopImportOutcome> DesktopBundleImporter::run(QString path) {
  // The gate admits one holder at a time. A run that finds it taken answers "busy" with a Finished
  // event and no Started, and leaves the import under way untouched.
  auto hold = BundleGateHold::enter(services_.gate);
  if (!hold) {
    const DesktopImportOutcome busy = DesktopImportOutcome::info(importcopy::kBusy);
    publish(BundleImportFinished{busy});
    co_return busy;
  }
  auto state = std::make_shared<Run>();
  DesktopImportOutcome outcome;
  try {
    QCoro::Task<DesktopImportOutcome> running = importRun(path, state);
    outcome = co_await std::move(running);
  } catch (...) {
    // importRun turns the failures it expects into outcomes itself. What lands here is the rest,
    // for example an exception from finding the import root or making an id.
    logImportError(std::current_exception());
    outcome = DesktopImportOutcome::error(importcopy::kCouldNotAdd);
  }
  // Frees the gate before anyone hears of the end, so a listener that starts the next import from
  // its Finished event is not told "busy". The done promise completes before Finished is
  // published.
  hold.reset();
  if (state->done) state->done->complete({});
  publish(BundleImportFinished{outcome});
  co_return outcome;
}

// Opens the bundle, announces the run and starts its journal. Until the open succeeds nothing has
// been written under the import root, so the early returns have no folder to drop.
QCoro::Task<DesktopImportOutcome> DesktopBundleImporter::importRun(QString path, std::shared_ptr<Run> run) {
  std::optional<sync::OpenedBundle> opened;
  try {
    QCoro::Task<sync::OpenedBundle> opening = services_.open(path);
    opened = co_await std::move(opening);
  } catch (const sync::BundleDamaged& damaged) {
    // No manifest could be read at this point, so the text is built with an empty title.
    co_return DesktopImportOutcome::error(importcopy::problemText(damaged.problem(), {}));
  } catch (const sync::BundleManifestException& refused) {
    co_return DesktopImportOutcome::error(importcopy::problemText(refused.problem(), {}));
  } catch (const platform::FileSystemError&) {
    co_return DesktopImportOutcome::error(importcopy::kCouldNotOpen);
  } catch (...) {
    logImportError(std::current_exception());
    co_return DesktopImportOutcome::error(importcopy::kCouldNotOpen);
  }
  // Has to be set before the event is built, because the event takes its own copy of the promise
  // and run() completes it at the end. The cancel function holds the Cancel object alone, so it
  // stays callable after the run is over.
  run->done.emplace();
  const std::shared_ptr<Cancel> cancel = run->cancel;
  publish(BundleImportStarted{run->progress, *run->done, cancel->cancellable, [cancel] { cancel->request(); }});

  const QString root = services_.importRoot();
  DesktopBundleJournal journal;
  journal.importId = services_.uuid();
  journal.createdAtMs = services_.commit.nowMs();
  journal.phase = kPhaseChecking;
  // Read before the bundle is moved into checkAndCommit below.
  journal.bundleId = opened->manifest.bundleId;
  QCoro::Task<DesktopImportOutcome> checking = checkAndCommit(run, std::move(*opened), root, journal);
  co_return co_await std::move(checking);
}

// One run's state from the first check to the commit.
struct DesktopBundleImporter::Check {
  std::shared_ptr<Run> run;
  sync::OpenedBundle bundle;
  QString root;
  QString work;
  DesktopBundleJournal journal;
  QString title;
  // checkBundle fills this and the fields after it as it goes: first the phone side, then
  // matchLocalBook sets the candidate, the chosen book and the choice. Later steps dereference
  // phoneSide and choice without testing them, so that order has to stay.
  std::optional<BundlePhoneSide> phoneSide;
  // The local book the bundle matches, and that book again once the bundle
  // chose it.
  std::optional<BundleCandidate> candidate;
  std::optional<BundleCandidate> chosen;
  std::optional<sync::CandidateChoice> choice;

  const sync::BundleManifest& manifest() const { return bundle.manifest; }
  void discard() const { discardImport(root, journal.importId); }
};

namespace {

// The transcripts and the e-book's document and alignment, extracted before
// the plan.
std::vector<sync::BundleFile> filesBeforePlan(const sync::BundleManifest& manifest) {
  // These are in the work folder before bundleFactsOf is given that folder to measure the bundle
  // against the local book. The audio waits, so a refused or up-to-date bundle costs no audio
  // extraction.
  std::vector<sync::BundleFile> first = manifest.transcripts();
  if (const auto document = manifest.ebookDocument()) first.push_back(*document);
  if (const auto aligned = manifest.ebookAligned()) first.push_back(*aligned);
  return first;
}

// The audio and cover of a new book and the e-book's files the plan takes.
std::vector<sync::BundleFile> filesAfterPlan(const sync::BundleManifest& manifest, const DesktopBundleJournal& journal) {
  // Reads newBook and the e-book action from the journal, so recordPlan must have run. An update
  // whose action is artifact yields an empty list, as the alignment came with the first
  // extraction. The second extraction still runs then, to verify the remaining files.
  std::vector<sync::BundleFile> second;
  if (journal.newBook) {
    second = manifest.audio();
    if (const auto cover = manifest.cover()) second.push_back(*cover);
  }
  if (journal.plan.ebook == sync::EbookAction::full || journal.plan.ebook == sync::EbookAction::replaceDocumentAndArtifact) {
    if (const auto source = manifest.ebookSource()) second.push_back(*source);
    for (const sync::BundleFile& asset : manifest.ebookAssets()) second.push_back(asset);
  }
  return second;
}

// The book a plan finds already holding everything the bundle brings.
std::optional<QString> upToDateBookOf(const sync::BundlePlan& plan) {
  // Two plans mean "nothing to do": the explicit up-to-date plan, and an update that turns out to
  // write nothing.
  if (const auto* same = std::get_if<sync::PlanUpToDate>(&plan)) return same->bookId;
  if (const auto* update = std::get_if<sync::PlanUpdate>(&plan); update && sync::bundlePlanWritesNothing(*update)) {
    return update->bookId;
  }
  return std::nullopt;
}

// What the journal records of a new book or an update: the book, the e-book
// action and which bundle transcript lands on which local chapter.
void recordPlan(DesktopBundleJournal& journal, const sync::BundlePlan& plan, const sync::BundleManifest& manifest,
                const std::optional<BundleCandidate>& chosen, const std::function<QString()>& uuid) {
  // A new book gets a fresh id, and its chapters keep the bundle's ids, so each transcript is
  // paired with its own chapter id.
  if (const auto* fresh = std::get_if<sync::PlanNewBook>(&plan)) {
    journal.bookId = uuid();
    journal.newBook = true;
    journal.plan.ebook = fresh->ebook;
    for (const sync::BundleFile& file : manifest.transcripts()) {
      const QString id = file.chapterId.value_or(QString());
      journal.plan.transcripts.emplace_back(id, id);
    }
    return;
  }
  // checkBundle has already returned for a refusal and an up-to-date plan, so what remains is an
  // update. Calling this with another plan would make std::get throw.
  const auto& update = std::get<sync::PlanUpdate>(plan);
  journal.bookId = update.bookId;
  journal.plan.ebook = update.ebook;
  journal.plan.notes = update.notes;
  journal.plan.followUp = update.followUp;
  // Joins bundle and local chapters by ordinal. If bundle chapter "a" has ordinal 2, the action at
  // 2 is takeBundle and the local book has "c7" at 2, the journal gets the pair ("a", "c7"). A
  // chapter with no ordinal, another action or no local counterpart is left out.
  std::map<qint64, sync::TranscriptAction> actions(update.transcripts.begin(), update.transcripts.end());
  for (const sync::BundleFile& file : manifest.transcripts()) {
    const auto ordinal = manifestOrdinalOf(manifest, file.chapterId.value_or(QString()));
    if (!ordinal || !chosen) continue;
    const auto action = actions.find(*ordinal);
    const auto local = chosen->pcChapterIdAt.find(*ordinal);
    if (action != actions.end() && action->second == sync::TranscriptAction::takeBundle && local != chosen->pcChapterIdAt.end()) {
      journal.plan.transcripts.emplace_back(*file.chapterId, local->second);
    }
  }
}

// An e-book alignment that arrives gets a job id of its own.
void assignArtifactJob(DesktopBundleJournal& journal, const sync::BundleManifest& manifest,
                       const std::function<QString()>& uuid) {
  // A full e-book may come without an alignment, and then no id is made; the other two actions
  // that bring an alignment take one unconditionally. The id goes into the journal before the
  // commit starts, so a roll forward works with the same one.
  const bool aligned = manifest.ebookAligned().has_value();
  switch (journal.plan.ebook) {
    case sync::EbookAction::none: break;
    case sync::EbookAction::full:
      if (aligned) journal.artifactJobId = uuid();
      break;
    case sync::EbookAction::artifact:
    case sync::EbookAction::replaceDocumentAndArtifact: journal.artifactJobId = uuid(); break;
  }
}

// The outcome of a check that threw; the work folder is already gone.
DesktopImportOutcome checkFailureOutcome(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const sync::BundleCancelled&) {
    return DesktopImportOutcome::cancelled();
  } catch (...) {
    // Asked before the general file system test, because a full disk can also arrive as a file
    // system error and would otherwise be reported as a file that could not be opened. Cancelling,
    // a full disk and file errors are not logged; the rest is.
    if (isNoSpace(failure)) return DesktopImportOutcome::error(importcopy::kNoSpace);
    if (platform::isFileSystemError(failure)) return DesktopImportOutcome::error(importcopy::kCouldNotOpen);
    logImportError(failure);
    return DesktopImportOutcome::error(importcopy::kCouldNotAdd);
  }
}

}  // namespace

// Runs the checks, then the commit, and draws the line between them. Before the commit, a failure
// drops the work folder; once checkBundle has returned without an outcome, the folder belongs to
// the commit.
QCoro::Task<DesktopImportOutcome> DesktopBundleImporter::checkAndCommit(std::shared_ptr<Run> run, sync::OpenedBundle bundle,
                                                                         QString root, DesktopBundleJournal journal) {
  const QString work = workFolderOf(root, journal.importId);
  // The folder and the title are taken before the journal and the bundle are moved into check on
  // the next line.
  const QString title = text::bookLineText(bundle.manifest.book.title);
  // Lives in this coroutine's frame and is passed on by reference. That holds because both
  // checkBundle and commitChecked are awaited before this function ends.
  Check check{std::move(run), std::move(bundle), root, work, std::move(journal), title, {}, {}, {}, {}};
  std::exception_ptr failure;
  try {
    QCoro::Task<std::optional<DesktopImportOutcome>> checking = checkBundle(check);
    if (auto early = co_await std::move(checking)) co_return *early;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // An early outcome has already dropped its folder inside checkBundle; an exception has not, so
    // it is done here. That covers a failed write of the committing journal too.
    check.discard();
    co_return checkFailureOutcome(failure);
  }
  QCoro::Task<DesktopImportOutcome> committing = commitChecked(check);
  co_return co_await std::move(committing);
}

// Everything up to the journal's committing phase. An outcome when the run
// ends here, having dropped its work folder; none when the commit may go on.
QCoro::Task<std::optional<DesktopImportOutcome>> DesktopBundleImporter::checkBundle(Check& check) {
  // Refers into check.bundle, which therefore must not be moved from while this function runs.
  const sync::BundleManifest& manifest = check.manifest();
  QCoro::Task<void> starting = startWork(check);
  co_await std::move(starting);
  // With verifyRest false only the listed files are dealt with, and no progress is reported.
  QCoro::Task<std::optional<DesktopImportOutcome>> extractingFirst =
      extractInto(check.bundle, filesBeforePlan(manifest), check.work, false, check.run);
  if (auto early = co_await std::move(extractingFirst)) {
    check.discard();
    co_return early;
  }
  QCoro::Task<BundlePhoneSide> asking = services_.phoneSide();
  check.phoneSide = co_await std::move(asking);
  check.run->cancel->check();
  QCoro::Task<void> matching = matchLocalBook(check);
  co_await std::move(matching);
  // Needs matchLocalBook to have run, since it also looks for journals of the chosen book. It
  // stands before the plan, because another import still to be finished may change the very book
  // the plan would be measured against.
  if (committingElsewhere(check)) {
    check.discard();
    co_return DesktopImportOutcome::info(importcopy::kFinishEarlier);
  }

  QCoro::Task<std::optional<sync::BundleFacts>> measuring = bundleFactsOf(manifest, check.work, check.chosen);
  const std::optional<sync::BundleFacts> facts = co_await std::move(measuring);
  check.run->cancel->check();
  if (!facts) {
    check.discard();
    co_return DesktopImportOutcome::error(importcopy::kDamaged);
  }
  // Uses the matched book's own title even if the bundle did not choose that book, so a refusal
  // names the book as the user knows it from the library.
  if (check.candidate) check.title = check.candidate->title;
  const sync::BundlePlan plan = sync::planBundleImport(manifest, *check.choice, *facts);
  if (const auto* refuse = std::get_if<sync::PlanRefuse>(&plan)) {
    check.discard();
    co_return refusalOf(refuse->problem, check.title);
  }
  if (const std::optional<QString> upToDateId = upToDateBookOf(plan)) {
    // No files are needed any more, so the folder goes first. upToDate still hands the bundle's
    // offsets to the local book.
    check.discard();
    QCoro::Task<DesktopImportOutcome> answering = upToDate(*upToDateId, manifest, *check.phoneSide, check.title);
    co_return co_await std::move(answering);
  }
  recordPlan(check.journal, plan, manifest, check.chosen, services_.uuid);
  // The book id was set by recordPlan. followUp is copied only from an update, so the board is not
  // asked about a new book.
  if (check.journal.plan.followUp && services_.boardActive) {
    QCoro::Task<bool> askingBoard = services_.boardActive(*check.journal.bookId);
    check.journal.plan.restart = co_await std::move(askingBoard);
  }

  const std::vector<sync::BundleFile> second = filesAfterPlan(manifest, check.journal);
  // Sums the sizes the manifest gives for the second extraction alone, as the first is already on
  // disk. Files of 300 and 200 bytes make 500, and freeSpaceNeededFor(500) is what the disk must
  // offer. If the free space is unknown the test is skipped, and a full disk shows up as an error
  // of the extraction.
  qint64 bytes = 0;
  for (const sync::BundleFile& file : second) bytes += file.size;
  const std::optional<qint64> free = services_.freeBytes(check.root);
  if (free && *free < sync::freeSpaceNeededFor(bytes)) {
    check.discard();
    co_return DesktopImportOutcome::error(importcopy::kNoSpace);
  }
  // verifyRest is true even for an empty list, so every file of the bundle is verified before the
  // journal may say "committing".
  QCoro::Task<std::optional<DesktopImportOutcome>> extractingSecond = extractInto(check.bundle, second, check.work, true, check.run);
  if (auto early = co_await std::move(extractingSecond)) {
    check.discard();
    co_return early;
  }
  // The last point at which the user can cancel. It comes before the journal changes phase,
  // because a committing journal is carried through at start-up and a cancel after it would
  // contradict that.
  check.run->cancel->close();
  assignArtifactJob(check.journal, manifest, services_.uuid);
  check.journal.phase = kPhaseCommitting;
  QCoro::Task<void> committing = writeJournal(check.root, check.journal);
  // Once this is on disk the import is to be finished, by commitChecked now or by
  // commitFromJournal later. All extracted files and the ids in the journal must therefore be
  // complete before it.
  co_await std::move(committing);
  co_return std::nullopt;
}

// The work folder, the journal in its checking phase and the manifest's own
// bytes beside what gets extracted.
QCoro::Task<void> DesktopBundleImporter::startWork(const Check& check) {
  if (!QDir().mkpath(check.work)) {
    throw platform::FileSystemError(QStringLiteral("Cannot create folder"), check.work, platform::OsError::fromErrno(errno));
  }
  QCoro::Task<void> writing = writeJournal(check.root, check.journal);
  co_await std::move(writing);
  // commitFromJournal reads this copy, so finishing an import later does not depend on the bundle
  // file still being where the user opened it.
  QCoro::Task<void> copying =
      writeBytesAtomically(QDir(check.work).filePath(QStringLiteral("x/manifest.json")), check.bundle.manifestBytes);
  co_await std::move(copying);
}

// The local book the phone's matcher finds for the bundle, and whether the
// bundle chooses it.
QCoro::Task<void> DesktopBundleImporter::matchLocalBook(Check& check) {
  const sync::BundleManifest& manifest = check.manifest();
  const BundlePhoneSide& phone = *check.phoneSide;
  // A hit gives only the id of a local book; candidateOf gathers the facts about it and may come
  // back with none.
  QCoro::Task<std::optional<phoneengine::MatchHit>> matching = phone.matcher->matchBook(jobBookOfBundle(manifest));
  const std::optional<phoneengine::MatchHit> hit = co_await std::move(matching);
  if (hit) {
    CandidateSources sources{services_.commit.database, phone, services_.boardLive, services_.commit.paths};
    QCoro::Task<std::optional<BundleCandidate>> gathering = candidateOf(sources, hit->desktopBookId, manifest);
    check.candidate = co_await std::move(gathering);
  }
  const std::vector<sync::LocalBookFacts> candidates =
      check.candidate ? std::vector<sync::LocalBookFacts>{check.candidate->facts} : std::vector<sync::LocalBookFacts>{};
  // Called even with no candidate, so that choice is set in every case. The list holds at most one
  // book, which is why Chosen can only mean check.candidate.
  check.choice = sync::chooseCandidate(manifest, candidates);
  if (std::holds_alternative<sync::Chosen>(*check.choice)) check.chosen = check.candidate;
}

// Another import of this bundle or of the chosen book is committing.
bool DesktopBundleImporter::committingElsewhere(const Check& check) const {
  const std::optional<QString> chosenId = check.chosen ? std::optional(check.chosen->facts.desktopBookId) : std::nullopt;
  const QString bundleId = check.manifest().bundleId;
  return journalElsewhere(
      check.root, check.journal.importId,
      [&](const DesktopBundleJournal& other) {
        // The test of chosenId matters: for a new book it is empty, and two empty optionals
        // compare equal, so without it any committing journal that has no book id would count as a
        // clash.
        return other.phase == kPhaseCommitting && (other.bundleId == bundleId || (chosenId && other.bookId == chosenId));
      },
      JournalTie{chosenId, bundleId});
}

// The two kinds of failure leave different things behind. BundleImportDiscard gives the import up
// and drops its folder. Any other exception keeps the folder and the committing journal, from
// which commitFromJournal can finish the work.
QCoro::Task<DesktopImportOutcome> DesktopBundleImporter::commitChecked(Check& check) {
  if (services_.commit.afterStep) services_.commit.afterStep(kPhaseCommitting);
  // The last value is false for a live run and true when commitFromJournal builds the same input.
  // The journal is copied, so check still has the import id if the commit asks for a discard.
  BundleCommitInput input{check.root, check.work, check.journal, check.manifest(), *check.phoneSide, check.title, false};
  std::exception_ptr failure;
  try {
    QCoro::Task<DesktopImportOutcome> committing = commitBundleImport(services_.commit, std::move(input));
    DesktopImportOutcome outcome = co_await std::move(committing);
    co_return outcome;
  } catch (const BundleImportDiscard& discarded) {
    check.discard();
    co_return discarded.outcome();
  } catch (...) {
    failure = std::current_exception();
  }
  if (isNoSpace(failure)) co_return DesktopImportOutcome::error(importcopy::noSpaceFinish(check.title));
  logImportError(failure);
  co_return DesktopImportOutcome::error(importcopy::kCouldNotAdd);
}

// Returns an outcome for damage and file errors and leaves dropping the folder to the caller.
// BundleCancelled is not caught here and goes on up to checkAndCommit.
QCoro::Task<std::optional<DesktopImportOutcome>> DesktopBundleImporter::extractInto(const sync::OpenedBundle& bundle,
                                                                                   std::vector<sync::BundleFile> files,
                                                                                   QString workFolder, bool verifyRest,
                                                                                   std::shared_ptr<Run> run) {
  run->cancel->check();
  // An empty list ends the first extraction at once, but not the second, which still has the rest
  // of the bundle to verify.
  if (files.empty() && !verifyRest) co_return std::nullopt;
  for (const sync::BundleFile& file : files) {
    const auto path = extractedPathOf(workFolder, file.path);
    if (!path) co_return DesktopImportOutcome::error(importcopy::kDamaged);
    // Creates each file's parent folder ahead of the worker. A path with no place in the work
    // folder ends the run before the extraction begins.
    QDir().mkpath(QFileInfo(*path).absolutePath());
  }
  BundleExtractProgress onProgress;
  if (verifyRest) {
    onProgress = [progress = run->progress](qint64 done, qint64 total) {
      // 25 of 100 bytes gives 0.25. A total of zero counts as finished, which also avoids dividing
      // by it.
      progress->set(total > 0 ? double(done) / double(total) : 1.0);
    };
  }
  try {
    QCoro::Task<void> extracting =
        services_.extract(bundle, std::move(files), workFolder, verifyRest, std::move(onProgress), run->cancel->requested);
    co_await std::move(extracting);
  } catch (const sync::BundleDamaged& damaged) {
    co_return DesktopImportOutcome::error(importcopy::problemText(damaged.problem(), {}));
  } catch (const platform::FileSystemError& error) {
    co_return DesktopImportOutcome::error(sync::isNoSpace(error) ? importcopy::kNoSpace : importcopy::kCouldNotOpen);
  }
  co_return std::nullopt;
}

// Brings no files in, but lets the local book adopt the bundle's offsets. The book id is added to
// the outcome so that its receiver knows which book was meant.
QCoro::Task<DesktopImportOutcome> DesktopBundleImporter::upToDate(QString bookId, sync::BundleManifest manifest,
                                                                   BundlePhoneSide phone, QString title) {
  QCoro::Task<void> adopting = adoptBundleOffsets(services_.commit, phone.matcher, bookId, std::move(manifest));
  co_await std::move(adopting);
  DesktopImportOutcome outcome = DesktopImportOutcome::info(importcopy::upToDate(title));
  outcome.bookId = bookId;
  co_return outcome;
}

// ---- the roll forward

QCoro::Task<DesktopImportOutcome> DesktopBundleImporter::commitFromJournal(DesktopBundleJournal journal) {
  // Repeats only the commit, from what checkBundle left on disk: the journal, the manifest copy
  // and the extracted files. It takes no gate, offers no cancel and publishes no event; the
  // outcome goes back to the caller, who can pass it to tell().
  const QString root = services_.importRoot();
  std::exception_ptr failure;
  try {
    // The id becomes part of a folder path, so it is checked before the path is built. A bad one
    // ends in the general catch below, which discards nothing.
    if (!sync::isValidWireId(journal.importId)) throw std::invalid_argument("The journal's import id names no folder");
    const QString work = workFolderOf(root, journal.importId);
    QFile copy(QDir(work).filePath(QStringLiteral("x/manifest.json")));
    if (!copy.open(QIODevice::ReadOnly)) {
      throw platform::FileSystemError(QStringLiteral("Cannot open"), copy.fileName(), platform::OsError::fromErrno(errno));
    }
    // The version gate was passed when the import began; a program put back
    // to an older version still finishes what it had under way.
    const sync::BundleManifest manifest =
        sync::decodeBundleManifest(copy.readAll(), sync::BundleReaderApp::desktop, std::nullopt);
    QString title = text::bookLineText(manifest.book.title);
    // The library's title wins if the book is there. A new book may not have been stored before
    // the interruption, and then the manifest's title stands.
    if (journal.bookId) {
      QCoro::Task<std::optional<db::Book>> finding = services_.commit.dao->findById(*journal.bookId);
      if (const auto book = co_await std::move(finding)) title = book->title;
    }
    QCoro::Task<BundlePhoneSide> asking = services_.phoneSide();
    BundlePhoneSide phone = co_await std::move(asking);
    QCoro::Task<DesktopImportOutcome> committing =
        commitBundleImport(services_.commit, BundleCommitInput{root, work, journal, manifest, std::move(phone), title, true});
    DesktopImportOutcome outcome = co_await std::move(committing);
    co_return outcome;
  } catch (const BundleImportDiscard& discard) {
    // Only an explicit discard removes the folder. After any other failure below, the folder and
    // its journal are left in place.
    discardImport(root, journal.importId);
    co_return discard.outcome();
  } catch (...) {
    failure = std::current_exception();
  }
  logImportError(failure);
  co_return DesktopImportOutcome::error(importcopy::kCouldNotAdd);
}

}  // namespace vn::bundle
