// Relinking missing audio: judgements, pairing and the commit steps.
#include "shared/features/library/relink_service.h"

#include "shared/core/audio/audio_source_resolver.h"
#include "shared/core/db/daos/audio_source_dao.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/db/daos/book_relink_dao.h"
#include "shared/core/db/daos/dao_errors.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/diagnostics/ignored_failure.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/app_paths_provider.h"
#include "shared/core/storage/path_name.h"
#include "shared/core/util/uuid/uuid_v4.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <map>

namespace vn::library {

using audioingest::CommittedLocalAudioSource;
using audioingest::LocalAudioSelection;
using audioingest::LocalAudioSelectionBatch;

namespace {

// Pairs files the user picks again with a book's missing chapters, judges whether each is the same
// recording, and swaps the new sources in for the old. planBatch produces the plan that
// commitBatch carries out, while commitNow does the same for a single picked file. Both commits
// first let the picker commit the batch, check the returned tokens, and then run their database
// steps through replaceGuarded. That call gives the new sources back when a step throws, and
// releases the replaced ones only after the steps have succeeded. Selection tokens tie picks,
// fingerprints and committed sources together.
QString baseKey(const QString& name) { return storage::lastPathComponent(name).toLower(); }

// An empty string counts as absent, so an empty source id or fingerprint is handled like a null
// one throughout.
bool present(const std::optional<QString>& text) { return text && !text->isEmpty(); }

// By name and size alone.
RelinkComparison compareWith(const std::optional<db::AudioSourceRecord>& row, const LocalAudioSelection& selection) {
  // Without a stored row there is nothing to compare against, which is not evidence of a different
  // recording.
  if (!row) return RelinkComparison::unknown;
  if (baseKey(row->displayName) != baseKey(selection.displayName)) return RelinkComparison::differs;
  // Size counts only when both sides know it. A row "Part1.mp3" of 100 bytes differs from a pick
  // "part1.MP3" of 120 bytes, but is a likely match when either size is missing.
  if (row->sizeBytes && selection.sizeBytes && *row->sizeBytes != *selection.sizeBytes) {
    return RelinkComparison::differs;
  }
  return RelinkComparison::likelyMatch;
}

// Fingerprints decide when both are known; otherwise a name-and-size match
// is only "unknown".
RelinkComparison judge(const std::optional<db::AudioSourceRecord>& row, const LocalAudioSelection& selection,
                       const std::optional<QString>& fingerprint) {
  // Two known fingerprints settle the matter before names are looked at, so a renamed copy with
  // the same fingerprint is still a likely match, and a file of equal name and size with another
  // fingerprint differs.
  if (row && present(row->fingerprint) && present(fingerprint)) {
    return *row->fingerprint == *fingerprint ? RelinkComparison::likelyMatch : RelinkComparison::differs;
  }
  const RelinkComparison byName = compareWith(row, selection);
  return byName == RelinkComparison::differs ? RelinkComparison::differs : RelinkComparison::unknown;
}

// The id is the caller's fresh one, and the fingerprint comes from the assessment, since the
// committed source is not asked for one here. Storing it lets a later relink be judged by
// fingerprint.
db::AudioSourceRecordsCompanion newSourceRow(const QString& id, const CommittedLocalAudioSource& source,
                                             const std::optional<QString>& fingerprint) {
  db::AudioSourceRecordsCompanion::InsertOptions options;
  options.mimeType = source.mimeType;
  options.sizeBytes = source.sizeBytes;
  options.revision = source.revision;
  options.fingerprint = fingerprint;
  return db::AudioSourceRecordsCompanion::insert(id, audio::localAudioSourceKindText(source.sourceKind),
                                                 source.locator, source.displayName,
                                                 QDateTime::currentDateTime(), options);
}

// Folders and absent paths are left alone. The result of the removal is dropped, so a file that
// stays put raises no error.
void removeIfThere(const QString& path) {
  if (QFileInfo(path).isFile()) QFile::remove(path);
}

}  // namespace

RelinkService::RelinkService(std::shared_ptr<db::BookDao> dao, std::shared_ptr<storage::AppPaths> paths,
                             std::shared_ptr<audioingest::LocalAudioPicker> picker,
                             std::shared_ptr<audio::AudioSourceResolver> resolver)
    : dao_(std::move(dao)), paths_(std::move(paths)), picker_(std::move(picker)), resolver_(std::move(resolver)) {
  if (!picker_) picker_ = std::make_shared<audioingest::DesktopLocalAudioPicker>();
  // Uses the members, because the initializer list has already moved from the parameters and left
  // them empty.
  if (!resolver_) resolver_ = std::make_shared<audio::AudioSourceResolver>(dao_, paths_);
}

// An absent batch is passed on unchanged, so callers must test the result before planning or
// committing.
QCoro::Task<std::optional<LocalAudioSelectionBatch>> RelinkService::pickMissingFiles() {
  QCoro::Task<std::optional<LocalAudioSelectionBatch>> picking = picker_->pick(true);
  std::optional<LocalAudioSelectionBatch> batch = co_await std::move(picking);
  co_return batch;
}

QCoro::Task<std::optional<LocalAudioSelectionBatch>> RelinkService::pickSingle() {
  QCoro::Task<std::optional<LocalAudioSelectionBatch>> picking = picker_->pick(false);
  std::optional<LocalAudioSelectionBatch> batch = co_await std::move(picking);
  co_return batch;
}

QCoro::Task<void> RelinkService::cancel(LocalAudioSelectionBatch batch) { co_await picker_->cancel(std::move(batch)); }

// Source ids are trusted only when every chapter has one: ids a, a, a give one file, and a, b give
// two. If a single chapter lacks an id, the ids are ignored and the last path components are
// compared instead. A book without chapters counts as single.
bool RelinkService::isSingleFile(const std::vector<db::BookChapter>& chapters) {
  if (chapters.empty()) return true;
  std::set<QString> sources;
  bool allHaveSource = true;
  for (const db::BookChapter& chapter : chapters) {
    if (present(chapter.audioSourceId)) {
      sources.insert(*chapter.audioSourceId);
    } else {
      allHaveSource = false;
    }
  }
  if (allHaveSource) return sources.size() <= 1;
  const QString first = storage::lastPathComponent(chapters.front().audioPath);
  return std::all_of(chapters.begin(), chapters.end(), [&](const db::BookChapter& chapter) {
    return storage::lastPathComponent(chapter.audioPath) == first;
  });
}

QCoro::Task<RelinkComparison> RelinkService::compareNow(LocalAudioSelection selection, std::optional<QString> sourceId) {
  // No id means no query. An id whose row is gone also ends as unknown, through compareWith.
  if (!present(sourceId)) co_return RelinkComparison::unknown;
  const std::optional<db::AudioSourceRecord> row = co_await dao_->audioSources().findAudioSource(*sourceId);
  co_return compareWith(row, selection);
}

// Any failure becomes "no fingerprint", so an unreadable pick does not abort an assessment or a
// whole plan; judge then falls back to name and size.
QCoro::Task<std::optional<QString>> RelinkService::fingerprintOf(LocalAudioSelectionBatch batch,
                                                                 LocalAudioSelection selection) {
  try {
    QCoro::Task<std::optional<QString>> asking = picker_->fingerprintSelection(std::move(batch), std::move(selection));
    std::optional<QString> fingerprint = co_await std::move(asking);
    co_return fingerprint;
  } catch (...) {
    co_return std::nullopt;
  }
}

QCoro::Task<RelinkAssessment> RelinkService::assessNow(LocalAudioSelectionBatch batch, LocalAudioSelection selection,
                                                       std::optional<QString> sourceId) {
  std::optional<db::AudioSourceRecord> row;
  if (present(sourceId)) row = co_await dao_->audioSources().findAudioSource(*sourceId);
  // Asked for even when there is no stored row, because the assessment carries the fingerprint on
  // to the new row at commit. Both arguments are copied, as judge still needs the selection
  // afterwards.
  const std::optional<QString> fingerprint = co_await fingerprintOf(batch, selection);
  co_return RelinkAssessment{judge(row, selection, fingerprint), fingerprint};
}

QCoro::Task<RelinkBatchPlan> RelinkService::planBatch(LocalAudioSelectionBatch batch,
                                                      std::vector<db::BookChapter> missingChapters) {
  std::vector<db::BookChapter> chapters = std::move(missingChapters);
  // The sort must come before the rows are loaded, since rows[c] belongs to chapters[c]. It also
  // fixes the order for the last pairing pass and for the plan's entries; chapters with equal
  // indexes keep the order they came in.
  std::stable_sort(chapters.begin(), chapters.end(),
                   [](const db::BookChapter& a, const db::BookChapter& b) { return a.chapterIndex < b.chapterIndex; });
  std::vector<std::optional<db::AudioSourceRecord>> rows;
  for (const db::BookChapter& chapter : chapters) {
    std::optional<db::AudioSourceRecord> row;
    if (present(chapter.audioSourceId)) row = co_await dao_->audioSources().findAudioSource(*chapter.audioSourceId);
    rows.push_back(row);
  }
  const std::vector<LocalAudioSelection>& picks = batch.selections;
  std::map<QString, std::optional<QString>> fingerprints;
  // Each pick is fingerprinted once, up front, because the pairing lambdas below are plain
  // functions and cannot await. The map is keyed by token, so tokens must be distinct within a
  // batch.
  for (const LocalAudioSelection& pick : picks) fingerprints[pick.token] = co_await fingerprintOf(batch, pick);
  const auto fingerprintOfPick = [&](std::size_t p) { return fingerprints[picks[p].token]; };

  // The largest size_t value, which cannot be a real index into the picks.
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::vector<std::size_t> pickOf(chapters.size(), kNone);
  std::vector<bool> taken(picks.size(), false);
  // One unassigned pick meeting the test, or none when zero or several do.
  const auto onlyPick = [&](const auto& test) {
    std::size_t found = kNone;
    for (std::size_t p = 0; p < picks.size(); ++p) {
      if (taken[p] || !test(p)) continue;
      if (found != kNone) return kNone;
      found = p;
    }
    return found;
  };
  const auto assign = [&](std::size_t c, std::size_t p) {
    // Lets each pass hand over the result of onlyPick unchecked; a chapter without a clear pick
    // simply stays open.
    if (p == kNone) return;
    pickOf[c] = p;
    taken[p] = true;
  };
  // The strongest evidence goes first, so that a weaker name match cannot take a pick whose
  // fingerprint belongs to another chapter. A pick without a fingerprint equals no stored one.
  for (std::size_t c = 0; c < chapters.size(); ++c) {
    if (!rows[c] || !present(rows[c]->fingerprint)) continue;
    const QString stored = *rows[c]->fingerprint;
    assign(c, onlyPick([&](std::size_t p) { return fingerprintOfPick(p) == stored; }));
  }
  for (std::size_t c = 0; c < chapters.size(); ++c) {
    if (pickOf[c] != kNone) continue;
    // Compares with the file name in the chapter's own path, so chapters without a source row can
    // be paired here too.
    const QString name = baseKey(chapters[c].audioPath);
    assign(c, onlyPick([&](std::size_t p) { return baseKey(picks[p].displayName) == name; }));
  }
  // Whatever is left is paired in order. With chapters 0, 1, 2 and picks A, B, C, where chapter 1
  // already holds A, chapter 0 gets B and chapter 2 gets C. The index only moves forward, which is
  // enough because a taken pick is not freed again.
  std::size_t nextPick = 0;
  for (std::size_t c = 0; c < chapters.size(); ++c) {
    if (pickOf[c] != kNone) continue;
    while (nextPick < picks.size() && taken[nextPick]) ++nextPick;
    // Out of picks: the remaining chapters keep kNone and are reported as unmatched below.
    if (nextPick == picks.size()) break;
    assign(c, nextPick);
  }

  RelinkBatchPlan plan;
  for (std::size_t c = 0; c < chapters.size(); ++c) {
    if (pickOf[c] == kNone) {
      plan.unmatchedChapters.push_back(chapters[c]);
      continue;
    }
    const LocalAudioSelection& pick = picks[pickOf[c]];
    const std::optional<QString> fingerprint = fingerprintOfPick(pickOf[c]);
    // Judged only now, on the final pairing. A pick assigned merely by order can therefore come
    // out as differs, and the caller sees that in the entry.
    plan.entries.push_back(RelinkBatchEntry{chapters[c], pick, {judge(rows[c], pick, fingerprint), fingerprint}});
  }
  for (std::size_t p = 0; p < picks.size(); ++p) {
    if (!taken[p]) plan.unusedSelections.push_back(picks[p]);
  }
  co_return plan;
}

QCoro::Task<void> RelinkService::releaseCommittedAfterFailure(std::vector<CommittedLocalAudioSource> committed) {
  for (const CommittedLocalAudioSource& source : committed) {
    // Sources not marked for release on rollback are left as they are.
    if (!source.releaseOnRollback) continue;
    try {
      co_await picker_->releasePersisted(source);
    } catch (...) {
      // The next source is still given back.
      diagnostics::ignoreFailure("library.relink.release");
    }
  }
}

QCoro::Task<void> RelinkService::releaseOldSources(std::set<QString> sourceIds) {
  for (const QString& id : sourceIds) {
    try {
      const std::optional<db::AudioSourceRecord> row = co_await dao_->audioSources().findAudioSource(id);
      // A source still used elsewhere must survive, so the count is read after the replacement has
      // been made. Rows that are already gone are skipped as well.
      if (!row || co_await dao_->audioSources().audioSourceReferenceCount(id) != 0) continue;
      // Release comes before deletion: if it throws, the row is kept and still describes the
      // source.
      co_await resolver_->releasePersistedSource(*row);
      co_await dao_->audioSources().deleteAudioSourceIfUnreferenced(id);
    } catch (...) {
      // An old row left behind costs nothing; the next one is handled.
      diagnostics::ignoreFailure("library.relink.oldSource");
    }
  }
}

void RelinkService::clearTranscriptFiles(const QString& bookId, const std::vector<db::BookChapter>& chapters) const {
  // Takes a function rather than a path, so that an exception while working out the path is caught
  // too. Each file gets its own attempt, and one failure does not stop the others.
  const auto attempt = [](const auto& pathOf) {
    try {
      removeIfThere(pathOf());
    } catch (...) {
      // The books folder cannot be reached: nothing to delete there.
      diagnostics::ignoreFailure("library.relink.transcriptFiles");
    }
  };
  attempt([&] { return paths_->bookTranscript(bookId); });
  attempt([&] { return paths_->bookTranscriptState(bookId); });
  for (const db::BookChapter& chapter : chapters) {
    const int index = static_cast<int>(chapter.chapterIndex);
    attempt([&] { return paths_->chapterTranscript(bookId, index); });
    attempt([&] { return paths_->chapterTranscriptState(bookId, index); });
  }
}

// The steps are held by value in this coroutine's frame, so the callable outlives its own
// suspensions. What it captures by reference belongs to the calling commit, which stays suspended
// until this task ends.
QCoro::Task<void> RelinkService::replaceGuarded(std::vector<CommittedLocalAudioSource> committed,
                                               std::function<QCoro::Task<std::set<QString>>()> steps) {
  std::set<QString> former;
  std::exception_ptr failure;
  try {
    former = co_await steps();
  } catch (...) {
    // C++ does not allow co_await inside a catch handler, so the exception is kept and the release
    // happens after the handler, before the error is thrown again.
    failure = std::current_exception();
  }
  if (failure) {
    co_await releaseCommittedAfterFailure(committed);
    std::rethrow_exception(failure);
  }
  // Reached only when the steps have succeeded. Releasing earlier could take away audio the book
  // would still need after a failure.
  co_await releaseOldSources(former);
}

QCoro::Task<void> RelinkService::commitBatch(LocalAudioSelectionBatch batch, db::Book book, std::set<QString> different,
                                             RelinkBatchPlan plan) {
  // Checked before the picker commits anything, so there is nothing to give back on this path.
  if (!plan.isComplete()) throw db::StateError(QString::fromLatin1(kIncompletePlan));
  QCoro::Task<std::vector<CommittedLocalAudioSource>> committing = picker_->commit(batch);
  const std::vector<CommittedLocalAudioSource> committed = co_await std::move(committing);
  std::map<QString, CommittedLocalAudioSource> byToken;
  for (const CommittedLocalAudioSource& source : committed) byToken.emplace(source.token, source);
  // Duplicate tokens collapse in the map, so 3 selections answered by sources with only 2 distinct
  // tokens fail here. The loop below also makes sure that byToken.at cannot throw for an entry in
  // the steps.
  bool complete = byToken.size() == batch.selections.size();
  for (const RelinkBatchEntry& entry : plan.entries) complete = complete && byToken.contains(entry.selection.token);
  if (!complete) {
    co_await releaseCommittedAfterFailure(committed);
    throw db::StateError(QString::fromLatin1(kOmittedSource));
  }

  const auto steps = [&]() -> QCoro::Task<std::set<QString>> {
    // All replacements are collected first and handed over in one call, each with a new id and the
    // fingerprint found during planning.
    std::vector<db::ReferencedAudioSourceReplacement> replacements;
    for (const RelinkBatchEntry& entry : plan.entries) {
      const CommittedLocalAudioSource& source = byToken.at(entry.selection.token);
      replacements.push_back(db::ReferencedAudioSourceReplacement{
          entry.chapter.chapterId, newSourceRow(uuid::uuidV4(), source, entry.assessment.fingerprint),
          source.displayName});
    }
    const std::set<QString> former = co_await dao_->relink().replaceReferencedAudioSources(book.id, replacements);
    // Only the chapters named in `different` are reset, and only after the replacement; the others
    // keep their state.
    for (const RelinkBatchEntry& entry : plan.entries) {
      if (!different.contains(entry.chapter.chapterId)) continue;
      // A named optional, in line with the header's note about converted temporaries in coroutine
      // parameters.
      const std::optional<QString> chapterId = entry.chapter.chapterId;
      co_await dao_->relink().resetAfterMismatchedRelink(book.id, chapterId);
    }
    if (!different.empty()) {
      // One differing chapter is enough to clear the transcript files of the whole book, hence the
      // full chapter list instead of the plan's entries. The files go last, so a failing database
      // step above leaves them on disk.
      const std::vector<db::BookChapter> chapters = co_await dao_->chaptersFor(book.id);
      clearTranscriptFiles(book.id, chapters);
    }
    co_return former;
  };
  co_await replaceGuarded(committed, steps);
}

QCoro::Task<QString> RelinkService::commitNow(LocalAudioSelectionBatch batch, db::Book book, bool differs,
                                              bool wholeBook, std::optional<QString> fingerprint,
                                              std::optional<db::BookChapter> chapter) {
  QCoro::Task<std::vector<CommittedLocalAudioSource>> committing = picker_->commit(batch);
  const std::vector<CommittedLocalAudioSource> committed = co_await std::move(committing);
  // Both sides must be exactly one: a batch of two picks is refused even if the picker returns a
  // single source. Whatever was committed is given back before the throw.
  if (committed.size() != 1 || batch.selections.size() != 1) {
    co_await releaseCommittedAfterFailure(committed);
    throw db::StateError(QString::fromLatin1(kNotOneSource));
  }
  const CommittedLocalAudioSource source = committed.front();
  if (source.token != batch.selections.front().token) {
    co_await releaseCommittedAfterFailure(committed);
    throw db::StateError(QString::fromLatin1(kUnknownSource));
  }
  const QString generated = uuid::uuidV4();
  const std::optional<QString> chapterId = chapter ? std::optional<QString>(chapter->chapterId) : std::nullopt;
  // Starts as the new row's id and is corrected inside the steps, which capture it by reference.
  // It is read only after replaceGuarded has finished.
  QString linked = generated;
  const auto steps = [&]() -> QCoro::Task<std::set<QString>> {
    const db::AudioSourceRecordsCompanion row = newSourceRow(generated, source, fingerprint);
    const std::set<QString> former =
        co_await dao_->relink().replaceReferencedAudioSource(book.id, chapterId, source.displayName, wholeBook, row);
    if (differs) {
      // For a whole-book relink the chapter is withheld even when the caller passed one, so the
      // reset is not narrowed to that chapter.
      const std::optional<QString> resetChapter = wholeBook ? std::nullopt : chapterId;
      co_await dao_->relink().resetAfterMismatchedRelink(book.id, resetChapter);
      const std::vector<db::BookChapter> chapters = co_await dao_->chaptersFor(book.id);
      clearTranscriptFiles(book.id, chapters);
    }
    // A stored row for the same file is reused in place of the new one.
    const QString kind = audio::localAudioSourceKindText(source.sourceKind);
    // Looked up after the replacement, by locator and kind, to learn which row really stands for
    // the file. If none is found, the generated id is returned.
    const std::optional<db::AudioSourceRecord> used =
        co_await dao_->audioSources().findAudioSourceByReference(source.locator, kind);
    if (used) linked = used->id;
    co_return former;
  };
  co_await replaceGuarded(committed, steps);
  co_return linked;
}

const services::Provider<std::shared_ptr<RelinkService>> relinkServiceProvider{
    "relinkServiceProvider", [](services::Ref& ref) {
      return std::make_shared<RelinkService>(ref.watch(db::bookDaoProvider), ref.read(storage::appPathsProvider),
                                             ref.watch(audioingest::localAudioPickerProvider),
                                             ref.watch(audio::audioSourceResolverProvider));
    }};

}  // namespace vn::library
