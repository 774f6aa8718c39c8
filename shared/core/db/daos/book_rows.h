// The row functions every write of BookDao passes through: paths cut to file
// names, fresh chapter ids, the automatic-transcription default; and the row
// conditions its statements share.
#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "shared/core/db/tables/audio_sources.h"
#include "shared/core/db/tables/book_chapters.h"
#include "shared/core/db/tables/books.h"
#include "shared/core/db/typed/statements.h"

namespace vn::db::bookrows {

// The file name a stored path keeps: its last component, "\" and "/" both
// separating; none stays none.
QString base(const QString& path);
std::optional<QString> base(const std::optional<QString>& path);

// Each present audio, cover, transcript and e-book path cut to its file name.
BooksCompanion baseBook(BooksCompanion book);
// A fresh chapter id when it is absent or empty, and the audio path cut to its file name.
BookChaptersCompanion baseChapter(BookChaptersCompanion chapter);
// True unless the row names a post-import intent other than "auto_transcribe".
bool autoTranscribeRequested(const BooksCompanion& book);

// The sum of the chapters' duration_ms.
qint64 durationSum(const std::vector<BookChapter>& chapters);
// duration_ms the sum of the chapters' durations and chapter_count their number.
BooksCompanion chapterTotals(const std::vector<BookChapter>& chapters);

// Row conditions.
Where bookById(const QString& id);
Where liveBookById(const QString& id);
// The rows of one book in a table with a book_id column.
Where byBookId(const QString& bookId);
// The book's chapters by chapter_index.
Query chaptersOf(const QString& bookId);
// The book's chapters that play from the source.
Where chaptersPlayingFrom(const QString& bookId, const QString& sourceId);
Where chapterById(const QString& bookId, const QString& chapterId);
Where chapterAtIndex(const QString& bookId, qint64 chapterIndex);
Where sourceById(const QString& sourceId);
Where sourceByReference(const QString& sourceKind, const QString& locator);

// Whether the partial row carries the id, kind and locator that identify a file.
bool hasIdentity(const AudioSourceRecordsCompanion& source);

}  // namespace vn::db::bookrows
