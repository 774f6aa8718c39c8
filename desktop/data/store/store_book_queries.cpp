// The library queries of the store.
#include "desktop/data/store/store_book_queries.h"

#include "shared/core/db/app_database.h"
#include "shared/core/db/typed/codec.h"

#include <QDir>

namespace vn::desktopstore {

namespace {

using db::Codec;
using db::ResultRow;

// Reads and updates the library's book tables for catalogue books. This condition is shared by the
// two listing queries, so both agree on what counts as a live catalogue book: not deleted, with a
// source id and a non-empty provider. Rows pass through small helpers that either insist on a
// value or allow null. The updates also name the table they change, and they expect the book row
// to exist already, as they insert nothing.
constexpr char kCatalogBook[] =
    " deleted_at IS NULL AND source_provider IS NOT NULL AND source_id IS NOT NULL AND source_provider <> ''";

// For columns the queries rely on: a null throws with the column's name, which ends the whole
// query instead of returning a book with a blank id or title.
QString required(const ResultRow& row, const char* column) {
  const db::SqlValue value = row.value(QString::fromLatin1(column));
  if (db::isNull(value)) throw std::runtime_error(std::string("a catalogue book row has no ") + column);
  return Codec<QString>::fromSql(value);
}

std::optional<QString> optionalText(const ResultRow& row, const char* column) {
  return Codec<std::optional<QString>>::fromSql(row.value(QString::fromLatin1(column)));
}

db::TableUpdates booksChanged() { return {{QStringLiteral("books"), db::UpdateKind::update}}; }

}  // namespace

QCoro::Task<std::vector<StoreDownloadedBook>> StoreBookQueries::downloadedStoreBooks() {
  // The shared condition starts with a space, so it can follow WHERE directly. Only books whose
  // import state is ready pass; a null state does not equal 'ready' and is left out here, unlike
  // in the owned list.
  QString sql = QStringLiteral(
                    "SELECT id, title, author, cover_path, cover_template_id, duration_ms, added_at, source_provider, "
                    "source_id FROM books WHERE") +
                QLatin1String(kCatalogBook) +
                QStringLiteral(" AND audio_import_state = 'ready' ORDER BY added_at DESC LIMIT ?");
  db::SqlArgs args = db::sqlArgs(qint64{kDownloadedLimit});
  auto selecting = database_.customSelect(std::move(sql), std::move(args));
  const std::vector<ResultRow> rows = co_await std::move(selecting);
  std::vector<StoreDownloadedBook> books;
  for (const ResultRow& row : rows) {
    StoreDownloadedBook book;
    book.id = required(row, "id");
    book.title = required(row, "title");
    book.itemRef = {required(row, "source_provider"), required(row, "source_id")};
    book.author = optionalText(row, "author").value_or(QString());
    book.coverPath = optionalText(row, "cover_path");
    book.coverTemplateId = optionalText(row, "cover_template_id");
    const auto ms = Codec<std::optional<qint64>>::fromSql(row.value(QStringLiteral("duration_ms")));
    // A null length leaves the duration unset, so an unknown length can be told from a length of
    // zero.
    if (ms) book.duration = std::chrono::milliseconds(*ms);
    books.push_back(std::move(book));
  }
  co_return books;
}

QCoro::Task<std::map<QString, QString>> StoreBookQueries::ownedStoreBooks() {
  // The null test is needed because in SQL a null compared with <> gives null, not true; without
  // it, books with no import state would drop out of the owned list.
  QString sql = QStringLiteral("SELECT id, source_provider, source_id FROM books WHERE") +
                QLatin1String(kCatalogBook) +
                QStringLiteral(" AND (audio_import_state IS NULL OR audio_import_state <> ?)");
  db::SqlArgs args = db::sqlArgs(QStringLiteral("import_failed"));
  auto selecting = database_.customSelect(std::move(sql), std::move(args));
  const std::vector<ResultRow> rows = co_await std::move(selecting);
  std::map<QString, QString> owned;
  for (const ResultRow& row : rows) {
    // Provider "p" and source "12" give the key "p/12". If two live books share a source, the row
    // read later replaces the earlier one.
    owned[required(row, "source_provider") + QLatin1Char('/') + required(row, "source_id")] = required(row, "id");
  }
  co_return owned;
}

QCoro::Task<bool> StoreBookQueries::libraryUsesDirectory(QString folder) {
  // Locators are native paths; the folder gets the native separator so a
  // sibling folder that shares the prefix never matches. Case is folded and
  // lengths counted here, in one place and one unit (SQLite folds ASCII only).
  QString prefix = QDir::toNativeSeparators(folder);
  if (!prefix.endsWith(QDir::separator())) prefix += QDir::separator();
  const QString folded = prefix.toLower();
  // A source counts when a live book uses it directly or through one of its chapters. Sources used
  // only by deleted books are left out, so they do not hold a folder.
  QString sql = QStringLiteral(
      "SELECT s.locator AS locator FROM audio_sources s WHERE s.source_kind = ? AND ("
      "EXISTS (SELECT 1 FROM books b WHERE b.audio_source_id = s.id AND b.deleted_at IS NULL) OR "
      "EXISTS (SELECT 1 FROM book_chapters c JOIN books b ON b.id = c.book_id "
      "WHERE c.audio_source_id = s.id AND b.deleted_at IS NULL))");
  db::SqlArgs args = db::sqlArgs(QStringLiteral("desktop_path"));
  auto selecting = database_.customSelect(std::move(sql), std::move(args));
  const std::vector<ResultRow> rows = co_await std::move(selecting);
  for (const ResultRow& row : rows) {
    const QString locator = optionalText(row, "locator").value_or(QString());
    // The cut is made before folding, so the length is measured on unfolded text on both sides. A
    // locator shorter than the prefix comes back whole and cannot match.
    if (locator.left(prefix.size()).toLower() == folded) co_return true;
  }
  co_return false;
}

// Import state plays no part here, so a live book whose import failed is found too, though the
// owned list omits it.
QCoro::Task<std::optional<QString>> StoreBookQueries::findLiveBook(QString providerId, QString sourceId) {
  QString sql = QStringLiteral(
      "SELECT id FROM books WHERE deleted_at IS NULL AND source_provider = ? AND source_id = ? LIMIT 1");
  db::SqlArgs args = db::sqlArgs(providerId, sourceId);
  auto selecting = database_.customSelect(std::move(sql), std::move(args));
  const std::vector<ResultRow> rows = co_await std::move(selecting);
  if (rows.empty()) co_return std::nullopt;
  co_return required(rows.front(), "id");
}

QCoro::Task<void> StoreBookQueries::setCatalogSource(QString bookId, std::optional<QString> synopsis,
                                                     QString providerId, QString sourceId, QString sourceUrl) {
  QString sql = QStringLiteral(
      "UPDATE books SET synopsis = ?, source_provider = ?, source_id = ?, source_url = ? WHERE id = ?");
  db::SqlArgs args;
  // The column is written in either case, so a missing synopsis replaces what was there.
  args.push_back(synopsis ? db::SqlValue(*synopsis) : db::SqlValue());
  args.push_back(providerId);
  args.push_back(sourceId);
  args.push_back(sourceUrl);
  args.push_back(bookId);
  auto updating = database_.customUpdate(std::move(sql), std::move(args), booksChanged());
  co_await std::move(updating);
}

QCoro::Task<void> StoreBookQueries::applyCatalogChapters(QString bookId, std::vector<catalog::CatalogChapter> chapters,
                                                         int files) {
  // A negative file count is raised to 0 before the cast, which would otherwise turn it into a
  // huge number. With 5 chapters and 3 files, the first 3 rows are updated.
  const size_t n = std::min(chapters.size(), static_cast<size_t>(std::max(files, 0)));
  qint64 total = 0;
  for (size_t i = 0; i < n; ++i) {
    // Catalogue lengths are in seconds and the column is in milliseconds, so 90 becomes 90000. An
    // unknown length is stored as 0 and adds nothing to the sum.
    const qint64 ms = chapters[i].durationSecs.value_or(0) * 1000;
    QString sql = QStringLiteral("UPDATE book_chapters SET title = ?, duration_ms = ? WHERE book_id = ? AND "
                                 "chapter_index = ?");
    db::SqlArgs args = db::sqlArgs(chapters[i].title, ms, bookId, static_cast<qint64>(i));
    db::TableUpdates changed{{QStringLiteral("book_chapters"), db::UpdateKind::update}};
    auto updating = database_.customUpdate(std::move(sql), std::move(args), std::move(changed));
    co_await std::move(updating);
    total += ms;
  }
  // When no length is known the sum is 0, and the book keeps the duration it already had.
  if (total <= 0) co_return;
  QString sql = QStringLiteral("UPDATE books SET duration_ms = ? WHERE id = ?");
  db::SqlArgs args = db::sqlArgs(total, bookId);
  auto updating = database_.customUpdate(std::move(sql), std::move(args), booksChanged());
  co_await std::move(updating);
}

}  // namespace vn::desktopstore
