// The book relinker.
#include "desktop/services/book/manage/book_relinker.h"

#include "desktop/data/library/file_health_index.h"
#include "desktop/data/library/file_relinker.h"
#include "desktop/data/library/library_providers.h"
#include "desktop/data/repositories/app_providers.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/storage/path_name.h"
#include "shared/features/library_import/folder_grants.h"

#include <QSet>

#include <algorithm>

namespace vn::bookmanage {

namespace {

using library::RelinkComparison;

const QString kBookGone = QStringLiteral("This book is gone.");
const QString kNotByHand = QStringLiteral("These files can't be found again by hand.");

// The return after the switch catches a value outside the three cases and treats it as unsure,
// which still asks for confirmation.
PickMatch matchOf(RelinkComparison comparison) {
  switch (comparison) {
    case RelinkComparison::likelyMatch:
      return PickMatch::same;
    case RelinkComparison::differs:
      return PickMatch::different;
    case RelinkComparison::unknown:
      return PickMatch::unsure;
  }
  return PickMatch::unsure;
}

QString countText(std::size_t n) { return QString::number(qulonglong(n)); }

// With 3 wanted and 2 picked the text reads "Pick exactly 3 files, one for each the book lost. You
// picked 2."
QString wrongCount(std::size_t wanted, std::size_t picked) {
  if (wanted == 1) return QStringLiteral("Pick the one file this book lost.");
  return QStringLiteral("Pick exactly ") + countText(wanted) + QStringLiteral(" files, one for each the book lost. You picked ") +
         countText(picked) + QLatin1Char('.');
}

QString unmatched(std::size_t wanted) {
  return QStringLiteral("Those files could not be matched to the ") + countText(wanted) + QStringLiteral(" the book lost.");
}

// An id that is set but empty counts as no id, the same rule BookFileStatus uses to tell the
// user's files from the app's copies.
bool present(const std::optional<QString>& id) { return id && !id->isEmpty(); }

}  // namespace

// True for a pick without rows, so such a pick needs no confirmation. One unsure row is enough to
// make it false.
bool RelinkPick::allSame() const {
  return std::all_of(rows.begin(), rows.end(), [](const RelinkRow& r) { return r.match == PickMatch::same; });
}

// Unsure rows do not count here, so a pick can need confirmation while this is false.
bool RelinkPick::anyDifferent() const {
  return std::any_of(rows.begin(), rows.end(), [](const RelinkRow& r) { return r.match == PickMatch::different; });
}

std::vector<db::BookChapter> missingChapters(const std::vector<db::BookChapter>& chapters, const BookFileStatus& status) {
  // Each missing file goes into one set only. A chapter with a source id is looked up by that id
  // alone, so a lost file of the same name cannot mark it as missing.
  QSet<QString> sources;
  QSet<QString> names;
  for (const auto& problem : status.missing()) {
    if (present(problem.sourceId)) {
      sources.insert(*problem.sourceId);
    } else {
      // Lower-cased on both sides: a missing "Audio/Part1.MP3" fits a chapter stored as
      // "part1.mp3".
      names.insert(storage::lastPathComponent(problem.path).toLower());
    }
  }
  std::vector<db::BookChapter> out;
  for (const db::BookChapter& c : chapters) {
    const bool lost = present(c.audioSourceId) ? sources.contains(*c.audioSourceId)
                                               : names.contains(storage::lastPathComponent(c.audioPath).toLower());
    if (lost) out.push_back(c);
  }
  return out;
}

// Asks for access to every picked file in one call. pick() awaits it before it assesses or plans
// anything with the batch.
QCoro::Task<void> DbBookRelinker::grant(audioingest::LocalAudioSelectionBatch batch) {
  QStringList paths;
  for (const auto& selection : batch.selections) paths << selection.token;
  auto grants = registry_.read(libraryimport::folderGrantsProvider);
  QCoro::Task<void> granting = grants->grantAll(paths);
  co_await std::move(granting);
}

// Returns none when the picker gives nothing and throws RelinkProblem for what the user should
// read. A pick that is returned still holds its batch, so the caller has to end it with use() or
// discard().
QCoro::Task<std::optional<RelinkPick>> DbBookRelinker::pick(QString bookId, BookFileStatus status) {
  auto dao = registry_.read(db::bookDaoProvider);
  auto relink = registry_.read(library::relinkServiceProvider);
  const std::optional<db::Book> book = co_await dao->findById(bookId);
  if (!book) throw RelinkProblem(kBookGone);
  const std::vector<db::BookChapter> chapters = co_await dao->chaptersFor(bookId);
  RelinkPick pick;
  // A single-file book takes its own path: one file stands for the whole book, so the status is
  // not consulted and no chapter matching is needed.
  if (library::RelinkService::isSingleFile(chapters)) {
    QCoro::Task<std::optional<audioingest::LocalAudioSelectionBatch>> picking = relink->pickSingle();
    std::optional<audioingest::LocalAudioSelectionBatch> batch = co_await std::move(picking);
    if (!batch || batch->selections.empty()) co_return std::nullopt;
    QCoro::Task<void> granting = grant(*batch);
    co_await std::move(granting);
    std::optional<QString> sourceId = book->audioSourceId;
    // The book's own source id comes first, then that of its first chapter. The emptiness test
    // guards front() for a book without chapters.
    if (!present(sourceId) && !chapters.empty()) sourceId = chapters.front().audioSourceId;
    const audioingest::LocalAudioSelection chosen = batch->selections.front();
    QCoro::Task<library::RelinkAssessment> assessing = relink->assess(*batch, chosen, sourceId);
    const library::RelinkAssessment assessment = co_await std::move(assessing);
    // One row for the whole book, named after the book's audio path and not after a chapter.
    pick.rows.push_back({storage::lastPathComponent(book->audioPath), chosen.displayName, matchOf(assessment.comparison)});
    pick.batch = *batch;
    pick.single = assessment;
    co_return pick;
  }
  const std::vector<db::BookChapter> lost = missingChapters(chapters, status);
  // Thrown before the picker opens, because without a lost chapter there is nothing a picked file
  // could be matched to.
  if (lost.empty()) throw RelinkProblem(kNotByHand);
  QCoro::Task<std::optional<audioingest::LocalAudioSelectionBatch>> picking = relink->pickMissingFiles();
  std::optional<audioingest::LocalAudioSelectionBatch> batch = co_await std::move(picking);
  if (!batch || batch->selections.empty()) co_return std::nullopt;
  QCoro::Task<void> granting = grant(*batch);
  co_await std::move(granting);
  // The plan needs one file for each lost chapter, so a wrong number is turned away before
  // planning. The batch is cancelled before the throw, since the caller gets no pick it could
  // discard.
  if (batch->selections.size() != lost.size()) {
    QCoro::Task<void> cancelling = relink->cancel(*batch);
    co_await std::move(cancelling);
    throw RelinkProblem(wrongCount(lost.size(), batch->selections.size()));
  }
  QCoro::Task<library::RelinkBatchPlan> planning = relink->planBatch(*batch, lost);
  const library::RelinkBatchPlan plan = co_await std::move(planning);
  // The right number of files can still fail to pair up with the chapters; the batch is given back
  // here as well.
  if (!plan.isComplete()) {
    QCoro::Task<void> cancelling = relink->cancel(*batch);
    co_await std::move(cancelling);
    throw RelinkProblem(unmatched(lost.size()));
  }
  // Rows are pushed in the order of the plan's entries. use() pairs rows[i] with entries[i], so
  // neither list may be sorted or filtered alone.
  for (const auto& entry : plan.entries) {
    pick.rows.push_back({storage::lastPathComponent(entry.chapter.audioPath), entry.selection.displayName,
                         matchOf(entry.assessment.comparison)});
  }
  pick.batch = *batch;
  pick.plan = plan;
  co_return pick;
}

// Ends a pick the user turned down by cancelling its batch; use() also calls it when the book has
// gone meanwhile.
QCoro::Task<void> DbBookRelinker::discard(RelinkPick pick) {
  auto relink = registry_.read(library::relinkServiceProvider);
  QCoro::Task<void> cancelling = relink->cancel(pick.batch);
  co_await std::move(cancelling);
}

QCoro::Task<int> DbBookRelinker::use(QString bookId, RelinkPick pick, bool confirmed) {
  auto dao = registry_.read(db::bookDaoProvider);
  auto relink = registry_.read(library::relinkServiceProvider);
  // Read again, since the book may have been deleted between pick() and the confirmation.
  const std::optional<db::Book> book = co_await dao->findById(bookId);
  if (!book) {
    QCoro::Task<void> discarding = discard(pick);
    co_await std::move(discarding);
    throw RelinkProblem(kBookGone);
  }
  // Both conditions are needed: a confirmed pick whose rows are all the same recording resets
  // nothing, and an unconfirmed one never does, whatever its rows say.
  const bool reset = confirmed && !pick.allSame();
  if (reset) {
    auto transcription = registry_.read(repositories::transcriptionServiceProvider);
    // The book's transcription is cancelled and awaited before the commit, so the new audio is not
    // put in place while that cancel is still under way.
    QCoro::Task<void> cancelling = transcription->cancel(bookId);
    co_await std::move(cancelling);
  }
  if (pick.single) {
    const std::optional<QString> fingerprint = pick.single->fingerprint;
    QCoro::Task<QString> committing = relink->commit(pick.batch, *book, reset, true, fingerprint);
    co_await std::move(committing);
  } else if (pick.plan) {
    std::set<QString> different;
    // With reset the set takes every row that is not the same, unsure ones included: rows same,
    // unsure, different give the second and third chapter ids. Without reset the loop does not run
    // and the set stays empty.
    for (std::size_t i = 0; reset && i < pick.plan->entries.size() && i < pick.rows.size(); ++i) {
      if (pick.rows[i].match != PickMatch::same) different.insert(pick.plan->entries[i].chapter.chapterId);
    }
    QCoro::Task<void> committing = relink->commitBatch(pick.batch, *book, different, *pick.plan);
    co_await std::move(committing);
  }
  auto health = registry_.read(desktoplibrary::fileHealthProvider);
  // Checks the book again after the commit, so the shared index that BookFileStatusNotifier
  // follows reflects the new files. An error here reaches the caller although the commit is
  // already done.
  QCoro::Task<std::map<QString, desktoplibrary::FileState>> checking = health->checkIds(QStringList{bookId});
  co_await std::move(checking);
  co_return int(pick.rows.size());
}

// Splits what the folder search found: confirmed matches are applied at once, the others go back
// to the caller untouched. Five matches with three confirmed give fixed = 3 and two entries in
// nameOnly.
QCoro::Task<LocateOutcome> DbBookRelinker::locateFolder(QString bookId, QString folder) {
  auto relinker = registry_.read(desktoplibrary::fileRelinkerProvider);
  QCoro::Task<std::vector<desktoplibrary::RelocationMatch>> finding = relinker->findIn(bookId, folder);
  const std::vector<desktoplibrary::RelocationMatch> found = co_await std::move(finding);
  LocateOutcome outcome;
  std::vector<desktoplibrary::RelocationMatch> sure;
  for (const auto& match : found) {
    if (match.confirmed) {
      sure.push_back(match);
    } else {
      outcome.nameOnly.push_back(match);
    }
  }
  if (!sure.empty()) {
    // Counted before the call, because sure is moved from on the next line. If apply throws, the
    // caller gets the error and no outcome.
    outcome.fixed = int(sure.size());
    QCoro::Task<void> applying = relinker->apply(std::move(sure));
    co_await std::move(applying);
  }
  co_return outcome;
}

// Applies matches without looking at their confirmed flag, so the caller must pass only those the
// user has accepted, normally taken from nameOnly of locateFolder().
QCoro::Task<void> DbBookRelinker::useNameOnly(std::vector<desktoplibrary::RelocationMatch> matches) {
  auto relinker = registry_.read(desktoplibrary::fileRelinkerProvider);
  QCoro::Task<void> applying = relinker->apply(std::move(matches));
  co_await std::move(applying);
}

const services::Provider<std::shared_ptr<BookRelinker>> bookRelinkerProvider{
    "bookRelinkerProvider", [](services::Ref& ref) -> std::shared_ptr<BookRelinker> {
      // The relinker keeps a reference to the registry, which therefore has to outlive it.
      return std::make_shared<DbBookRelinker>(ref.registry());
    }};

}  // namespace vn::bookmanage
