// The chapter editor over the library database: one transaction per edit,
// then everything keyed by chapter index follows the chapters: the saved
// place, the reader's narration offset, the transcript files and the book's
// transcript-ready flag.
#pragma once

#include "desktop/services/book/manage/chapter_editor.h"
#include "desktop/services/book/manage/chapter_sidecars.h"
#include "desktop/services/book/manage/phone_job_live.h"
#include "shared/core/db/tables/book_chapters.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace vn::db {
class BookDao;
}

namespace vn::bookmanage {

struct ChapterEditorParts {
  std::shared_ptr<db::BookDao> books;
  // The folder inside which a removed chapter's own copy may be deleted.
  std::function<QString()> booksFolder;
  // A stored path re-rooted onto the books folder.
  std::function<std::optional<QString>(const std::optional<QString>&)> resolve;
  PhoneJobLive phoneJobLive;
  // Carries the reader's narration offset along; its errors are logged.
  std::function<QCoro::Task<void>(QString bookId, std::vector<db::BookChapter> before,
                                  std::vector<db::BookChapter> after)>
      chaptersMoved;
  // Drops the cached transcript lines of the book at these indexes.
  std::function<void(QString bookId, std::set<int> chapterIndexes)> edited;
};

class DbChapterEditor final : public ChapterEditor {
 public:
  // `sidecars` are the chapters' transcript files and the journals of an
  // edit, ChapterSidecars::standard in the app.
  DbChapterEditor(ChapterEditorParts parts, ChapterSidecars sidecars);

  QCoro::Task<std::vector<ManagedChapter>> load(QString bookId) override;
  QCoro::Task<ChapterEditResult> reorder(QString bookId, QStringList chapterIds,
                                         std::optional<ChapterAnchor> anchor) override;
  QCoro::Task<void> rename(QString bookId, QString chapterId, QString title) override;
  QCoro::Task<ChapterEditResult> remove(QString bookId, QString chapterId, std::optional<ChapterAnchor> anchor) override;

 private:
  QString fileKey(const db::BookChapter& chapter) const;
  bool sharesFiles(const std::vector<db::BookChapter>& chapters) const;
  QCoro::Task<qint64> editableBook(QString bookId);
  QCoro::Task<bool> followPosition(QString bookId, qint64 savedMs, std::vector<db::BookChapter> before,
                                   std::vector<db::BookChapter> after, std::optional<ChapterAnchor> anchor);
  // Steps after a committed edit: the place, the offset, the files, the caches, the flag.
  QCoro::Task<bool> carryAlong(QString bookId, qint64 savedMs, std::vector<db::BookChapter> before,
                               std::vector<db::BookChapter> after, std::optional<ChapterAnchor> anchor);
  QCoro::Task<void> reconcileTranscript(QString bookId);
  // Awaits a commit of an edit begun in the journal; a commit that fails
  // drops the journal again and rethrows.
  QCoro::Task<void> abandonUnlessCommitted(QString bookId, QCoro::Task<void> commit);
  // An earlier edit whose files could not all be moved kept its journal;
  // it is finished before a new edit writes its own, and while it cannot be,
  // the new edit is refused.
  QCoro::Task<void> finishPendingEdit(QString bookId);

  ChapterEditorParts parts_;
  ChapterSidecars sidecars_;
};

// At start: finishes or undoes every chapter edit a stop cut short, before
// the transcript repair looks at the books folder. Answers how many journals
// were settled; a book whose files cannot be moved yet is logged and kept.
QCoro::Task<int> finishInterruptedChapterEdits(std::shared_ptr<db::BookDao> books, ChapterSidecars sidecars);

// The editor of the real service set, over the registry's database, the
// books folder and the transcript caches, held back by `phoneJobLive`.
std::shared_ptr<ChapterEditor> buildChapterEditor(services::Registry& registry, PhoneJobLive phoneJobLive);

}  // namespace vn::bookmanage
