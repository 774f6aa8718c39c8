// The phone catalogue's reads.
#include "shared/core/db/daos/book_catalogue_reads.h"

#include "shared/core/db/daos/scalar_select.h"
#include "shared/core/db/sql_executor.h"
#include "shared/core/db/typed/codec.h"

namespace vn::db {

// Reads, through whichever executor it is given, which files the chapters play and where the
// desktop_path sources lie. The two results join on the audio source id: a use whose audioSourceId
// is a key of the locator map has its location there. Both narrow to one book when an id is
// passed.
QCoro::Task<std::vector<ChapterFileUse>> chapterFileUses(SqlExecutor& executor, std::optional<QString> bookId) {
  QString sql = QStringLiteral(
      "SELECT book_id, audio_source_id, audio_path, MIN(chapter_index) AS first_index FROM book_chapters");
  SqlArgs args;
  if (bookId) {
    sql += QStringLiteral(" WHERE book_id = ?");
    args = sqlArgs(*bookId);
  }
  // Chapters 0 and 1 on a.mp3 and chapter 2 on b.mp3 give two rows, with first_index 0 and 2.
  // GROUP BY treats NULLs as equal, so chapters without a source that share a path also fold into
  // one row.
  sql += QStringLiteral(" GROUP BY book_id, audio_source_id, audio_path ORDER BY book_id ASC, first_index ASC");
  const auto rows = co_await executor.customSelect(std::move(sql), std::move(args));
  std::vector<ChapterFileUse> uses;
  uses.reserve(rows.size());
  for (const ResultRow& row : rows) {
    uses.push_back({Codec<QString>::fromSql(row.value(QStringLiteral("book_id"))),
                    Codec<std::optional<QString>>::fromSql(row.value(QStringLiteral("audio_source_id"))),
                    Codec<QString>::fromSql(row.value(QStringLiteral("audio_path"))),
                    integerOr0(row.value(QStringLiteral("first_index")))});
  }
  co_return uses;
}

QCoro::Task<std::map<QString, QString>> desktopPathLocators(SqlExecutor& executor, std::optional<QString> bookId) {
  QString sql = QStringLiteral("SELECT id, locator FROM audio_sources WHERE source_kind = 'desktop_path'");
  SqlArgs args;
  if (bookId) {
    // A NULL audio_source_id in the subquery matches no id, so a book without a source adds no
    // locator. The book id is bound twice, once per branch of the UNION.
    sql += QStringLiteral(
        " AND id IN (SELECT audio_source_id FROM books WHERE id = ? "
        "UNION SELECT audio_source_id FROM book_chapters WHERE book_id = ?)");
    args = sqlArgs(*bookId, *bookId);
  }
  const auto rows = co_await executor.customSelect(std::move(sql), std::move(args));
  std::map<QString, QString> locators;
  for (const ResultRow& row : rows) {
    locators.emplace(Codec<QString>::fromSql(row.value(QStringLiteral("id"))),
                     Codec<QString>::fromSql(row.value(QStringLiteral("locator"))));
  }
  co_return locators;
}

}  // namespace vn::db
