// The reads behind the catalogue offered to a paired phone: which files each
// book's chapters play, and where the desktop's own audio files lie.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace vn::db {

class SqlExecutor;

// One distinct file a book's chapters play, with the lowest chapter index
// that plays it.
struct ChapterFileUse {
  QString bookId;
  std::optional<QString> audioSourceId;
  QString audioPath;
  qint64 firstChapterIndex = 0;
  bool operator==(const ChapterFileUse&) const = default;
};

// The distinct (book, audio source, audio path) triples of book_chapters,
// each with its lowest chapter index, ordered by book id and then by that
// index; with a book id, that book's only.
QCoro::Task<std::vector<ChapterFileUse>> chapterFileUses(SqlExecutor& executor, std::optional<QString> bookId);

// id → locator of the audio sources of kind "desktop_path"; with a book id,
// only the book's own source and those its chapters name.
QCoro::Task<std::map<QString, QString>> desktopPathLocators(SqlExecutor& executor, std::optional<QString> bookId);

}  // namespace vn::db
