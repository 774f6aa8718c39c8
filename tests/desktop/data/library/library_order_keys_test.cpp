// The stored order keys over a real database file: after each kind of write,
// by the data layer or by plain SQL, every sort in both directions orders the
// live books exactly as the order worked out from the books and their
// listening sessions themselves, and the letter sections follow.
#include "tests/desktop/data/library/library_fixture.h"

#include "desktop/data/library/library_name_order.h"
#include "desktop/data/library/library_sql.h"

namespace vn::desktoplibrary {
namespace {

using test::await;

// The raw SQL below writes times as whole seconds since the epoch, the unit of the time columns.
qint64 secs(const QDateTime& t) { return t.toSecsSinceEpoch(); }

// Compares what the browser returns with an order computed separately from the books and sessions.
// The expected side does not read book_order_keys, so a key left stale by a write shows up as a
// difference.
class LibraryOrderKeysTest : public LibraryFixture {
 protected:
  // The base set-up must come first: it opens the database that seed() dereferences.
  void SetUp() override {
    LibraryFixture::SetUp();
    std::vector<SeedBook> seeds{
        book("b1", "The Aardvark", QStringLiteral("Mary Shelley")),
        book("b2", "an Abbey", QStringLiteral("Martin Luther King Jr.")),
        book("b3", QStringLiteral("Émile and the Sea"), QStringLiteral("Austen, Jane")),
        book("b4", "zebra crossing"),
        book("b5", "123 Go", QStringLiteral("   ")),
        book("b6", "  Spaced Out  ", QStringLiteral("Édith Piaf")),
        book("b7", "Twins", QStringLiteral("Ann Lee")),
        book("b8", "Twins", QStringLiteral("Ann Lee")),
        book("b9", QStringLiteral("Ωmega"), QStringLiteral("Zoë Quist")),
    };
    // Indexes are one below the ids, so seeds[0] is b1. The changes below give the activity,
    // progress, length and date sorts differing values to order by.
    seeds[0].lastPlayedAt = now().addDays(-2);
    seeds[0].historySessions = 2;
    seeds[0].lastPositionMs = 600'000;
    seeds[1].finishedAt = now().addDays(-40);
    seeds[2].lastPositionMs = 1'200'000;
    // A zero length gives the progress sort a book with nothing to divide by, until a later write
    // sets its length.
    seeds[3].durationMs = 0;
    // This is 25 hours, against the one hour that book() gives by default.
    seeds[5].durationMs = 90'000'000;
    // b7 and b8 share title and author, so the name sorts must fall back to the id, while the date
    // sort can tell them apart.
    seeds[6].addedAt = now().addDays(-3);
    seeds[8].lastPlayedAt = now().addSecs(-600);
    seed(seeds);
  }

  // Sends the statement as plain text, so the order keys must follow the write without help from
  // the typed update calls.
  void sql(const QString& statement) { await(database->customUpdate(statement)); }

  // The order worked out the way it was before any key was stored: the SQL
  // order over the books and a join of their sessions, or the name order in code.
  QStringList expectedIds(const LibraryQuery& query) {
    // The name orders need folding and surname rules that are worked out in C++, so they do not go
    // through the SQL order.
    if (query.sort == LibrarySort::title || query.sort == LibrarySort::author) return nameOrder(query).ids;
    // The sessions are joined for the other sorts because the recent activity order is derived
    // from them. Trashed books are left out, as the browser must leave them out too.
    const QString statement = QStringLiteral("SELECT b.id AS id FROM books b ") + librarysql::kSessionsJoin +
                              QStringLiteral(" WHERE b.deleted_at IS NULL ORDER BY ") + LibrarySql::orderBy(query);
    QStringList ids;
    for (const db::ResultRow& row : await(database->customSelect(statement))) {
      ids << std::get<QString>(row.value(QStringLiteral("id")));
    }
    return ids;
  }

