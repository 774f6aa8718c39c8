// The per-chapter transcript and coverage files, which are named by chapter
// index, moved to their chapters' new indexes after an edit, under a journal
// that start-up recovery finishes or undoes when the program was stopped
// half-way.
#pragma once

#include "shared/core/db/tables/book_chapters.h"
#include "shared/core/transcripts/transcript_progress.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vn::storage {
class AppPaths;
}

namespace vn::bookmanage {

class ChapterSidecars {
 public:
  // None for a book id or index that names no file.
  using ChapterFile = std::function<std::optional<QString>(const QString& bookId, int chapterIndex)>;
  using BookFile = std::function<std::optional<QString>(const QString& bookId)>;

  // Chapter ids with their indexes, in the book's order.
  using Order = std::vector<std::pair<QString, int>>;
  static Order orderOf(const std::vector<db::BookChapter>& chapters);

  // Without a folder for the journals, an edit cut short is not recovered.
  // `paths` re-roots the chapters' stored audio paths when their progress is
  // read.
  using Folder = std::function<QString()>;
  ChapterSidecars(std::shared_ptr<const storage::AppPaths> paths, ChapterFile transcript, ChapterFile coverage,
                  BookFile bookCoverage, Folder journals = {});
  // The books folder's files, with the journal "<books>/<bookId>.reorder.json"
  // in the books folder of `paths`.
  static ChapterSidecars standard(std::shared_ptr<storage::AppPaths> paths);

  transcripts::TranscriptSidecars forProgress() const;

  // Each moved chapter's two files are first copied beside their new name
  // (".reorder-<chapter id>.tmp"), then moved over it in one rename; a moved
  // chapter without a file clears the file at its new index, and an index
  // that no longer exists loses both files. The book's own coverage file is
  // left alone. Copy and move errors propagate; failed deletions are ignored.
  //
  // The journal: beginEdit records the order before the edit is committed;
  // follow records the copies once they are all made, before the first
  // rename, and removes the journal when everything is in place. A failed
  // copy leaves the journal as begun; a failed rename leaves the copies still
  // to move beside it. Either way the next start finishes the work.
  QCoro::Task<void> follow(QString bookId, std::vector<db::BookChapter> before,
                           std::vector<db::BookChapter> after) const;
  // Throws platform::FileSystemError when the journal cannot be written, so
  // the edit is not committed.
  void beginEdit(const QString& bookId, const std::vector<db::BookChapter>& before) const;
  // An edit that was never committed leaves nothing behind.
  void abandonEdit(const QString& bookId) const;

  // Finishes an edit of this book that a stop cut short, given the chapters
  // the library holds now: an edit the library never committed loses its
  // copies; a committed one has its files moved as the edit would have (from
  // the start when no file had moved yet, else the remaining copies). Copies
  // left without a journal are removed. Answers whether a journal was found.
  QCoro::Task<bool> finishInterrupted(QString bookId, Order current) const;
  // The book ids with a journal, or with copies left behind, in the folder of
  // the journals; none without that folder.
  QStringList interruptedBooks() const;
  // Whether an earlier edit of this book left its journal to be finished.
  bool hasPendingEdit(const QString& bookId) const;

  // The copy's name: the chapter id only when it is UUID text, else the
  // counter, so an id from outside never shapes a path.
  static QString reorderCopyName(const QString& target, const QString& chapterId, int counter);

 private:
  QCoro::Task<void> move(QString bookId, Order before, Order after) const;
  void removeCopies(const QString& bookId) const;
  std::optional<QString> journalFile(const QString& bookId) const;

  std::shared_ptr<const storage::AppPaths> paths_;
  ChapterFile transcript_;
  ChapterFile coverage_;
  BookFile bookCoverage_;
  Folder journals_;
};

}  // namespace vn::bookmanage
