// The per-chapter transcript and coverage files, which are named by chapter
// index, moved to their chapters' new indexes after an edit.
#pragma once

#include "shared/core/db/tables/book_chapters.h"
#include "shared/core/transcripts/transcript_progress.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace vn::bookmanage {

class ChapterSidecars {
 public:
  // None for a book id or index that names no file.
  using ChapterFile = std::function<std::optional<QString>(const QString& bookId, int chapterIndex)>;
  using BookFile = std::function<std::optional<QString>(const QString& bookId)>;

  ChapterSidecars(ChapterFile transcript, ChapterFile coverage, BookFile bookCoverage);
  // The books folder's files.
  static ChapterSidecars standard();

  transcripts::TranscriptSidecars forProgress() const;

  // Each moved chapter's two files are first copied beside their new name
  // (".reorder-<chapter id>.tmp"), then moved over it in one rename; a moved
  // chapter without a file clears the file at its new index, and an index
  // that no longer exists loses both files. The book's own coverage file is
  // left alone. Copy and move errors propagate; failed deletions are ignored.
  QCoro::Task<void> follow(QString bookId, std::vector<db::BookChapter> before,
                           std::vector<db::BookChapter> after) const;

  // The copy's name: the chapter id only when it is UUID text, else the
  // counter, so an id from outside never shapes a path.
  static QString reorderCopyName(const QString& target, const QString& chapterId, int counter);

 private:
  ChapterFile transcript_;
  ChapterFile coverage_;
  BookFile bookCoverage_;
};

}  // namespace vn::bookmanage