  // Reads the live books in no particular order and sorts them in memory, which gives both the
  // expected ids and the expected letter sections for the two name sorts.
  NameOrdered nameOrder(const LibraryQuery& query) {
    std::vector<NameRow> rows;
    for (const db::ResultRow& row :
         await(database->customSelect(QStringLiteral("SELECT id, title, author FROM books WHERE deleted_at IS NULL")))) {
      const db::SqlValue author = row.value(QStringLiteral("author"));
      // The null check comes first because std::get throws when the value holds something other
      // than text.
      rows.push_back({std::get<QString>(row.value(QStringLiteral("id"))), std::get<QString>(row.value(QStringLiteral("title"))),
                      db::isNull(author) ? std::nullopt : std::optional(std::get<QString>(author))});
    }
    return NameOrdered::of(rows, query.effectiveDescending(), query.sort);
  }

  // Called after each write. It asks a new browser for the full id list, two pages and, for name
  // sorts, the sections, in both directions of each sort. The label names the write, sort and
  // direction, so that a failure can be placed.
  void expectEverySortAgrees(const std::string& after) {
    auto browser = makeBrowser();
    for (const LibrarySort sort : kAllSorts) {
      for (const bool descending : {false, true}) {
        const LibraryQuery query{.sort = sort, .descending = descending};
        const std::string label = after + ", " + sortName(sort).toStdString() + (descending ? " desc" : " asc");
        const QStringList expected = expectedIds(query);
        EXPECT_EQ(await(browser->ids(query)), expected) << label;
        // The arguments are the limit and the offset. Reading in fours puts a page boundary inside
        // the list, so an order that differs between two reads would repeat or lose a book.
        EXPECT_EQ(idsOf(await(browser->page(query, 4, 0))), expected.mid(0, 4)) << label;
        EXPECT_EQ(idsOf(await(browser->page(query, 4, 4))), expected.mid(4, 4)) << label;
        // Only the name sorts have an expected section list here, since nameOrder() works out
        // letters and no date or length groups.
        if (sort == LibrarySort::title || sort == LibrarySort::author) {
          EXPECT_EQ(await(browser->sections(query)), nameOrder(query).sections(sort)) << label;
        }
      }
    }
    // Both counts take in trashed books: moving a book to the trash must keep its key row, while
    // deleting the book must remove it.
    const auto rows = await(database->customSelect(QStringLiteral(
        "SELECT (SELECT COUNT(*) FROM book_order_keys) AS keys, (SELECT COUNT(*) FROM books) AS books")));
    EXPECT_EQ(rows.front().value(QStringLiteral("keys")), rows.front().value(QStringLiteral("books")))
        << after << ": one key row per book, none left behind";
  }
};

// The writes build on one another, so their order matters. Session s1 is inserted, ended, moved
// from b5 to b8 and then deleted; b2 is trashed and then restored; b3 stays deleted and b9 lives
// on as b10.
TEST_F(LibraryOrderKeysTest, EverySortFollowsEachKindOfWrite) {
  expectEverySortAgrees("as seeded");
  // Against the fixture's clock these are 18:40 and 19:40 on 12 October 2026.
  const QString hourAgo = QString::number(secs(now().addSecs(-3600)));
  const QString justNow = QString::number(secs(now()));
  const std::pair<const char*, QString> writes[] = {
      {"a title renamed", QStringLiteral("UPDATE books SET title = 'A Zither' WHERE id = 'b1'")},
      {"an author changed", QStringLiteral("UPDATE books SET author = 'Émile Zola' WHERE id = 'b4'")},
      {"an author removed", QStringLiteral("UPDATE books SET author = NULL WHERE id = 'b6'")},
      {"progress made", QStringLiteral("UPDATE books SET last_position_ms = 1800000 WHERE id = 'b7'")},
      {"a session started", QStringLiteral("INSERT INTO listening_sessions(id, book_id, started_at) VALUES('s1', 'b5', ") +
                                hourAgo + QLatin1Char(')')},
      {"the session ended", QStringLiteral("UPDATE listening_sessions SET ended_at = ") + justNow +
                                QStringLiteral(" WHERE id = 's1'")},
      {"the session moved to another book", QStringLiteral("UPDATE listening_sessions SET book_id = 'b8' WHERE id = 's1'")},
      {"a book finished", QStringLiteral("UPDATE books SET finished_at = ") + hourAgo + QStringLiteral(" WHERE id = 'b4'")},
      {"a length found", QStringLiteral("UPDATE books SET duration_ms = 7200000 WHERE id = 'b4'")},
      {"the session removed", QStringLiteral("DELETE FROM listening_sessions WHERE id = 's1'")},
      {"every session of a book removed", QStringLiteral("DELETE FROM listening_sessions WHERE book_id = 'b1'")},
      {"a book put in the trash", QStringLiteral("UPDATE books SET deleted_at = ") + justNow + QStringLiteral(" WHERE id = 'b2'")},
      {"the book restored", QStringLiteral("UPDATE books SET deleted_at = NULL WHERE id = 'b2'")},
      {"a book deleted", QStringLiteral("DELETE FROM books WHERE id = 'b3'")},
      {"a book's id changed", QStringLiteral("UPDATE books SET id = 'b10' WHERE id = 'b9'")},
  };
  // Checking after each statement, not once at the end, shows which kind of write left a key
  // behind.
  for (const auto& [what, statement] : writes) {
    sql(statement);
    expectEverySortAgrees(what);
  }

  // The same kind of change as the plain SQL rename, made this time through the typed update with
  // only the title assigned.
  db::BooksCompanion renamed;
  renamed.title = QStringLiteral("The Last Word");
  await(database->update(database->books(), renamed, db::Where{QStringLiteral("id = ?"), db::sqlArgs(QStringLiteral("b7"))}));
  expectEverySortAgrees("renamed through the data layer");
  // The two new books differ only in letter case, so their folded names tie and the id has to
  // order them.
  seed({book("b11", "Brand New", QStringLiteral("Anon")), book("b12", "brand new", QStringLiteral("anon"))});
  expectEverySortAgrees("books added");
}

// Name keys are filled in two stages: a write leaves them null, and the browser computes them when
// a name order is next read. The test follows the number of unfilled rows through both stages.
TEST_F(LibraryOrderKeysTest, NameKeysWaitForTheBrowserAndAreNotWrittenOverANewerName) {
  // A null title_letter marks a key row that exists but whose name keys are still to be computed.
  const auto unnamed = [this] {
    return await(database->customSelect(QStringLiteral("SELECT book_id FROM book_order_keys WHERE title_letter IS NULL")))
        .size();
  };
  EXPECT_EQ(unnamed(), 9u) << "new books wait for their name keys";
  auto browser = makeBrowser();
  (void)await(browser->page(LibraryQuery{.sort = LibrarySort::title}, 60, 0));
  EXPECT_EQ(unnamed(), 0u);
  sql(QStringLiteral("UPDATE books SET last_position_ms = 5 WHERE id = 'b1'"));
  EXPECT_EQ(unnamed(), 0u) << "only a change of title or author clears them";
  sql(QStringLiteral("UPDATE books SET title = 'Renamed' WHERE id = 'b1'"));
  // Only the renamed b1 loses its name keys; the other eight books keep theirs.
  EXPECT_EQ(unnamed(), 1u);
  (void)await(browser->sections(LibraryQuery{.sort = LibrarySort::author}));
  // Asking for author sections fills the title letter too, so one read by either name is enough
  // for both.
  EXPECT_EQ(unnamed(), 0u);
  // The letter comes from the new title: R for "Renamed", where "The Aardvark" had given A.
  EXPECT_EQ(await(database->customSelect(QStringLiteral("SELECT title_letter FROM book_order_keys WHERE book_id = 'b1'")))
                .front()
                .value(QStringLiteral("title_letter")),
            db::SqlValue(QStringLiteral("R")));
}

}  // namespace
}  // namespace vn::desktoplibrary
