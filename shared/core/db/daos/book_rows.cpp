// Row functions and row conditions of BookDao.
#include "shared/core/db/daos/book_rows.h"

#include "shared/core/db/tables/audio_sources.h"
#include "shared/core/storage/path_name.h"
#include "shared/core/util/uuid/uuid_v4.h"

namespace vn::db::bookrows {

namespace {

// An absent column stays absent and a present null stays null through the optional overload of
// base; only a present path is cut.
void baseValue(Value<std::optional<QString>>& column) {
  if (column.present()) column = base(column.value());
}

}  // namespace

QString base(const QString& path) { return storage::lastPathComponent(path); }

std::optional<QString> base(const std::optional<QString>& path) {
  if (!path) return std::nullopt;
  return base(*path);
}

BooksCompanion baseBook(BooksCompanion book) {
  if (book.audioPath.present()) book.audioPath = base(book.audioPath.value());
  baseValue(book.coverPath);
  baseValue(book.transcriptPath);
  baseValue(book.ebookPath);
  return book;
}

BookChaptersCompanion baseChapter(BookChaptersCompanion chapter) {
  // A given id is kept. An empty one counts as missing because chapterById addresses rows by this
  // id, and chapters sharing an empty id could not be told apart.
  if (!chapter.chapterId.present() || chapter.chapterId.value().isEmpty()) chapter.chapterId = uuid::uuidV4();
  if (chapter.audioPath.present()) chapter.audioPath = base(chapter.audioPath.value());
  return chapter;
}

bool autoTranscribeRequested(const BooksCompanion& book) {
  return !book.postImportIntent.present() || book.postImportIntent.value() == QLatin1String("auto_transcribe");
}

// An empty list gives 0.
qint64 durationSum(const std::vector<BookChapter>& chapters) {
  qint64 sum = 0;
  for (const BookChapter& c : chapters) sum += c.durationMs;
  return sum;
}

BooksCompanion chapterTotals(const std::vector<BookChapter>& chapters) {
  // Only these two columns are set, so a caller can add others to the same partial row before
  // writing it. Chapters of 1000 and 2500 ms give a duration of 3500 and a count of 2.
  BooksCompanion values;
  values.durationMs = durationSum(chapters);
  values.chapterCount = qint64(chapters.size());
  return values;
}

Where bookById(const QString& id) { return {QStringLiteral("\"id\" = ?"), {id}}; }

// A book whose deleted_at is set does not match, so a read finds nothing and an update leaves it
// alone.
Where liveBookById(const QString& id) { return {QStringLiteral("\"id\" = ? AND \"deleted_at\" IS NULL"), {id}}; }

Where byBookId(const QString& bookId) { return {QStringLiteral("\"book_id\" = ?"), {bookId}}; }

// Callers rely on the ascending order: syncBookAudioToFirstChapter takes the front row as the
// first chapter, and the renumbering loops use list positions.
Query chaptersOf(const QString& bookId) { return {byBookId(bookId), QStringLiteral("\"chapter_index\" ASC")}; }

Where chaptersPlayingFrom(const QString& bookId, const QString& sourceId) {
  return {QStringLiteral("\"book_id\" = ? AND \"audio_source_id\" = ?"), {bookId, sourceId}};
}

// The book id is part of the condition, so a chapter id belonging to another book matches nothing.
Where chapterById(const QString& bookId, const QString& chapterId) {
  return {QStringLiteral("\"book_id\" = ? AND \"chapter_id\" = ?"), {bookId, chapterId}};
}

Where chapterAtIndex(const QString& bookId, qint64 chapterIndex) {
  return {QStringLiteral("\"book_id\" = ? AND \"chapter_index\" = ?"), {bookId, chapterIndex}};
}

Where sourceById(const QString& sourceId) { return {QStringLiteral("\"id\" = ?"), {sourceId}}; }

Where sourceByReference(const QString& sourceKind, const QString& locator) {
  return {QStringLiteral("\"source_kind\" = ? AND \"locator\" = ?"), {sourceKind, locator}};
}

// Checks presence only. It must hold before sourceIdFor or appendReferencedFiles reads these three
// values.
bool hasIdentity(const AudioSourceRecordsCompanion& source) {
  return source.id.present() && source.sourceKind.present() && source.locator.present();
}

}  // namespace vn::db::bookrows
