// The library query's SQL clauses, sort keys and section labels.
#include "desktop/data/library/library_sql.h"

#include "desktop/data/library/library_indexes.h"
#include "shared/core/db/migrations/library_order_keys.h"

namespace vn::desktoplibrary {

namespace librarysql {

// Reduces the sessions to one row per book, so the join does not multiply books. Being a LEFT
// JOIN, it keeps a book without sessions, with a null last_ts.
const QString kSessionsJoin = QStringLiteral("LEFT JOIN (SELECT book_id, ") +
                             QString::fromLatin1(db::order_keys::kLatestSession) +
                             QStringLiteral(" AS last_ts FROM listening_sessions GROUP BY book_id) s ON s.book_id = b.id");
// Refers to the alias s, so a statement that uses it must also contain kSessionsJoin.
const QString kLastActivity = QStringLiteral("COALESCE(s.last_ts, ") +
                              QString::fromLatin1(db::order_keys::kActivityWithoutSessions) + QLatin1Char(')');
const QString kTitleKey = QString::fromLatin1(db::order_keys::kTitleKey);
const QString kProgress = QString::fromLatin1(db::order_keys::kProgress);
// In SQLite, CROSS JOIN keeps the written table order: this form walks the order keys and looks up
// each book, while kBooksJoin walks the books and looks up the keys. Both provide the aliases b
// and k.
const QString kKeysJoin = QStringLiteral("FROM book_order_keys k CROSS JOIN books b ON b.id = k.book_id ");
const QString kBooksJoin = QStringLiteral("FROM books b CROSS JOIN book_order_keys k ON k.book_id = b.id ");

}  // namespace librarysql

using namespace librarysql;

namespace {

const QString kLive = QStringLiteral("b.deleted_at IS NULL");
const QString kReadySql = QStringLiteral("b.audio_import_state = 'ready'");
// Each search term is tried on all of these. Narrators are not among them, because they come from
// the index as book ids.
const QStringList kSearchColumns = {QStringLiteral("b.title"), QStringLiteral("b.author"), QStringLiteral("b.genre"),
                                    QStringLiteral("b.synopsis")};

void append(db::SqlArgs& to, const db::SqlArgs& from) { to.insert(to.end(), from.begin(), from.end()); }

// Tells whether SQLite's LIKE can be left to ignore case, which by default it does for ASCII
// letters only.
bool allAscii(const QString& text) {
  for (const QChar c : text) {
    if (c.unicode() >= 128) return false;
  }
  return true;
}

QString capitalised(const QString& lower) {
  if (lower.isEmpty()) return lower;
  return lower.left(1).toUpper() + lower.mid(1);
}

}  // namespace

// The index is held by plain pointer and not owned, so it must outlive this object; null means
// that searches pass over narrators.
LibrarySql::LibrarySql(QStringList missingIds, QStringList changedIds, const NarratorIndex* narrators)
    : missing_(std::move(missingIds)), changed_(std::move(changedIds)), narrators_(narrators) {}

// Joins the conditions with AND and collects their values in the same order, since the
// placeholders are filled by position. The live condition is there in every case, so the clause is
// never empty. Without the filter, the search still applies.
SqlFragment LibrarySql::where(const LibraryQuery& query, bool withFilter) const {
  QStringList parts{kLive};
  db::SqlArgs values;
  if (withFilter) {
    const SqlFragment filter = filterClause(query.filter);
    if (!filter.empty()) {
      parts << filter.sql;
      append(values, filter.variables);
    }
  }
  const SqlFragment search = searchClause(searchTerms(query.search));
  if (!search.empty()) {
    parts << search.sql;
    append(values, search.variables);
  }
  return {parts.join(QStringLiteral(" AND ")), std::move(values)};
}

// In progress and not started split the ready, unfinished books by position, so no book is in
// both. Finished asks for the finish date alone, whatever the import state.
SqlFragment LibrarySql::filterClause(LibraryFilter filter) const {
  switch (filter) {
    case LibraryFilter::all: return {};
    case LibraryFilter::inProgress:
      return {QStringLiteral("b.audio_import_state = 'ready' AND b.finished_at IS NULL AND b.last_position_ms > 0"), {}};
    case LibraryFilter::notStarted:
      return {QStringLiteral("b.audio_import_state = 'ready' AND b.finished_at IS NULL AND b.last_position_ms <= 0"),
              {}};
    case LibraryFilter::finished: return {QStringLiteral("b.finished_at IS NOT NULL"), {}};
    case LibraryFilter::transcribed:
      return {QStringLiteral("b.audio_import_state = 'ready' AND b.transcript_ready = 1"), {}};
    case LibraryFilter::notTranscribed:
      return {QStringLiteral("b.audio_import_state = 'ready' AND b.transcript_ready = 0"), {}};
    case LibraryFilter::downloading: return {QStringLiteral("b.audio_import_state = 'importing'"), {}};
    case LibraryFilter::missingFile: return idClause(missing_);
    case LibraryFilter::changedFile: return idClause(changed_);
  }
  return {};
}

SqlFragment LibrarySql::idClause(const QStringList& ids) {
  // The constant 0 matches no row. An empty clause would be left out by where() and so let every
  // book through.
  if (ids.isEmpty()) return {QStringLiteral("0"), {}};
  SqlFragment list = idIn(ids);
  return {kReadySql + QStringLiteral(" AND ") + list.sql, std::move(list.variables)};
}

// Expects at least one id, which both callers check; an empty list would yield bare brackets,
// which is not valid SQL.
SqlFragment LibrarySql::idIn(const QStringList& ids) {
  QStringList groups;
  db::SqlArgs values;
  // Long lists are cut into several IN groups of at most kIdChunk ids. The values stay in one run,
  // in the order of the marks.
  for (qsizetype start = 0; start < ids.size(); start += kIdChunk) {
    const QStringList chunk = ids.mid(start, kIdChunk);
    QStringList marks;
    for (const QString& id : chunk) {
      marks << QStringLiteral("?");
      values.emplace_back(id);
    }
    groups << QStringLiteral("b.id IN (") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
  }
  if (groups.size() == 1) return {groups.front(), std::move(values)};
  // The brackets matter because AND binds tighter than OR: without them, idClause's ready test
  // would cover the first group only.
  return {QLatin1Char('(') + groups.join(QStringLiteral(" OR ")) + QLatin1Char(')'), std::move(values)};
}

// Spells out the cases that LIKE would not fold by itself. "élan" gives "élan", "ÉLAN" and "Élan";
// an ASCII term needs just the one form. The word-by-word form differs from the capitalised one
// only when a term contains blanks.
QStringList LibrarySql::caseVariants(const QString& term) {
  if (allAscii(term)) return {term};
  const QString lower = term.toLower();
  QStringList words = lower.split(QLatin1Char(' '));
  for (QString& word : words) word = capitalised(word);
  QStringList variants;
  for (const QString& v : {term, lower, term.toUpper(), capitalised(lower), words.join(QLatin1Char(' '))}) {
    if (!variants.contains(v)) variants << v;
  }
  return variants;
}

QString LibrarySql::likePattern(const QString& term) {
  QString escaped = term;
  // The backslash goes first; later it would also double the ones put before % and _. The term 50%
  // ends up as %50\%%, which looks for a literal percent sign.
  escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
  escaped.replace(QLatin1Char('%'), QStringLiteral("\\%"));
  escaped.replace(QLatin1Char('_'), QStringLiteral("\\_"));
  return QLatin1Char('%') + escaped + QLatin1Char('%');
}

// Every term must match, but each may do so in a different column or through the narrator. An
// ASCII term binds four values, one per column, plus one for each narrated id.
SqlFragment LibrarySql::searchClause(const QStringList& terms) const {
  if (terms.isEmpty()) return {};
  QStringList groups;
  db::SqlArgs values;
  for (const QString& term : terms) {
    QStringList conditions;
    for (const QString& variant : caseVariants(term)) {
      const QString pattern = likePattern(variant);
      for (const QString& column : kSearchColumns) {
        // The doubled backslash is C++ escaping; SQL sees one, the character likePattern puts in.
        conditions << column + QStringLiteral(" LIKE ? ESCAPE '\\'");
        values.emplace_back(pattern);
      }
    }
    const QStringList narrated = narrators_ ? narrators_->idsMatching(term) : QStringList{};
    // Skipped when no narrator matches, as idIn cannot take an empty list.
    if (!narrated.isEmpty()) {
      SqlFragment ids = idIn(narrated);
      conditions << ids.sql;
      append(values, ids.variables);
    }
    groups << QLatin1Char('(') + conditions.join(QStringLiteral(" OR ")) + QLatin1Char(')');
  }
  return {groups.join(QStringLiteral(" AND ")), std::move(values)};
}

// For statements that compute their keys from the book row and, for recent activity, from the
// sessions join.
QString LibrarySql::orderBy(const LibraryQuery& query) {
  const QString d = query.effectiveDescending() ? QStringLiteral("DESC") : QStringLiteral("ASC");
  // The id comes last so that no two books tie; otherwise a book could repeat or vanish between
  // two pages.
  const QString tail = QStringLiteral(", ") + kTitleKey + QStringLiteral(" ASC, b.id ASC");
  switch (query.sort) {
    case LibrarySort::recentActivity:
      // The null test is ascending whatever the direction, so books without activity come last
      // both ways and are then ordered by their added time.
      return QStringLiteral("(") + kLastActivity + QStringLiteral(" IS NULL) ASC, COALESCE(") + kLastActivity +
             QStringLiteral(", b.added_at) ") + d + QStringLiteral(", b.added_at ") + d + tail;
    case LibrarySort::progress: return kProgress + QLatin1Char(' ') + d + tail;
    case LibrarySort::length: return QStringLiteral("b.duration_ms ") + d + tail;
    case LibrarySort::dateAdded: return QStringLiteral("b.added_at ") + d + tail;
    case LibrarySort::title:
    case LibrarySort::author:
      // Ordered in memory by name; the tie-break alone keeps SQL callers total.
      return kTitleKey + QStringLiteral(" ASC, b.id ASC");
  }
  return {};
}

// The counterpart of orderBy over the stored keys, for statements that join book_order_keys as k.
// Here title and author are ordered in SQL too.
QString LibrarySql::keyedOrderBy(const LibraryQuery& query) {
  const QString d = query.effectiveDescending() ? QStringLiteral(" DESC") : QStringLiteral(" ASC");
  const QString tail = QStringLiteral(", k.title_order ASC, k.book_id ASC");
  switch (query.sort) {
    case LibrarySort::recentActivity:
      return QStringLiteral("k.activity_never ASC, k.activity_order") + d + QStringLiteral(", k.added_at") + d + tail;
    case LibrarySort::progress: return QStringLiteral("k.progress") + d + tail;
    case LibrarySort::length: return QStringLiteral("k.duration_ms") + d + tail;
    case LibrarySort::dateAdded: return QStringLiteral("k.added_at") + d + tail;
    case LibrarySort::title:
      // The direction turns the title only; books of the same title keep their authors ascending.
      return QStringLiteral("k.title_rank") + d + QStringLiteral(", k.title_name") + d +
             QStringLiteral(", k.author_name ASC, k.author_full ASC, k.book_id ASC");
    case LibrarySort::author:
      // The blank flag stands outside the direction, so reversing the order does not move the
      // books without an author to the other end.
      return QStringLiteral("k.author_blank ASC, k.author_rank") + d + QStringLiteral(", k.author_name") + d +
             QStringLiteral(", k.author_full ASC, k.title_name ASC, k.book_id ASC");
  }
  return {};
}

// Steps back by calendar days and then takes the start of that day, so a clock change in between
// does not shift the limit as subtracting 24-hour spans would. The result is in whole seconds.
qint64 LibrarySql::midnightDaysAgo(const QDateTime& now, int days) {
  const QDateTime local = now.toLocalTime();
  return local.date().addDays(-days).startOfDay().toMSecsSinceEpoch() / 1000;
}

std::optional<SectionKey> LibrarySql::sectionKey(LibrarySort sort, const QDateTime& now) {
  return sectionKey(sort, now, kLastActivity);
}

// Builds a CASE that gives each row its section's key. The activity expression is pasted in four
// times, so it must hold no placeholder of its own, or the three limits would bind to the wrong
// marks.
std::optional<SectionKey> LibrarySql::sectionKey(LibrarySort sort, const QDateTime& now, const QString& lastActivity) {
  switch (sort) {
    case LibrarySort::recentActivity: {
      const QString& la = lastActivity;
      // Null is tested first, as it would otherwise fall through to "earlier". The first true
      // branch wins, so each limit needs only its lower bound. On a Wednesday, "today" starts at
      // that midnight and "week" at midnight of the Thursday before, seven calendar days in all.
      return SectionKey{QStringLiteral("CASE WHEN ") + la + QStringLiteral(" IS NULL THEN 'never' WHEN ") + la +
                            QStringLiteral(" >= ? THEN 'today' WHEN ") + la + QStringLiteral(" >= ? THEN 'week' WHEN ") +
                            la + QStringLiteral(" >= ? THEN 'month' ELSE 'earlier' END"),
                        true, db::sqlArgs(midnightDaysAgo(now, 0), midnightDaysAgo(now, 6), midnightDaysAgo(now, 30))};
    }
    case LibrarySort::length:
      // The limits are 3, 10 and 20 hours in milliseconds; a book of exactly 3 hours falls under
      // '3to10'.
      return SectionKey{QStringLiteral("CASE WHEN b.duration_ms < 10800000 THEN 'u3h' WHEN b.duration_ms < 36000000 "
                                       "THEN '3to10' WHEN b.duration_ms < 72000000 THEN '10to20' ELSE 'over20' END"),
                        false,
                        {}};
    case LibrarySort::dateAdded:
      return SectionKey{
          QStringLiteral("CASE WHEN b.added_at >= ? THEN 'month' WHEN b.added_at >= ? THEN 'year' ELSE 'older' END"),
          false, db::sqlArgs(midnightDaysAgo(now, 30), midnightDaysAgo(now, 365))};
    // These sorts get no section expression, so a caller must handle the empty result.
    case LibrarySort::progress:
    case LibrarySort::title:
    case LibrarySort::author: return std::nullopt;
  }
  return std::nullopt;
}

QString LibrarySql::label(const QString& key) {
  static const std::map<QString, QString> kLabels = {
      {QStringLiteral("today"), QStringLiteral("Today")},
      {QStringLiteral("week"), QStringLiteral("This week")},
      {QStringLiteral("month"), QStringLiteral("Last 30 days")},
      {QStringLiteral("earlier"), QStringLiteral("Earlier")},
      {QStringLiteral("never"), QStringLiteral("Not played yet")},
      {QStringLiteral("year"), QStringLiteral("This year")},
      {QStringLiteral("older"), QStringLiteral("Older")},
      {QStringLiteral("u3h"), QStringLiteral("Under 3 hours")},
      {QStringLiteral("3to10"), QStringLiteral("3 to 10 hours")},
      {QStringLiteral("10to20"), QStringLiteral("10 to 20 hours")},
      {QStringLiteral("over20"), QStringLiteral("Over 20 hours")},
      {QStringLiteral("?"), QStringLiteral("No author")},
  };
  const auto it = kLabels.find(key);
  // A key without an entry is its own label, which is how the letters and "#" are shown.
  return it == kLabels.end() ? key : it->second;
}

// Lists the sections in the order their rows appear, so it has to agree with the row order. Each
// sequence is written for descending and turned round for ascending.
QStringList LibrarySql::order(LibrarySort sort, const QStringList& present, bool descending) {
  QStringList sequence;
  switch (sort) {
    case LibrarySort::recentActivity:
      sequence = {QStringLiteral("today"), QStringLiteral("week"), QStringLiteral("month"), QStringLiteral("earlier")};
      break;
    case LibrarySort::dateAdded:
      sequence = {QStringLiteral("month"), QStringLiteral("year"), QStringLiteral("older")};
      break;
    case LibrarySort::length:
      sequence = {QStringLiteral("over20"), QStringLiteral("10to20"), QStringLiteral("3to10"), QStringLiteral("u3h")};
      break;
    case LibrarySort::title:
    case LibrarySort::author:
      // Descending here: letters from Z, then "#".
      for (char c = 'Z'; c >= 'A'; --c) sequence << QString(QLatin1Char(c));
      sequence << QStringLiteral("#");
      break;
    case LibrarySort::progress: return {};
  }
  if (!descending) std::reverse(sequence.begin(), sequence.end());
  // Added after the reversal, so "never" stays last in both directions, like the rows themselves;
  // "?" is treated alike. By author ascending, the keys "?", "B" and "#" come out as "#", "B",
  // "?".
  if (sort == LibrarySort::recentActivity) sequence << QStringLiteral("never");
  if (sort == LibrarySort::author) sequence << QStringLiteral("?");
  QStringList keys;
  for (const QString& key : sequence) {
    // Walking the fixed sequence sets the order whatever that of the present keys; a key the
    // sequence does not know is left out.
    if (present.contains(key)) keys << key;
  }
  return keys;
}

}  // namespace vn::desktoplibrary
