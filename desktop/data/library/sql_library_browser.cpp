// The library browser's SQL: pages and sections over the stored order keys, counts.
#include "desktop/data/library/sql_library_browser.h"

#include "desktop/data/library/watch_deduped.h"
#include "desktop/data/repositories/map_book.h"
#include "shared/core/db/app_database.h"

#include <algorithm>

namespace vn::desktoplibrary {

using librarysql::kBooksJoin;
using librarysql::kKeysJoin;

namespace {

// A NULL provider matches neither WHEN and so falls to 'added', like any other provider.
const QString kOrigin = QStringLiteral(
    "CASE WHEN b.source_provider = 'librivox' THEN 'librivox' WHEN b.source_provider = 'internet_archive' THEN "
    "'internet_archive' ELSE 'added' END");
// %1 is a condition and %2 the column name. A condition that comes out NULL takes the ELSE branch
// and is marked 0.
const QString kFlag = QStringLiteral("CASE WHEN %1 THEN 1 ELSE 0 END AS %2");
// SUM over no rows is NULL in SQL; COALESCE turns that into 0 for an empty library.
const QString kSum = QStringLiteral("COALESCE(SUM(CASE WHEN %1 THEN 1 ELSE 0 END), 0) AS %2");

struct StatusColumn {
  LibraryFilter filter;
  const char* column;
};
// countsOn() goes through this table twice, once to write the sums and once to read them back, so
// a filter added here gets both. Missing and changed files are not listed because they are summed
// from marks made per book.
const StatusColumn kStatusColumns[] = {{LibraryFilter::all, "n_all"},
                                       {LibraryFilter::inProgress, "n_in_progress"},
                                       {LibraryFilter::notStarted, "n_not_started"},
                                       {LibraryFilter::finished, "n_finished"},
                                       {LibraryFilter::transcribed, "n_transcribed"},
                                       {LibraryFilter::notTranscribed, "n_not_transcribed"},
                                       {LibraryFilter::downloading, "n_downloading"}};

// Starts every source at 0, so a reader finds an entry even for a source without books.
std::map<BookSource, int> noSources() {
  return {{BookSource::added, 0}, {BookSource::librivox, 0}, {BookSource::internetArchive, 0}};
}

// A real number loses its fraction; NULL and text give 0. Callers that must tell NULL from 0 have
// to test the value first, as entryOf() does.
qint64 integerOf(const db::SqlValue& v) {
  if (const auto* i = std::get_if<qint64>(&v)) return *i;
  if (const auto* d = std::get_if<double>(&v)) return qint64(*d);
  return 0;
}

// Integers become text because a section key may come back from SQL as a number: 3 gives "3". NULL
// gives an empty string.
QString textOf(const db::SqlValue& v) {
  if (const auto* s = std::get_if<QString>(&v)) return *s;
  if (const auto* i = std::get_if<qint64>(&v)) return QString::number(*i);
  return {};
}

// Values are bound by position, so pieces must be appended in the order in which their "?" marks
// stand in the statement.
void append(db::SqlArgs& to, const db::SqlArgs& from) { to.insert(to.end(), from.begin(), from.end()); }

// A NULL title_letter marks a row whose name keys have not been worked out yet.
const QString kUnnamed = QStringLiteral(
    "SELECT k.book_id AS id, b.title AS title, b.author AS author FROM book_order_keys k JOIN books b ON b.id = "
    "k.book_id WHERE k.title_letter IS NULL");
// The EXISTS test guards against a rename between the read and this write: the names no longer
// match, no row is updated and no stale keys are stored. IS is used instead of = because a NULL
// author must match NULL.
const QString kNameUpdate = QStringLiteral(
    "UPDATE book_order_keys SET title_rank = ?, title_letter = ?, title_name = ?, author_blank = ?, author_rank = ?, "
    "author_letter = ?, author_name = ?, author_full = ? WHERE book_id = ? AND EXISTS (SELECT 1 FROM books WHERE "
    "books.id = ? AND books.title IS ? AND books.author IS ?)");

// The name keys of one book, written only while its names are still the ones read.
db::Statement nameKeysUpdate(const db::ResultRow& row) {
  const db::SqlValue id = row.value(QStringLiteral("id"));
  const db::SqlValue title = row.value(QStringLiteral("title"));
  const db::SqlValue author = row.value(QStringLiteral("author"));
  // A NULL author is passed as no author rather than as empty text.
  const NameKeys keys = NameKeys::of(textOf(title), db::isNull(author) ? std::nullopt : std::optional(textOf(author)));
  // A blank author gets the letter "?", which puts the book in the section for books without an
  // author.
  const QString authorLetter = keys.authorBlank ? QStringLiteral("?") : LibraryNameOrder::letterOf(keys.author);
  db::SqlArgs args;
  args.emplace_back(qint64(NameKeys::rankOf(keys.title)));
  args.emplace_back(LibraryNameOrder::letterOf(keys.title));
  args.emplace_back(NameKeys::sortable(keys.title));
  args.emplace_back(qint64(keys.authorBlank ? 1 : 0));
  args.emplace_back(qint64(NameKeys::rankOf(keys.author)));
  args.emplace_back(authorLetter);
  args.emplace_back(NameKeys::sortable(keys.author));
  args.emplace_back(NameKeys::sortable(keys.authorFull));
  // The id is bound twice, for the key row and for the EXISTS test. Title and author follow as the
  // raw values read, so a NULL is still NULL when compared. The twelve values must keep the order
  // of the marks in kNameUpdate.
  args.push_back(id);
  args.push_back(id);
  args.push_back(title);
  args.push_back(author);
  return {kNameUpdate, std::move(args)};
}

// These two sorts depend on the stored name keys, so fillNameKeys() has to run before a query that
// orders or groups by them.
bool isBigSort(LibrarySort sort) { return sort == LibrarySort::title || sort == LibrarySort::author; }

}  // namespace

// An index left out of `parts` is replaced below, so the three index pointers are set for the
// browser's whole life. Code here must use the members, since `parts` has been moved from.
SqlLibraryBrowser::SqlLibraryBrowser(Parts parts)
    : database_(std::move(parts.database)),
      paths_(std::move(parts.paths)),
      fileHealth_(std::move(parts.fileHealth)),
      narrators_(std::move(parts.narrators)),
      newBooks_(std::move(parts.newBooks)),
      clock_(std::move(parts.clock)),
      ready_(std::move(parts.ready)) {
  if (!fileHealth_) {
    fileHealth_ =
        std::make_shared<FileHealthIndex>(database_.get(), FileHealthIndex::ExistsProbe{}, FileHealthIndex::resolveIn(paths_));
  }
  if (!narrators_) narrators_ = std::make_shared<MemoryNarratorIndex>();
  if (!newBooks_) newBooks_ = std::make_shared<MemoryNewBooksIndex>();
  const QStringList watched{QStringLiteral("books"), QStringLiteral("listening_sessions")};
  // The callback holds a plain `this`, so the subscription must end before the browser is gone;
  // the destructor sees to that.
  changesToken_ = database_->changes().subscribe([this, watched](const db::TableUpdates& updates) {
    if (db::touchesAny(updates, watched)) emit changes();
  });
  // File health and new-book changes are passed on through the same signal as table changes, so a
  // watcher needs only changes().
  connect(fileHealth_.get(), &FileHealthIndex::changes, this, &LibraryBrowser::changes);
  connect(newBooks_.get(), &NewBooksIndex::changed, this, &LibraryBrowser::changes);
}

SqlLibraryBrowser::~SqlLibraryBrowser() { unsubscribe(); }

// Token 0 means no subscription. Clearing it makes a second call do nothing, as when dispose() is
// followed by the destructor.
void SqlLibraryBrowser::unsubscribe() {
  if (changesToken_) database_->changes().unsubscribe(changesToken_);
  changesToken_ = 0;
}

void SqlLibraryBrowser::dispose() {
  unsubscribe();
  fileHealth_->dispose();
}

// A clock given in the parts replaces the system time, for sections as well as for the "new" mark.
QDateTime SqlLibraryBrowser::now() const { return clock_ ? clock_() : QDateTime::currentDateTime(); }

// Waits until the library is ready, then takes the missing and changed ids as they are at that
// moment. One builder therefore gives the same id sets to all the clauses made from it. It borrows
// the narrator index, which the browser owns.
QCoro::Task<LibrarySql> SqlLibraryBrowser::builder() {
  if (ready_) co_await ready_();
  co_return LibrarySql(fileHealth_->missingIds(), fileHealth_->changedIds(), narrators_.get());
}

// Only `books b` is read here, so the clause must not name the order keys `k`.
QCoro::Task<int> SqlLibraryBrowser::count(db::SqlExecutor& ex, SqlFragment where) {
  const QString sql = QStringLiteral("SELECT COUNT(*) AS n FROM books b WHERE ") + where.sql;
  const std::vector<db::ResultRow> rows = co_await ex.customSelect(sql, where.variables);
  co_return rows.empty() ? 0 : int(integerOf(rows.front().value(QStringLiteral("n"))));
}

QCoro::Task<int> SqlLibraryBrowser::missingCount() {
  const LibrarySql sql = co_await builder();
  // With no missing ids the answer is 0 without a query.
  if (sql.missingIds().isEmpty()) co_return 0;
  const LibraryQuery missing = LibraryQuery{}.copyWith({.filter = LibraryFilter::missingFile});
  const SqlFragment where = sql.where(missing);
  co_return co_await count(*database_, where);
}

// Three reads one after another, each of which may see a different state of the library.
// SqlLibraryBrowser has its own version that puts them in one transaction.
QCoro::Task<LibrarySnapshot> LibraryBrowser::snapshot(LibraryQuery query, int limit) {
  LibrarySnapshot taken;
  taken.counts = co_await counts(query);
  taken.sections = co_await sections(query);
  taken.first = co_await page(query, limit, 0);
  co_return taken;
}

std::shared_ptr<services::ValueStream<int>> LibraryBrowser::watchMissingCount() {
  constexpr std::chrono::milliseconds kSettle{200};
  // A QPointer turns null when the browser is destroyed, so a computation that starts later throws
  // instead of using a dead object.
  QPointer<LibraryBrowser> self(this);
  auto compute = [self]() -> QCoro::Task<int> {
    if (!self) throw std::runtime_error("The library browser is gone");
    co_return co_await self->missingCount();
  };
  return watchDeduped<int>(compute, kSettle, signalTriggers(this, &LibraryBrowser::changes));
}

// The row must hold the columns of `books` plus vn_last_ts, as both statements in pageOn() select
// them. The rest of the entry comes from the indexes by book id.
LibraryEntry SqlLibraryBrowser::entryOf(const db::ResultRow& row, const QDateTime& now) const {
  const db::Book book = database_->books().map(row);
  LibraryEntry e;
  const db::SqlValue last = row.value(QStringLiteral("vn_last_ts"));
  // A book without activity has NULL here. Without this test integerOf() would give 0, and the
  // book would seem to have been played in 1970.
  if (std::holds_alternative<qint64>(last) || std::holds_alternative<double>(last)) {
    e.lastActivityAt = QDateTime::fromSecsSinceEpoch(integerOf(last));
  }
  e.book = repositories::mapBook(*paths_, book, e.lastActivityAt);
  e.finishedAt = book.finishedAt;
  e.transcriptReady = book.transcriptReady;
  e.hasAudioSource = book.audioSourceId.has_value();
  e.fileState = fileHealth_->stateOf(book.id);
  const std::vector<FileProblem> problems = fileHealth_->problemsOf(book.id);
  if (!problems.empty()) e.firstProblem = problems.front();
  e.narrator = narrators_->narratorOf(book.id);
  // A finished book counts as played even when it has no recorded activity.
  const bool played = e.lastActivityAt.has_value() || e.finishedAt.has_value();
  e.isNew = newBooks_->isNew(book.id, book.addedAt, now, played);
  return e;
}

// The keys are worked out in C++, so rows that lack them are read, computed and written back in
// one batch. When no row lacks them, the cost is one SELECT and nothing is written.
QCoro::Task<void> SqlLibraryBrowser::fillNameKeys(db::SqlExecutor& ex) {
  const db::SqlArgs none;
  const std::vector<db::ResultRow> rows = co_await ex.customSelect(kUnnamed, none);
  if (rows.empty()) co_return;
  std::vector<db::Statement> updates;
  updates.reserve(rows.size());
  for (const db::ResultRow& row : rows) updates.push_back(nameKeysUpdate(row));
  // Reports the keys table alone. The browser listens to `books` and `listening_sessions`, so
  // filling keys during a read does not emit changes() and set off another reload.
  db::TableUpdates written{{QStringLiteral("book_order_keys"), db::UpdateKind::update}};
  co_await ex.executeBatch(std::move(updates), std::move(written));
}

QCoro::Task<LibraryPage> SqlLibraryBrowser::page(LibraryQuery query, int limit, int offset) {
  const LibrarySql sql = co_await builder();
  QCoro::Task<LibraryPage> reading = pageOn(*database_, sql, query, limit, offset);
  co_return co_await std::move(reading);
}

// Works on the executor it is given, so that page() can run it on the database and snapshot()
// inside its transaction. Queries here must go through `ex`, not `database_`.
QCoro::Task<LibraryPage> SqlLibraryBrowser::pageOn(db::SqlExecutor& ex, LibrarySql sql, LibraryQuery query, int limit,
                                                   int offset) {
  const SqlFragment where = sql.where(query);
  // Must come before either branch, since both order by the stored keys.
  if (isBigSort(query.sort)) co_await fillNameKeys(ex);
  LibraryPage result;
  result.offset = offset;
  result.query = query;
  const QDateTime at = now();
  if (query.filter != LibraryFilter::all || query.hasSearch()) {
    // A filter or a search reads every book anyway: its ordered ids give the
    // page and the total in one pass, and only the page's rows are read whole.
    const QStringList all = co_await orderedIds(ex, query, where);
    // Clamping keeps the slice inside the list. With 100 ids, offset 90 and limit 50 give the last
    // 10; offset 150 gives no entries, but the total is still 100.
    const qsizetype from = std::clamp<qsizetype>(offset, 0, all.size());
    const QStringList ids = all.mid(from, std::clamp<qsizetype>(limit, 0, all.size() - from));
    result.total = int(all.size());
    if (ids.isEmpty()) co_return result;
    const SqlFragment chosen = LibrarySql::idIn(ids);
    const QString statement = QStringLiteral("SELECT b.*, k.session_at AS vn_last_ts ") + kBooksJoin +
                              QStringLiteral(" WHERE ") + chosen.sql;
    const std::vector<db::ResultRow> rows = co_await ex.customSelect(statement, chosen.variables);
    // IN (...) returns rows in no promised order, so the entries are gathered by id and then put
    // out in the order of `ids`.
    std::map<QString, LibraryEntry> byId;
    for (const db::ResultRow& row : rows) {
      LibraryEntry e = entryOf(row, at);
      // Copied first because `e` is moved away in the next call.
      const QString id = e.book.id;
      byId.insert_or_assign(id, std::move(e));
    }
    for (const QString& id : ids) {
      // An id that has no row in the second read is skipped, so the page can be shorter than
      // `ids`.
      if (const auto it = byId.find(id); it != byId.end()) result.entries.push_back(it->second);
    }
    co_return result;
  }
  // Every live book: the walk along the keys' index stops after the page.
  const QString statement = QStringLiteral("SELECT b.*, k.session_at AS vn_last_ts ") + kKeysJoin +
                            QStringLiteral(" WHERE ") + where.sql + QStringLiteral(" ORDER BY ") +
                            LibrarySql::keyedOrderBy(query) + QStringLiteral(" LIMIT ? OFFSET ?");
  // The marks of the WHERE clause stand before LIMIT and OFFSET in the text, so their values go
  // first.
  db::SqlArgs values = where.variables;
  values.emplace_back(qint64(limit));
  values.emplace_back(qint64(offset));
  const std::vector<db::ResultRow> rows = co_await ex.customSelect(statement, values);
  for (const db::ResultRow& row : rows) result.entries.push_back(entryOf(row, at));
  // A first page that is not full already holds every match: 12 rows with a limit of 50 mean a
  // total of 12. With 50 rows there may be more, so the books are counted.
  if (offset == 0 && int(rows.size()) < limit) {
    result.total = int(rows.size());
  } else {
    result.total = co_await count(ex, where);
  }
  co_return result;
}

QCoro::Task<void> SqlLibraryBrowser::refreshFileHealth() {
  // The local pointer keeps the index alive until the refresh ends, even if the browser is
  // destroyed meanwhile.
  const std::shared_ptr<FileHealthIndex> health = fileHealth_;
  co_await health->refresh();
}

// Uses the same clause and order as page(), without a limit, so positions in this list agree with
// page offsets while the library is unchanged.
QCoro::Task<QStringList> SqlLibraryBrowser::ids(LibraryQuery query) {
  const LibrarySql sql = co_await builder();
  const SqlFragment where = sql.where(query);
  if (isBigSort(query.sort)) co_await fillNameKeys(*database_);
  co_return co_await orderedIds(*database_, query, where);
}

// For the title and author sorts the caller must have run fillNameKeys() first; this method only
// reads the keys.
QCoro::Task<QStringList> SqlLibraryBrowser::orderedIds(db::SqlExecutor& ex, LibraryQuery query, SqlFragment where) {
  const QString statement = QStringLiteral("SELECT k.book_id AS id ") + kBooksJoin + QStringLiteral(" WHERE ") +
                            where.sql + QStringLiteral(" ORDER BY ") + LibrarySql::keyedOrderBy(query);
  const std::vector<db::ResultRow> rows = co_await ex.customSelect(statement, where.variables);
  QStringList result;
  result.reserve(qsizetype(rows.size()));
  for (const db::ResultRow& row : rows) result << textOf(row.value(QStringLiteral("id")));
  co_return result;
}

QCoro::Task<LibrarySections> SqlLibraryBrowser::sections(LibraryQuery query) {
  const LibrarySql sql = co_await builder();
  QCoro::Task<LibrarySections> reading = sectionsOn(*database_, sql, query);
  co_return co_await std::move(reading);
}

// Counts books per section key in SQL, then puts the keys in display order and adds up where each
// section starts. Name sorts group by a stored letter, other sorts by an expression from
// LibrarySql.
QCoro::Task<LibrarySections> SqlLibraryBrowser::sectionsOn(db::SqlExecutor& ex, LibrarySql sql, LibraryQuery query) {
  const SqlFragment where = sql.where(query);
  LibrarySections result{query.sort, {}};
  QString statement;
  db::SqlArgs values;
  LibrarySectionKind kind = LibrarySectionKind::time;
  if (isBigSort(query.sort)) {
    co_await fillNameKeys(ex);
    const QString letter = query.sort == LibrarySort::title ? QStringLiteral("k.title_letter") : QStringLiteral("k.author_letter");
    statement = QStringLiteral("SELECT ") + letter + QStringLiteral(" AS k, COUNT(*) AS n ") + kBooksJoin +
                QStringLiteral(" WHERE ") + where.sql + QStringLiteral(" GROUP BY ") + letter;
    kind = LibrarySectionKind::letter;
  } else {
    // The stored activity time is used in place of one worked out from the sessions. A sort
    // without a section key, such as progress, returns an empty list of sections.
    const std::optional<SectionKey> key = LibrarySql::sectionKey(query.sort, now(), QStringLiteral("k.activity_at"));
    if (!key) co_return result;
    // The keys table is joined only when the expression reads k.activity_at; otherwise `books`
    // alone is enough.
    const QString from = key->needsSessions ? kBooksJoin : QStringLiteral("FROM books b ");
    statement = QStringLiteral("SELECT ") + key->expression + QStringLiteral(" AS k, COUNT(*) AS n ") + from +
                QStringLiteral(" WHERE ") + where.sql + QStringLiteral(" GROUP BY k");
    // The key expression stands in the SELECT list, ahead of WHERE, so its values are bound before
    // those of the clause.
    values = key->variables;
    if (query.sort == LibrarySort::length) kind = LibrarySectionKind::length;
  }
  append(values, where.variables);
  const std::vector<db::ResultRow> rows = co_await ex.customSelect(statement, values);
  std::map<QString, int> counted;
  QStringList present;
  for (const db::ResultRow& row : rows) {
    const QString k = textOf(row.value(QStringLiteral("k")));
    counted[k] = int(integerOf(row.value(QStringLiteral("n"))));
    present << k;
  }
  int start = 0;
  // `start` is the position of a section's first book in the sorted list. Sections of 12, 5 and 8
  // books start at 0, 12 and 17. This holds only while order() puts the keys in the same direction
  // as the books.
  for (const QString& k : LibrarySql::order(query.sort, present, query.effectiveDescending())) {
    result.sections.push_back({k, LibrarySql::label(k), counted[k], start, kind});
    start += counted[k];
  }
  co_return result;
}

// One pass over the live books: each is marked once with whether the search
// finds it, the filter keeps it and it is missing or changed, and every count
// sums those marks.
QCoro::Task<LibraryCounts> SqlLibraryBrowser::counts(LibraryQuery query) {
  const LibrarySql sql = co_await builder();
  QCoro::Task<LibraryCounts> reading = countsOn(*database_, sql, query);
  co_return co_await std::move(reading);
}

QCoro::Task<LibraryCounts> SqlLibraryBrowser::countsOn(db::SqlExecutor& ex, LibrarySql sql, LibraryQuery query) {
  const SqlFragment search = sql.searchClause(searchTerms(query.search));
  const SqlFragment filter = sql.filterClause(query.filter);
  const SqlFragment missing = sql.filterClause(LibraryFilter::missingFile);
  const SqlFragment changed = sql.filterClause(LibraryFilter::changedFile);
  // An empty clause means no restriction and becomes 1. The parentheses keep an OR inside a clause
  // from mixing with the AND put in front of it.
  const auto orTrue = [](const SqlFragment& f) { return f.empty() ? QStringLiteral("1") : QLatin1Char('(') + f.sql + QLatin1Char(')'); };
  // The outer SELECT sees only these columns and the four marks. A status or origin condition that
  // reads another column of `books` needs it added here.
  QStringList marks{QStringLiteral("b.id"), QStringLiteral("b.audio_import_state"), QStringLiteral("b.finished_at"),
                    QStringLiteral("b.last_position_ms"), QStringLiteral("b.transcript_ready"),
                    QStringLiteral("b.source_provider")};
  db::SqlArgs values;
  const std::pair<const SqlFragment*, const char*> flags[] = {
      {&search, "vn_found"}, {&filter, "vn_kept"}, {&missing, "vn_missing"}, {&changed, "vn_changed"}};
  // Text and values are added in the same pass, so the order of the marks and of the bound values
  // cannot drift apart.
  for (const auto& [fragment, name] : flags) {
    marks << kFlag.arg(orTrue(*fragment), QString::fromLatin1(name));
    append(values, fragment->variables);
  }
  QStringList sums{QStringLiteral("COUNT(*) AS n_total")};
  // Status counts follow the search but not the current filter, so each tab shows what choosing it
  // would give. Only the text of these conditions is used, so their clauses must not contain "?"
  // marks.
  for (const StatusColumn& c : kStatusColumns) {
    const SqlFragment condition = sql.filterClause(c.filter);
    sums << kSum.arg(QStringLiteral("b.vn_found = 1 AND ") + orTrue(condition), QString::fromLatin1(c.column));
  }
  sums << kSum.arg(QStringLiteral("b.vn_found = 1 AND b.vn_missing = 1"), QStringLiteral("n_missing"))
       << kSum.arg(QStringLiteral("b.vn_found = 1 AND b.vn_changed = 1"), QStringLiteral("n_changed"));
  const std::pair<const char*, const char*> origins[] = {
      {"librivox", "n_librivox"}, {"internet_archive", "n_internet_archive"}, {"added", "n_added"}};
  // Source counts follow both the search and the current filter, unlike the status counts above.
  for (const auto& [origin, column] : origins) {
    sums << kSum.arg(QStringLiteral("b.vn_found = 1 AND b.vn_kept = 1 AND ") + kOrigin + QStringLiteral(" = '") +
                         QString::fromLatin1(origin) + QLatin1Char('\''),
                     QString::fromLatin1(column));
  }
  // Made once when a search must be looked for; else read where it lies.
  const QString kept = search.empty() ? QStringLiteral("NOT MATERIALIZED") : QStringLiteral("MATERIALIZED");
  // The inner result is named `b` like the table it reads, so clauses written for `b.` columns
  // work in the marks and in the sums alike.
  const QString statement = QStringLiteral("WITH b AS ") + kept + QStringLiteral(" (SELECT ") + marks.join(QStringLiteral(", ")) +
                            QStringLiteral(" FROM books b WHERE b.deleted_at IS NULL) SELECT ") +
                            sums.join(QStringLiteral(", ")) + QStringLiteral(" FROM b");
  const std::vector<db::ResultRow> rows = co_await ex.customSelect(statement, values);
  const auto number = [&rows](const char* column) {
    return rows.empty() ? 0 : int(integerOf(rows.front().value(QString::fromLatin1(column))));
  };
  LibraryCounts result;
  for (const StatusColumn& c : kStatusColumns) result.byFilter[c.filter] = number(c.column);
  result.byFilter[LibraryFilter::missingFile] = number("n_missing");
  result.byFilter[LibraryFilter::changedFile] = number("n_changed");
  result.bySource = noSources();
  result.bySource[BookSource::librivox] = number("n_librivox");
  result.bySource[BookSource::internetArchive] = number("n_internet_archive");
  result.bySource[BookSource::added] = number("n_added");
  // Counts every live book, whatever the search and filter are.
  result.libraryTotal = number("n_total");
  co_return result;
}

// One read transaction: a book an import adds while the screen reloads is in
// all three answers or in none, so the header's total and the sections'
// counts agree.
QCoro::Task<LibrarySnapshot> SqlLibraryBrowser::snapshot(LibraryQuery query, int limit) {
  // Done before the transaction opens, so it is not held open while the library gets ready. The
  // three reads share this builder and with it the same missing and changed ids.
  const LibrarySql sql = co_await builder();
  // Named first: GCC 12 destroys a capture twice when the lambda is a
  // temporary inside the awaited expression.
  auto read = [this, sql, query, limit](db::SqlExecutor& ex) -> QCoro::Task<LibrarySnapshot> {
    LibrarySnapshot taken;
    QCoro::Task<LibraryCounts> counting = countsOn(ex, sql, query);
    taken.counts = co_await std::move(counting);
    // For a name sort this fills missing name keys through `ex`, so that write belongs to the same
    // transaction as the reads.
    QCoro::Task<LibrarySections> grouping = sectionsOn(ex, sql, query);
    taken.sections = co_await std::move(grouping);
    QCoro::Task<LibraryPage> paging = pageOn(ex, sql, query, limit, 0);
    taken.first = co_await std::move(paging);
    co_return taken;
  };
  QCoro::Task<LibrarySnapshot> reading = database_->transaction(std::move(read));
  co_return co_await std::move(reading);
}

}  // namespace vn::desktoplibrary
