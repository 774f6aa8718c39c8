// The SQL pieces that answer a library query: the WHERE clause (live books,
// filter tab, search terms), the ORDER BY of each sort, the section key of
// each sort, and section labels and order. Every piece is fixed SQL text
// with "?" marks and the values to bind; no outside text enters the SQL.
#pragma once

#include "desktop/data/library/library_records.h"
#include "shared/core/db/connection/sql_value.h"

#include <QDateTime>
#include <QStringList>

namespace vn::desktoplibrary {

class NarratorIndex;

struct SqlFragment {
  QString sql;
  db::SqlArgs variables;
  bool empty() const { return sql.isEmpty(); }
};

// The section key of a sort: the expression, whether it needs the sessions
// join, and its bound values.
struct SectionKey {
  QString expression;
  bool needsSessions = false;
  db::SqlArgs variables;
};

namespace librarysql {
// Shared texts, exactly as every statement writes them.
extern const QString kSessionsJoin;
extern const QString kLastActivity;
extern const QString kTitleKey;
extern const QString kProgress;
// "FROM book_order_keys k CROSS JOIN books b ...": the stored order keys
// first, so a page walks the keys' index and reads only the books it keeps.
extern const QString kKeysJoin;
// "FROM books b CROSS JOIN book_order_keys k ...": every book read once, for
// statements that read them all or keep few (a filter, a search).
extern const QString kBooksJoin;
}  // namespace librarysql

class LibrarySql {
 public:
  static constexpr int kIdChunk = 400;

  // The id sets are those of the file-health index when the builder is made.
  LibrarySql(QStringList missingIds, QStringList changedIds, const NarratorIndex* narrators);

  // "b.deleted_at IS NULL", then the filter (when `withFilter`), then the
  // search, joined with " AND ".
  SqlFragment where(const LibraryQuery& query, bool withFilter = true) const;
  SqlFragment filterClause(LibraryFilter filter) const;
  SqlFragment searchClause(const QStringList& terms) const;

  const QStringList& missingIds() const { return missing_; }
  const QStringList& changedIds() const { return changed_; }

  // "0" for no ids (it matches nothing); otherwise the ready condition and the id list.
  static SqlFragment idClause(const QStringList& ids);
  // "b.id IN (?,...)" per chunk of 400, several joined by " OR " in parentheses.
  static SqlFragment idIn(const QStringList& ids);
  // The term itself when it is all ASCII; else, without repeats, the term,
  // its lower and upper case, lower case with a capital first letter, and
  // lower case with every word capitalised.
  static QStringList caseVariants(const QString& term);
  // "%" + the term with "\", "%" and "_" escaped + "%".
  static QString likePattern(const QString& term);

  static QString orderBy(const LibraryQuery& query);
  // The same order over the stored keys of book_order_keys "k"; the title and
  // author sorts follow the name order.
  static QString keyedOrderBy(const LibraryQuery& query);
  // None for progress, title and author.
  static std::optional<SectionKey> sectionKey(LibrarySort sort, const QDateTime& now);
  // With the last activity read from `lastActivity` (such as a stored key).
  static std::optional<SectionKey> sectionKey(LibrarySort sort, const QDateTime& now, const QString& lastActivity);
  static QString label(const QString& key);
  // The display order of the keys present, for the sort and direction; the
  // letters of the name sorts put "#" before "A" ascending, "?" (no author) last.
  static QStringList order(LibrarySort sort, const QStringList& present, bool descending);
  // Unix seconds of 00:00 local time `days` calendar days before now's date.
  static qint64 midnightDaysAgo(const QDateTime& now, int days);

 private:
  QStringList missing_;
  QStringList changed_;
  const NarratorIndex* narrators_;
};

}  // namespace vn::desktoplibrary
