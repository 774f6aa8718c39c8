// Reordering, renaming and removing chapters in the library database.
#include "desktop/services/book/manage/db_chapter_editor.h"

#include "desktop/services/book/manage/remap_position.h"
#include "shared/core/audio/transcript_offset/transcript_narration_offset_notifier.h"
#include "shared/core/db/daos/audio_source_dao.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/db/daos/chapter_edit_dao.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/app_paths_provider.h"
#include "shared/core/storage/path_inside.h"
#include "shared/core/storage/path_name.h"
#include "shared/core/transcripts/changed/transcripts_changed.h"

#include <QFileInfo>

#include <map>
#include <set>

namespace vn::bookmanage {

namespace {

using db::BookChapter;

// Chapter edits run here as a fixed sequence: refuse what cannot be edited, settle an earlier
// unfinished edit, journal the old order, commit to the database, then carry along what is keyed
// by chapter index. reorder and remove both take that path through editableBook,
// finishPendingEdit, abandonUnlessCommitted and carryAlong, while rename journals nothing and
// moves no files. The journal links the steps: a failed commit drops it, and a failed file move
// leaves it for the next edit or for finishInterruptedChapterEdits at start. Refusals reach the
// caller as ChapterEditException, thrown before the new journal is begun.
bool presentId(const std::optional<QString>& id) { return id && !id->isEmpty(); }

// Marked noreturn because callers carry on as if the check had passed, for example reading
// book->lastPositionMs straight after refusing an empty book.
[[noreturn]] void refuse(ChapterEditProblem problem, const char* text) {
  throw ChapterEditException(problem, QString::fromUtf8(text));
}

constexpr const char* kPhoneBusy =
    "This computer is still working on this book for your phone. Wait for it to finish, then edit the chapters.";
constexpr const char* kChapterBookGone = "This book is no longer in your library.";
constexpr const char* kChapterGone = "That chapter is no longer in this book.";
constexpr const char* kOrderFixed = "These chapters are marks inside one audio file, so their order cannot change.";
constexpr const char* kNoneRemoved = "These chapters are marks inside one audio file, so none can be removed.";
constexpr const char* kOrderStale = "The chapters of this book changed. Open the list again.";
constexpr const char* kLastChapter = "A book keeps at least one chapter.";
constexpr const char* kNoName = "A chapter needs a name.";
constexpr const char* kEarlierEditPending =
    "The last change to these chapters isn't finished: some transcript files couldn't be moved. Try again in a "
    "moment, or restart Varnolet.";


}  // namespace

DbChapterEditor::DbChapterEditor(ChapterEditorParts parts, ChapterSidecars sidecars)
    : parts_(std::move(parts)), sidecars_(std::move(sidecars)) {}

// Two chapters count as playing the same audio when their keys are equal. The prefixes keep a
// source id from ever matching a path with the same text. Paths are compared after resolving, so
// two stored forms of one file give one key; a path that does not resolve is compared as stored.
QString DbChapterEditor::fileKey(const BookChapter& chapter) const {
  if (presentId(chapter.audioSourceId)) return QStringLiteral("reference:") + *chapter.audioSourceId;
  const std::optional<QString> resolved = parts_.resolve ? parts_.resolve(chapter.audioPath) : std::nullopt;
  return QStringLiteral("path:") + resolved.value_or(chapter.audioPath);
}

// Fewer distinct keys than chapters means at least one file is shared: paths a, a, b give 2 keys
// for 3 chapters, so the answer is true. One shared pair is enough to block reordering and removal
// for the whole book.
bool DbChapterEditor::sharesFiles(const std::vector<BookChapter>& chapters) const {
  if (chapters.size() < 2) return false;
  std::set<QString> keys;
  for (const BookChapter& c : chapters) keys.insert(fileKey(c));
  return keys.size() < chapters.size();
}

// The book's saved place, once it is known to be live and free of phone work.
QCoro::Task<qint64> DbChapterEditor::editableBook(QString bookId) {
  const std::optional<db::Book> book = co_await parts_.books->findById(bookId);
  if (!book) refuse(ChapterEditProblem::bookNotFound, kChapterBookGone);
  // Without a phoneJobLive function there is no phone lock, and a book that exists is editable.
  if (parts_.phoneJobLive) {
    QCoro::Task<bool> asking = parts_.phoneJobLive(bookId);
    const bool live = co_await std::move(asking);
    if (live) refuse(ChapterEditProblem::failed, kPhoneBusy);
  }
  co_return book->lastPositionMs;
}

QCoro::Task<std::vector<ManagedChapter>> DbChapterEditor::load(QString bookId) {
  const std::optional<db::Book> book = co_await parts_.books->findById(bookId);
  if (!book) refuse(ChapterEditProblem::bookNotFound, kChapterBookGone);
  const std::vector<BookChapter> rows = co_await parts_.books->chaptersFor(bookId);
  // Counted over all rows first, because a chapter can share its file with a later one. Keys a, a,
  // b count 2 and 1, so the first two rows are flagged as sharing and the third is not.
  std::map<QString, int> perKey;
  for (const BookChapter& c : rows) ++perKey[fileKey(c)];
  std::map<QString, std::optional<db::AudioSourceRecord>> sources;
  for (const BookChapter& c : rows) {
    // Each source is looked up once however many chapters refer to it. A source that was not found
    // is stored as an empty entry, so it is not asked for again either.
    if (!presentId(c.audioSourceId) || sources.contains(*c.audioSourceId)) continue;
    sources[*c.audioSourceId] = co_await parts_.books->audioSources().findAudioSource(*c.audioSourceId);
  }
  std::vector<ManagedChapter> out;
  out.reserve(rows.size());
  for (const BookChapter& c : rows) {
    ManagedChapter m;
    m.id = c.chapterId;
    m.index = int(c.chapterIndex);
    m.title = c.title;
    m.duration = std::chrono::milliseconds(c.durationMs);
    m.fromReference = presentId(c.audioSourceId);
    m.sharesFile = perKey[fileKey(c)] > 1;
    // Points into the sources map, which gains no entries in this loop since every reference id
    // was added above. It stays null for a chapter with its own file and for a source without a
    // record.
    const db::AudioSourceRecord* source = nullptr;
    if (m.fromReference) {
      const auto& found = sources[*c.audioSourceId];
      if (found) source = &*found;
    }
    // A missing source record or an empty display name falls back to the chapter's stored path.
    // Either way only the last component is shown.
    m.fileName = source && !source->displayName.isEmpty() ? storage::lastPathComponent(source->displayName)
                                                          : storage::lastPathComponent(c.audioPath);
    out.push_back(std::move(m));
  }
  co_return out;
}

QCoro::Task<bool> DbChapterEditor::followPosition(QString bookId, qint64 savedMs, std::vector<BookChapter> before,
                                                  std::vector<BookChapter> after, std::optional<ChapterAnchor> anchor) {
  const std::optional<RemappedPosition> place = remapPosition(after, anchor, before, savedMs);
  // With no place to map to, nothing is written and the saved position stands, reported as not
  // moved.
  if (!place) co_return false;
  co_await parts_.books->updatePosition(bookId, std::chrono::milliseconds(place->positionMs));
  // The position within a chapter is written only while that chapter still exists; when it is
  // gone, only the position in the book is updated.
  if (!place->chapterGone) co_await parts_.books->updateChapterPosition(bookId, place->chapterIndex, place->offsetMs);
  co_return place->positionMs != savedMs;
}

QCoro::Task<bool> DbChapterEditor::carryAlong(QString bookId, qint64 savedMs, std::vector<BookChapter> before,
                                              std::vector<BookChapter> after, std::optional<ChapterAnchor> anchor) {
  QCoro::Task<bool> following = followPosition(bookId, savedMs, before, after, anchor);
  const bool moved = co_await std::move(following);
  // The edit is already committed here, so a narration offset that cannot follow is logged and the
  // files still move. Errors from the other awaited steps go to the caller.
  if (parts_.chaptersMoved) {
    std::exception_ptr failure;
    try {
      QCoro::Task<void> moving = parts_.chaptersMoved(bookId, before, after);
      co_await std::move(moving);
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) diagnostics::AppLog::error(QStringLiteral("chapter-edit"), diagnostics::AppLog::errorTypeName(failure));
  }
  QCoro::Task<void> files = sidecars_.follow(bookId, before, after);
  co_await std::move(files);
  if (parts_.edited) {
    // The union covers indexes that vanished as well as those in use. Removing one of three
    // chapters leaves 0 and 1 after but had 0, 1 and 2 before, so index 2 is dropped from the
    // caches too.
    std::set<int> indexes;
    for (const BookChapter& c : before) indexes.insert(int(c.chapterIndex));
    for (const BookChapter& c : after) indexes.insert(int(c.chapterIndex));
    parts_.edited(bookId, std::move(indexes));
  }
  // Has to come after follow, so that the flag is judged by files already lying at their new
  // indexes.
  QCoro::Task<void> reconciling = reconcileTranscript(bookId);
  co_await std::move(reconciling);
  co_return moved;
}

QCoro::Task<void> DbChapterEditor::reconcileTranscript(QString bookId) {
  QCoro::Task<bool> reconciling = transcripts::reconcileTranscriptFlag(*parts_.books, bookId, sidecars_.forProgress());
  co_await std::move(reconciling);
}

// Takes the commit as a task so that reorder and remove share one failure path. The caller must
// have called beginEdit before creating the task, since the old order has to be on disk before the
// commit can take effect.
QCoro::Task<void> DbChapterEditor::abandonUnlessCommitted(QString bookId, QCoro::Task<void> commit) {
  std::exception_ptr failure;
  try {
    co_await std::move(commit);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  // The transaction rolled back: the journal begun for it has nothing to finish.
  sidecars_.abandonEdit(bookId);
  std::rethrow_exception(failure);
}

QCoro::Task<void> DbChapterEditor::finishPendingEdit(QString bookId) {
  if (!sidecars_.hasPendingEdit(bookId)) co_return;
  std::exception_ptr failure;
  try {
    const std::vector<BookChapter> rows = co_await parts_.books->chaptersFor(bookId);
    // The rows are read afresh because the order the library holds now is what tells
    // finishInterrupted whether the earlier edit was committed.
    QCoro::Task<bool> finishing = sidecars_.finishInterrupted(bookId, ChapterSidecars::orderOf(rows));
    co_await std::move(finishing);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  // The log gets the actual error, while the user gets a general message. Refusing here also keeps
  // the new edit from writing its journal over the unfinished one.
  diagnostics::AppLog::error(QStringLiteral("chapter-edit: earlier edit"), failure);
  refuse(ChapterEditProblem::failed, kEarlierEditPending);
}

QCoro::Task<ChapterEditResult> DbChapterEditor::reorder(QString bookId, QStringList chapterIds,
                                                        std::optional<ChapterAnchor> anchor) {
  QCoro::Task<qint64> opening = editableBook(bookId);
  const qint64 savedMs = co_await std::move(opening);
  QCoro::Task<void> settling = finishPendingEdit(bookId);
  co_await std::move(settling);
  // Read only after the earlier edit is settled, as this list becomes the journal's old order and
  // the basis for every later comparison.
  const std::vector<BookChapter> before = co_await parts_.books->chaptersFor(bookId);
  if (sharesFiles(before)) {
    refuse(ChapterEditProblem::sharedFile, kOrderFixed);
  }
  std::set<QString> known;
  for (const BookChapter& c : before) known.insert(c.chapterId);
  const std::set<QString> given(chapterIds.begin(), chapterIds.end());
  // The given ids must be exactly the book's chapters, each once. For a book of A, B, C, the list
  // A, B, B has three entries but only two distinct ids, and A, B, D names an unknown one; both
  // are refused as stale.
  if (std::size_t(chapterIds.size()) != before.size() || given.size() != before.size() || given != known) {
    refuse(ChapterEditProblem::chapterNotFound, kOrderStale);
  }
  bool unchanged = true;
  for (std::size_t i = 0; i < before.size(); ++i) unchanged = unchanged && before[i].chapterId == chapterIds[int(i)];
  // Leaving before beginEdit means that an order which changes nothing writes no journal and
  // touches no files.
  if (unchanged) co_return ChapterEditResult{};

  sidecars_.beginEdit(bookId, before);
  QCoro::Task<void> committing = parts_.books->chapterEdits().reorderChapters(bookId, chapterIds);
  QCoro::Task<void> abandoning = abandonUnlessCommitted(bookId, std::move(committing));
  co_await std::move(abandoning);
  const std::vector<BookChapter> after = co_await parts_.books->chaptersFor(bookId);
  ChapterEditResult result;
  QCoro::Task<bool> carrying = carryAlong(bookId, savedMs, before, after, anchor);
  result.positionMoved = co_await std::move(carrying);
  co_return result;
}

QCoro::Task<ChapterEditResult> DbChapterEditor::remove(QString bookId, QString chapterId,
                                                       std::optional<ChapterAnchor> anchor) {
  QCoro::Task<qint64> opening = editableBook(bookId);
  const qint64 savedMs = co_await std::move(opening);
  QCoro::Task<void> settling = finishPendingEdit(bookId);
  co_await std::move(settling);
  const std::vector<BookChapter> before = co_await parts_.books->chaptersFor(bookId);
  const auto target =
      std::find_if(before.begin(), before.end(), [&](const BookChapter& c) { return c.chapterId == chapterId; });
  // An unknown id is reported before the book's size is looked at, so a stale request on a
  // one-chapter book says the chapter is gone rather than that it is the last.
  if (target == before.end()) refuse(ChapterEditProblem::chapterNotFound, kChapterGone);
  if (before.size() < 2) refuse(ChapterEditProblem::lastChapter, kLastChapter);
  if (sharesFiles(before)) {
    refuse(ChapterEditProblem::sharedFile, kNoneRemoved);
  }
  QStringList kept;
  for (const BookChapter& c : before) {
    if (c.chapterId != chapterId) kept << c.chapterId;
  }
  std::set<QString> gone{chapterId};
  sidecars_.beginEdit(bookId, before);
  std::vector<BookChapter> removed;
  // The lambda captures nothing and takes its values as parameters, because a coroutine keeps its
  // parameters but not the captures of a temporary closure. The removed rows come out through a
  // pointer, as abandonUnlessCommitted accepts only a task without a result; the vector outlives
  // the commit because it is awaited below.
  QCoro::Task<void> committing = [](std::shared_ptr<db::BookDao> books, QString id, QStringList order,
                                    std::set<QString> ids, std::vector<BookChapter>* out) -> QCoro::Task<void> {
    *out = co_await books->chapterEdits().applyBookEdits(id, order, std::move(ids));
  }(parts_.books, bookId, kept, std::move(gone), &removed);
  QCoro::Task<void> abandoning = abandonUnlessCommitted(bookId, std::move(committing));
  co_await std::move(abandoning);
  const std::vector<BookChapter> after = co_await parts_.books->chaptersFor(bookId);
  ChapterEditResult result;
  QCoro::Task<bool> carrying = carryAlong(bookId, savedMs, before, after, anchor);
  result.positionMoved = co_await std::move(carrying);

  // Audio is cleaned up last, once the edit is committed and the sidecar files have moved, so an
  // edit that fails earlier deletes no audio.
  for (const BookChapter& gone : removed) {
    // A referenced chapter plays the user's own file, which is left on disk; only the source
    // record goes, and only when no chapter refers to it any more.
    if (presentId(gone.audioSourceId)) {
      co_await parts_.books->audioSources().deleteAudioSourceIfUnreferenced(*gone.audioSourceId);
      result.keptUserFile = true;
      continue;
    }
    const std::optional<QString> path = parts_.resolve ? parts_.resolve(gone.audioPath) : std::nullopt;
    if (!path) continue;
    // Compares resolved paths and skips referenced chapters. Calling resolve unchecked is fine
    // here, since path has a value only when resolve is set.
    const bool stillPlayed = std::any_of(after.begin(), after.end(), [&](const BookChapter& c) {
      return !presentId(c.audioSourceId) && parts_.resolve(c.audioPath) == path;
    });
    if (stillPlayed) continue;
    // Deletion is judged by the file being there before and gone after. A file that was already
    // missing, or one that stays, is not reported as deleted.
    const bool existed = QFileInfo::exists(*path);
    if (parts_.booksFolder) storage::deleteFileInside(*path, parts_.booksFolder());
    if (existed && !QFileInfo::exists(*path)) result.ownCopyDeleted = true;
  }
  // target points into before, which is still intact because carryAlong was given copies.
  result.removedTitle = target->title;
  co_return result;
}

QCoro::Task<void> DbChapterEditor::rename(QString bookId, QString chapterId, QString title) {
  const QString trimmed = title.trimmed();
  if (trimmed.isEmpty()) refuse(ChapterEditProblem::emptyTitle, kNoName);
  // Awaited only for its refusals; the saved position it returns is not needed, as renaming does
  // not move it.
  QCoro::Task<qint64> opening = editableBook(bookId);
  co_await std::move(opening);
  const std::vector<BookChapter> rows = co_await parts_.books->chaptersFor(bookId);
  if (std::none_of(rows.begin(), rows.end(), [&](const BookChapter& c) { return c.chapterId == chapterId; })) {
    refuse(ChapterEditProblem::chapterNotFound, kChapterGone);
  }
  co_await parts_.books->chapterEdits().renameChapter(bookId, chapterId, trimmed);
}

QCoro::Task<int> finishInterruptedChapterEdits(std::shared_ptr<db::BookDao> books, ChapterSidecars sidecars) {
  int finished = 0;
  for (const QString& bookId : sidecars.interruptedBooks()) {
    std::exception_ptr failure;
    try {
      const std::vector<BookChapter> rows = co_await books->chaptersFor(bookId);
      QCoro::Task<bool> finishing = sidecars.finishInterrupted(bookId, ChapterSidecars::orderOf(rows));
      // Only a book whose journal was found counts. With one journal finished, one book that had
      // just leftover copies and one failure, the answer is 1.
      if (co_await std::move(finishing)) ++finished;
    } catch (...) {
      failure = std::current_exception();
    }
    // One book's files that cannot be put right yet keep their journal for
    // the next start; the others still go ahead.
    if (failure) diagnostics::AppLog::error(QStringLiteral("chapter-edit-recovery"), failure);
  }
  co_return finished;
}

std::shared_ptr<ChapterEditor> buildChapterEditor(services::Registry& registry, PhoneJobLive phoneJobLive) {
  // The callbacks below keep this plain pointer, so the registry must outlive the editor. The
  // paths are held by shared pointer instead.
  services::Registry* reg = &registry;
  ChapterEditorParts parts;
  parts.books = registry.read(db::bookDaoProvider);
  std::shared_ptr<storage::AppPaths> paths = registry.read(storage::appPathsProvider);
  parts.booksFolder = [paths] { return paths->books(); };
  parts.resolve = [paths](const std::optional<QString>& stored) { return paths->resolve(stored); };
  parts.phoneJobLive = std::move(phoneJobLive);
  parts.chaptersMoved = [reg](QString bookId, std::vector<BookChapter> before,
                              std::vector<BookChapter> after) -> QCoro::Task<void> {
    auto offset = reg->notifier(transcriptoffset::transcriptNarrationOffsetProvider(bookId));
    // followChapters takes the new chapters first and the old ones second, the reverse of this
    // callback's own parameters.
    co_await offset->followChapters(std::move(after), std::move(before));
  };
  // Every index the book had or has: only this book's files moved.
  parts.edited = [reg](QString bookId, std::set<int> indexes) {
    transcripts::chapterTranscriptsChanged(*reg, bookId, indexes);
  };
  return std::make_shared<DbChapterEditor>(std::move(parts), ChapterSidecars::standard(paths));
}

}  // namespace vn::bookmanage
