// The library query's SQL pieces, search terms, sort keys, labels and
// section order, and the records' directions, equality and copies.
#include <gtest/gtest.h>

#include "desktop/data/library/library_indexes.h"
#include "desktop/data/library/library_sql.h"

namespace vn::desktoplibrary {
namespace {

// std::get throws when the value is not text, so a variable bound with the wrong type fails the
// test.
QString text(const db::SqlValue& v) { return std::get<QString>(v); }

TEST(LibrarySearchTerms, SplitCutDedupeAndCap) {
  struct Case {
    QString search;
    QStringList terms;
  };
  const QString seventy(70, QLatin1Char('x'));
  // Terms keep their typed case and order. Duplicates are found ignoring case and the first
  // spelling stays, a term is cut to 64 characters, and at most eight are kept, so "i" is dropped.
  const Case cases[] = {
      {"", {}},
      {"   \t ", {}},
      {QStringLiteral("Été été ÉTÉ"), {QStringLiteral("Été")}},
      {seventy, {QString(64, QLatin1Char('x'))}},
      {"a b c d e f g h i", {"a", "b", "c", "d", "e", "f", "g", "h"}},
      {"  garden  ORCHARD garden ", {"garden", "ORCHARD"}},
  };
  for (const Case& c : cases) EXPECT_EQ(searchTerms(c.search), c.terms) << c.search.toStdString();
}

TEST(LibraryQueryRecord, DirectionDefaultsCopiesAndEquality) {
  EXPECT_TRUE(LibraryQuery{}.effectiveDescending());
  // Fields left out of the patch keep their old value. The direction was unset, so it now follows
  // the title sort's default, ascending.
  const LibraryQuery byTitle = LibraryQuery{}.copyWith({.sort = LibrarySort::title});
  EXPECT_FALSE(byTitle.effectiveDescending());
  const LibraryQuery chosen = byTitle.copyWith({.descending = true});
  EXPECT_TRUE(chosen.effectiveDescending());
  // Clearing needs its own flag because an unset direction in the patch already means "keep".
  // Without the flag the explicit choice made for the title sort would carry over to length.
  const LibraryQuery cleared = chosen.copyWith({.sort = LibrarySort::length, .clearDescending = true});
  EXPECT_FALSE(cleared.descending.has_value());
  EXPECT_TRUE(cleared.effectiveDescending()) << "length takes its own default";

  EXPECT_EQ(LibraryQuery{.search = " Garden  orchard"}, LibraryQuery{.search = "garden ORCHARD "});
  EXPECT_EQ(LibraryQuery{}, LibraryQuery{.descending = true}) << "the same effective direction";
  EXPECT_NE(LibraryQuery{}, LibraryQuery{.descending = false});
  EXPECT_NE(LibraryQuery{}, LibraryQuery{.filter = LibraryFilter::finished});
}

TEST(LibraryListStateRecord, CopyFlagsWinAndThePageSizeStays) {
  LibraryListState state;
  state.pageSize = 7;
  // The clear flag wins even when the same call also supplies a new error.
  const auto failed = state.copyWith({.error = std::make_exception_ptr(std::runtime_error("x")), .clearError = true});
  EXPECT_FALSE(failed.error);
  // The copy has the standard size of 60 although the source was set to 7, so a changed page size
  // is not carried into copies.
  EXPECT_EQ(state.copyWith({}).pageSize, 60);
  const auto busy = state.copyWith({.busy = BulkAction::delete_, .lastBulk = BulkResult{BulkAction::delete_, {}}});
  EXPECT_TRUE(busy.busy && busy.lastBulk);
  // The first copy shows that both values are taken over when no flag is set; here the flags
  // remove them, even against a new busy value.
  const auto cleared = busy.copyWith({.busy = BulkAction::markFinished, .clearBusy = true, .clearLastBulk = true});
  EXPECT_FALSE(cleared.busy || cleared.lastBulk);
}

TEST(FileHealthRecords, StateOfProblemsAndLocateReport) {
  EXPECT_EQ(fileStateOf({}), FileState::ok);
  EXPECT_EQ(fileStateOf({{"a", FileProblemKind::changed}}), FileState::changed);
  // One missing file outweighs a changed one, whatever else the book's list holds.
  EXPECT_EQ(fileStateOf({{"a", FileProblemKind::changed}, {"b", FileProblemKind::missing}}), FileState::missing);
  EXPECT_TRUE(LocateReport{}.foundNothing());
  EXPECT_FALSE((LocateReport{{{"b", "p", true}}, {}}.foundNothing()));
  // The count is of distinct books, not files: b has two files and c one, which makes 2.
  EXPECT_EQ((LocateReport{{{"b", "p", true}, {"b", "q", true}, {"c", "r", true}}, {}}.booksFixed()), 2);
}

TEST(LibrarySqlWhere, FilterClausesExactly) {
  // The two lists hold the ids with missing and changed files. With both empty and no narrator
  // index, the clauses depend on the filter alone.
  const LibrarySql sql({}, {}, nullptr);
  struct Case {
    LibraryFilter filter;
    QString where;
  };
  // In progress and not started divide the ready, unfinished books at position 0, so a book cannot
  // be in both. The two file filters turn into the constant 0 when there are no ids, which matches
  // no row.
  const Case cases[] = {
      {LibraryFilter::all, "b.deleted_at IS NULL"},
      {LibraryFilter::inProgress,
       "b.deleted_at IS NULL AND b.audio_import_state = 'ready' AND b.finished_at IS NULL AND b.last_position_ms > 0"},
      {LibraryFilter::notStarted,
       "b.deleted_at IS NULL AND b.audio_import_state = 'ready' AND b.finished_at IS NULL AND b.last_position_ms <= 0"},
      {LibraryFilter::finished, "b.deleted_at IS NULL AND b.finished_at IS NOT NULL"},
      {LibraryFilter::transcribed, "b.deleted_at IS NULL AND b.audio_import_state = 'ready' AND b.transcript_ready = 1"},
      {LibraryFilter::notTranscribed,
       "b.deleted_at IS NULL AND b.audio_import_state = 'ready' AND b.transcript_ready = 0"},
      {LibraryFilter::downloading, "b.deleted_at IS NULL AND b.audio_import_state = 'importing'"},
      {LibraryFilter::missingFile, "b.deleted_at IS NULL AND 0"},
      {LibraryFilter::changedFile, "b.deleted_at IS NULL AND 0"},
  };
  for (const Case& c : cases) {
    const SqlFragment f = sql.where(LibraryQuery{.filter = c.filter});
    EXPECT_EQ(f.sql, c.where);
    EXPECT_TRUE(f.variables.empty());
  }
  // With false the filter is left out, but trashed books are still excluded.
  EXPECT_EQ(sql.where(LibraryQuery{.filter = LibraryFilter::finished}, false).sql, "b.deleted_at IS NULL");
}

TEST(LibrarySqlWhere, IdClausesChunkBy400) {
  QStringList ids;
  // 401 ids are one more than a chunk holds, giving one list of 400 and one of a single id.
  for (int i = 0; i < 401; ++i) ids << QStringLiteral("id%1").arg(i);
  const LibrarySql sql(ids, {QStringLiteral("c1")}, nullptr);
  const SqlFragment missing = sql.filterClause(LibraryFilter::missingFile);
  // The parenthesis around the chunks is needed because AND binds tighter than OR in SQL; without
  // it the second chunk would escape the ready condition.
  EXPECT_TRUE(missing.sql.startsWith("b.audio_import_state = 'ready' AND (b.id IN (?,"));
  EXPECT_EQ(missing.sql.count("b.id IN ("), 2);
  EXPECT_EQ(missing.sql.count(") OR b.id IN ("), 1);
  EXPECT_TRUE(missing.sql.endsWith("?))"));
  ASSERT_EQ(missing.variables.size(), 401u);
  // Variables keep the order of the ids across the chunks, so the last placeholder takes id400.
  EXPECT_EQ(text(missing.variables[400]), "id400");
  // A single chunk needs no OR and so no extra parenthesis.
  EXPECT_EQ(sql.filterClause(LibraryFilter::changedFile).sql, "b.audio_import_state = 'ready' AND b.id IN (?)");
}

TEST(LibrarySqlSearch, PatternsVariantsAndNarrators) {
  MemoryNarratorIndex narrators;
  // Narrator names are kept in this index and not in a column of the query, so a match reaches the
  // SQL as a list of book ids.
  narrators.put("n1", "Karin Lowe");
  const LibrarySql sql({}, {}, &narrators);
  const SqlFragment f = sql.searchClause({QStringLiteral("kar")});
  // The term is tried on four text columns, and "kar" also matches Karin Lowe, which adds n1 as a
  // fifth variable after the patterns.
  EXPECT_EQ(f.sql,
            "(b.title LIKE ? ESCAPE '\\' OR b.author LIKE ? ESCAPE '\\' OR b.genre LIKE ? ESCAPE '\\' OR "
            "b.synopsis LIKE ? ESCAPE '\\' OR b.id IN (?))");
  ASSERT_EQ(f.variables.size(), 5u);
  EXPECT_EQ(text(f.variables[0]), "%kar%");
  EXPECT_EQ(text(f.variables[4]), "n1");

  // %, _ and the backslash are escaped so that they match literally, and the outer % signs let the
  // term stand anywhere in the text.
  EXPECT_EQ(LibrarySql::likePattern("50%_a\\b"), "%50\\%\\_a\\\\b%");
  // SQLite's LIKE ignores case for ASCII letters only. Plain "abc" needs one form, while a term
  // with other letters is tried as typed, in lower case, in upper case and capitalised, with
  // duplicates removed.
  EXPECT_EQ(LibrarySql::caseVariants("abc"), QStringList{"abc"});
  EXPECT_EQ(LibrarySql::caseVariants(QStringLiteral("éTÉ")),
            (QStringList{QStringLiteral("éTÉ"), QStringLiteral("été"), QStringLiteral("ÉTÉ"), QStringLiteral("Été")}));
  const SqlFragment two = sql.searchClause({"a", QStringLiteral("é")});
  EXPECT_EQ(two.sql.count(" AND "), 1);
  // Term "a" gives four patterns and, through Karin, one id. Term "é" has the forms é and É over
  // four columns, which makes 8, and no narrator matches it: 13 in all.
  EXPECT_EQ(two.variables.size(), 4u + 1u + 8u) << "one variant for ASCII (and its narrator), two for é";
}

TEST(LibrarySqlOrder, OrderByOfEachSort) {
  using namespace librarysql;
  // The title and then the unique id settle ties, so the order is complete and pages do not
  // overlap. Both stay ascending even when the main key descends.
  const QString tail = ", " + kTitleKey + " ASC, b.id ASC";
  // The first key puts books without activity after the others. Among those, COALESCE falls back
  // to the date they were added.
  EXPECT_EQ(LibrarySql::orderBy({}), "(" + kLastActivity + " IS NULL) ASC, COALESCE(" + kLastActivity +
                                         ", b.added_at) DESC, b.added_at DESC" + tail);
  EXPECT_EQ(LibrarySql::orderBy({.sort = LibrarySort::progress}), kProgress + " DESC" + tail);
  EXPECT_EQ(LibrarySql::orderBy({.sort = LibrarySort::progress, .descending = false}), kProgress + " ASC" + tail);
  EXPECT_EQ(LibrarySql::orderBy({.sort = LibrarySort::length}), "b.duration_ms DESC" + tail);
  EXPECT_EQ(LibrarySql::orderBy({.sort = LibrarySort::dateAdded, .descending = false}), "b.added_at ASC" + tail);
}

TEST(LibrarySqlSections, KeysLabelsAndOrder) {
  const QDateTime now(QDate(2026, 3, 2), QTime(10, 0));
  const auto recent = LibrarySql::sectionKey(LibrarySort::recentActivity, now);
  ASSERT_TRUE(recent && recent->needsSessions);
  // The bounds are local midnights: today, 6 days back and 30 days back. From 2 March 2026 these
  // are 2 March, 24 February and 31 January, so "This week" covers seven calendar days including
  // today.
  ASSERT_EQ(recent->variables.size(), 3u);
  EXPECT_EQ(std::get<qint64>(recent->variables[0]), QDateTime(QDate(2026, 3, 2), QTime(0, 0)).toSecsSinceEpoch());
  EXPECT_EQ(std::get<qint64>(recent->variables[1]), QDateTime(QDate(2026, 2, 24), QTime(0, 0)).toSecsSinceEpoch());
  EXPECT_EQ(std::get<qint64>(recent->variables[2]), QDateTime(QDate(2026, 1, 31), QTime(0, 0)).toSecsSinceEpoch());
  EXPECT_FALSE(LibrarySql::sectionKey(LibrarySort::length, now)->needsSessions);
  // Progress is not divided into sections, so callers must handle the empty optional.
  EXPECT_FALSE(LibrarySql::sectionKey(LibrarySort::progress, now).has_value());

  const std::pair<const char*, const char*> labels[] = {
      {"today", "Today"},        {"week", "This week"},         {"month", "Last 30 days"},   {"earlier", "Earlier"},
      {"never", "Not played yet"}, {"year", "This year"},       {"older", "Older"},          {"u3h", "Under 3 hours"},
      {"3to10", "3 to 10 hours"}, {"10to20", "10 to 20 hours"}, {"over20", "Over 20 hours"}, {"?", "No author"},
      {"Q", "Q"},                {"#", "#"}};
  // Fixed keys map to their wording; letters and "#" serve as their own label.
  for (const auto& [key, label] : labels) EXPECT_EQ(LibrarySql::label(key), label) << key;

  const QStringList present{"never", "earlier", "today"};
  EXPECT_EQ(LibrarySql::order(LibrarySort::recentActivity, present, true), (QStringList{"today", "earlier", "never"}));
  // Ascending reverses the dated groups, but "never" stays last, matching the null test that leads
  // the row order.
  EXPECT_EQ(LibrarySql::order(LibrarySort::recentActivity, present, false), (QStringList{"earlier", "today", "never"}));
  // Only the sections that are present are returned, put in the direction of the rows.
  EXPECT_EQ(LibrarySql::order(LibrarySort::length, {"u3h", "over20"}, true), (QStringList{"over20", "u3h"}));
  EXPECT_EQ(LibrarySql::order(LibrarySort::dateAdded, {"older", "month"}, false), (QStringList{"older", "month"}));
  EXPECT_TRUE(LibrarySql::order(LibrarySort::progress, present, true).isEmpty());
}

TEST(LibraryIndexes, NewBadgesNarratorsAndFileHealth) {
  MemoryNewBooksIndex index;
  // markNew() is given no time, so the checks for b depend on the real clock. A fixed date here
  // would not line up with the moment of marking.
  const QDateTime now = QDateTime::currentDateTime();
  EXPECT_TRUE(index.isNew("a", now.addSecs(-23 * 3600), now, false));
  EXPECT_FALSE(index.isNew("a", now.addSecs(-25 * 3600), now, false));
  // The age must not be negative: a book dated an hour ahead gets no badge.
  EXPECT_FALSE(index.isNew("a", now.addSecs(3600), now, false)) << "added in the future";
  EXPECT_FALSE(index.isNew("a", now, now, true)) << "played";
  index.markNew({"b"});
  // A marked book stays new however long ago it was added. The mark still holds 6 days on and has
  // lapsed after 8.
  EXPECT_TRUE(index.isNew("b", now.addDays(-30), now.addDays(6), false));
  EXPECT_FALSE(index.isNew("b", now.addDays(-30), now.addDays(8), false));
  // Opening removes the badge for good: b is then not new even with an added date of this moment.
  index.markOpened("b");
  EXPECT_FALSE(index.isNew("b", now, now, false));

  MemoryNarratorIndex narrators;
  narrators.put("x", "  karin Holt ");
  narrators.put("y", "Someone");
  // The spaces around the name are trimmed on storing, while its case is kept; matching ignores
  // case.
  EXPECT_EQ(narrators.narratorOf("x"), "karin Holt");
  // An empty text would be contained in each name, so it is treated as matching nobody.
  EXPECT_TRUE(narrators.idsMatching("").isEmpty());
  EXPECT_EQ(narrators.idsMatching("KAR"), QStringList{"x"});
  // Storing a blank name leaves the book without a narrator instead of with an empty one.
  narrators.put("x", " ");
  EXPECT_FALSE(narrators.narratorOf("x"));

  // No database is needed here, because the findings are handed in directly below instead of
  // coming from a check of files.
  FileHealthIndex health(nullptr, [](QString) -> QCoro::Task<bool> { co_return true; }, [](const QString& s) { return s; });
  EXPECT_EQ(health.stateOf("nobody"), FileState::ok);
  EXPECT_TRUE(health.problemsOf("nobody").empty());
  int changes = 0;
  QObject::connect(&health, &FileHealthIndex::changes, [&] { ++changes; });
  // The first argument lists the books that were checked, the second their problems. Both findings
  // arrive in one call, so they are announced once.
  health.publishProblems({"m", "c"}, {{"m", {{"p", FileProblemKind::changed}, {"q", FileProblemKind::missing}}},
                                      {"c", {{"r", FileProblemKind::changed}}}});
  health.publishProblems({"m"}, {{"m", {{"p", FileProblemKind::changed}, {"q", FileProblemKind::missing}}}});
  EXPECT_EQ(changes, 1) << "an unchanged finding announces nothing";
  // m has a changed and a missing file and is listed only as missing, since the worse state wins.
  EXPECT_EQ(health.missingIds(), QStringList{"m"});
  // The second call checked only m, so the earlier finding for c remains.
  EXPECT_EQ(health.changedIds(), QStringList{"c"});
}

}  // namespace
}  // namespace vn::desktoplibrary
