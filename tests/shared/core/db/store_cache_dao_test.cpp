// StoreCacheDao, CatalogDao and CharactersDao.
#include "shared/core/db/daos/catalog_dao.h"
#include "shared/core/db/daos/characters_dao.h"
#include "shared/core/db/daos/store_cache_dao.h"
#include "tests/shared/core/db/activity_test_support.h"

namespace vn::db {
namespace {

using test::ActivityFixture;
using test::await;

// 24 * 60 * 60 * 1000 milliseconds. Ages and fetchedAt values in these tests are both in
// milliseconds, so they can be subtracted directly.
constexpr qint64 kDayMs = 86'400'000;
constexpr qint64 kWeekMs = 7 * kDayMs;

// Every entry built here has provider "librivox" and kind "browse", and get() looks up with the
// same two constants. Change one and the other must follow, or each lookup through get() misses.
class StoreCache : public ActivityFixture {
 protected:
  // The initializer dereferences db while the fixture is being constructed, before any SetUp runs,
  // so the base class must have db and clock ready by then.
  StoreCacheDao cache{*db, clock};
  const qint64 nowMs = fixedNow().toMSecsSinceEpoch();

  // Returns a complete entry, so a test states only the parts it is about. Each call yields a
  // fresh companion that a test may alter before storing it.
  static StoreCacheEntriesCompanion entry(const QString& key, qint64 page, qint64 fetchedAt,
                                          const QString& payload = QStringLiteral("{}"),
                                          std::optional<QString> etag = std::nullopt) {
    StoreCacheEntriesCompanion e;
    e.providerId = QStringLiteral("librivox");
    e.kind = QStringLiteral("browse");
    e.cacheKey = key;
    e.page = page;
    e.payloadJson = payload;
    e.fetchedAt = fetchedAt;
    e.etag = etag;
    return e;
  }
  // The DAO takes key, kind, page, provider, which is not the order in which entry() fills them.
  // Three of the four are strings, so swapping them would still compile and simply find nothing.
  std::optional<StoreCacheEntry> get(const QString& key, qint64 page = 0) {
    return await(cache.get(key, QStringLiteral("browse"), page, QStringLiteral("librivox")));
  }
};

TEST_F(StoreCache, EntriesAreFoundByAllFourKeyParts) {
  // Stored on page 1 rather than get()'s default of 0. Each miss below changes a single part (page
  // 2, kind "search", provider "archive") while the other three still match the row.
  await(cache.upsert(entry(QStringLiteral("popular"), 1, nowMs, QStringLiteral("[1]"))));
  const auto found = get(QStringLiteral("popular"), 1);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->payloadJson, QStringLiteral("[1]"));
  EXPECT_FALSE(get(QStringLiteral("popular"), 2));  // page alone differs
  EXPECT_FALSE(await(cache.get(QStringLiteral("popular"), QStringLiteral("search"), 1, QStringLiteral("librivox"))));
  EXPECT_FALSE(await(cache.get(QStringLiteral("popular"), QStringLiteral("browse"), 1, QStringLiteral("archive"))));
}

TEST_F(StoreCache, UpsertReplacesTheRowWithTheSameKey) {
  // The older version carries an etag and the newer one has none, so a leftover "v1" would be
  // visible after the second upsert.
  await(cache.upsert(entry(QStringLiteral("k"), 0, nowMs - 1000, QStringLiteral("old"), QStringLiteral("\"v1\""))));
  await(cache.upsert(entry(QStringLiteral("k"), 0, nowMs, QStringLiteral("new"), std::nullopt)));
  // Counts the whole table instead of looking up the key, because a duplicate row could hide
  // behind a lookup that returns one entry.
  EXPECT_EQ(await(db->select(db->storeCacheEntries())).size(), 1u);
  const auto found = get(QStringLiteral("k"));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->payloadJson, QStringLiteral("new"));
  EXPECT_EQ(found->fetchedAt, nowMs);
  // The etag must go together with the payload it described. Keeping "v1" beside the new payload
  // would pair a tag with content it was not issued for.
  EXPECT_EQ(found->etag, std::nullopt);
}

TEST_F(StoreCache, ExpiryKeepsRowsUpToTheCutoff) {
  await(cache.upsert(entry(QStringLiteral("six-days"), 0, nowMs - 6 * kDayMs)));
  await(cache.upsert(entry(QStringLiteral("eight-days"), 0, nowMs - 8 * kDayMs)));
  // With an age of 604,800,000 ms the cutoff is nowMs - 604,800,000. This row sits exactly on it
  // and stays, while the next one is 1 ms older and goes, so only rows strictly before the cutoff
  // are deleted.
  await(cache.upsert(entry(QStringLiteral("at-cutoff"), 0, nowMs - kWeekMs)));
  await(cache.upsert(entry(QStringLiteral("just-past"), 0, nowMs - kWeekMs - 1)));
  // Only an age is passed. The expected survivors are worked out from fixedNow(), so the clock
  // must still stand there when this runs.
  await(cache.deleteExpired(kWeekMs));
  EXPECT_TRUE(get(QStringLiteral("six-days")));
  EXPECT_TRUE(get(QStringLiteral("at-cutoff")));
  EXPECT_FALSE(get(QStringLiteral("eight-days")));
  EXPECT_FALSE(get(QStringLiteral("just-past")));
}

TEST_F(StoreCache, DeleteEntryRemovesOneKey) {
  // Two rows that differ only in page, to show that a delete does not take the other pages of the
  // same key with it.
  await(cache.upsert(entry(QStringLiteral("k"), 0, nowMs)));
  await(cache.upsert(entry(QStringLiteral("k"), 1, nowMs)));
  EXPECT_EQ(await(cache.deleteEntry(QStringLiteral("k"), QStringLiteral("browse"), 0, QStringLiteral("librivox"))), 1);
  // The result is the number of rows removed, so repeating the delete gives 0 and is not an error.
  EXPECT_EQ(await(cache.deleteEntry(QStringLiteral("k"), QStringLiteral("browse"), 0, QStringLiteral("librivox"))), 0);
  EXPECT_TRUE(get(QStringLiteral("k"), 1));
  // Goes through the database's own DAO getter, which must reach the same rows as the fixture's
  // separate object. Page 1 is still there to be removed.
  EXPECT_EQ(await(db->storeCacheDao().deleteEntry(QStringLiteral("k"), QStringLiteral("browse"), 1,
                                                  QStringLiteral("librivox"))),
            1);
}

TEST_F(StoreCache, AnIncompleteEntryIsRefusedBeforeAnyWrite) {
  StoreCacheEntriesCompanion partial = entry(QStringLiteral("k"), 0, nowMs);
  // Absent means the field was never set, which is different from setting it to null or to an
  // empty text.
  partial.payloadJson = Value<QString>::absent();
  EXPECT_THROW(await(cache.upsert(partial)), InvalidDataException);
  // The exception alone would not show that nothing was stored, so the table is read as well.
  EXPECT_TRUE(await(db->select(db->storeCacheEntries())).empty());
}

class Catalogue : public ActivityFixture {
 protected:
  CatalogDao catalog{*db};

  // Only id, section, title and sort index vary between books. The remaining fields are constants
  // that fill out the row.
  static CatalogBooksCompanion book(const QString& id, const QString& section, const QString& title, qint64 sortIndex) {
    CatalogBooksCompanion b;
    b.id = id;
    b.section = section;
    b.title = title;
    b.author = QStringLiteral("Author");
    b.coverUrl = QStringLiteral("https://example.org/c.jpg");
    b.sourceUrl = QStringLiteral("https://example.org/b");
    b.fetchedAt = 1;
    b.sortIndex = sortIndex;
    return b;
  }
  std::vector<CatalogBook> all() {
    // The second Query member is the ORDER BY text. SQL promises no row order without it, and the
    // tests index into this result.
    return await(db->select(db->catalogBooks(), Query{Where{}, QStringLiteral("\"section\", \"sort_index\"")}));
  }
};

TEST_F(Catalogue, UpsertAllInsertsAndReplacesInOneBatch) {
  // An empty list is valid input and leaves the table empty.
  await(catalog.upsertAll({}));
  EXPECT_TRUE(all().empty());
  // Id "1" appears in two sections and both rows are kept, so a row is identified by section and
  // id together.
  await(catalog.upsertAll({book(QStringLiteral("1"), QStringLiteral("free_paged"), QStringLiteral("One"), 0),
                           book(QStringLiteral("2"), QStringLiteral("free_paged"), QStringLiteral("Two"), 1),
                           book(QStringLiteral("1"), QStringLiteral("featured"), QStringLiteral("One"), 0)}));
  // Replaces "1" in free_paged only and moves its sort index from 0 to 5. The order becomes
  // featured/0, free_paged/1 ("2"), free_paged/5 ("One, again"), with three rows instead of four.
  await(catalog.upsertAll({book(QStringLiteral("1"), QStringLiteral("free_paged"), QStringLiteral("One, again"), 5)}));
  const auto rows = all();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].section, QStringLiteral("featured"));
  EXPECT_EQ(rows[1].id, QStringLiteral("2"));
  EXPECT_EQ(rows[2].title, QStringLiteral("One, again"));
  EXPECT_EQ(rows[2].sortIndex, 5);
}

TEST_F(Catalogue, AFailingRowStoresNone) {
  // RAISE(ABORT) undoes only the statement that fails. If the rows go in as separate statements,
  // "good" is already written when "bad" is refused, and only a rollback of the whole batch can
  // empty the table again.
  exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON catalog_books WHEN NEW.id = 'bad' "
                      "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  EXPECT_THROW(await(catalog.upsertAll({book(QStringLiteral("good"), QStringLiteral("s"), QStringLiteral("G"), 0),
                                        book(QStringLiteral("bad"), QStringLiteral("s"), QStringLiteral("B"), 1)})),
               SqliteException);
  EXPECT_TRUE(all().empty());
}

TEST_F(Catalogue, DeleteSectionLeavesTheOthers) {
  await(catalog.upsertAll({book(QStringLiteral("1"), QStringLiteral("free_paged"), QStringLiteral("One"), 0),
                           book(QStringLiteral("2"), QStringLiteral("free_paged"), QStringLiteral("Two"), 1),
                           book(QStringLiteral("1"), QStringLiteral("featured"), QStringLiteral("One"), 0)}));
  // Returns the number of rows deleted: both free_paged books, though id "1" also exists under
  // featured. The second call finds none left and returns 0.
  EXPECT_EQ(await(catalog.deleteSection(QStringLiteral("free_paged"))), 2);
  EXPECT_EQ(await(db->catalogDao().deleteSection(QStringLiteral("free_paged"))), 0);
  ASSERT_EQ(all().size(), 1u);
  EXPECT_EQ(all().front().section, QStringLiteral("featured"));
}

class Characters : public ActivityFixture {
 protected:
  CharactersDao characters{*db};

  // Inserts straight into the table rather than through CharactersDao, so the test controls
  // creation time and insertion order independently.
  void addCharacter(const QString& id, const QDateTime& createdAt) {
    BookCharacter c;
    c.id = id;
    c.bookId = QStringLiteral("b1");
    c.name = QStringLiteral("Name ") + id;
    c.createdAt = createdAt;
    c.updatedAt = createdAt;
    await(db->insert(db->bookCharacters(), c));
  }
};

TEST_F(Characters, TheLatestIsTheNewestCreatedThenTheLastInserted) {
  // With no characters the result is empty.
  EXPECT_FALSE(await(characters.latestCharacter()));
  // The ids are chosen to mislead: this one sorts last by name but is a day old, and between the
  // two tied rows "b-first" would win if the tie were broken by descending id.
  addCharacter(QStringLiteral("z-early"), fixedNow().addDays(-1));
  addCharacter(QStringLiteral("b-first"), fixedNow());
  addCharacter(QStringLiteral("a-second"), fixedNow());  // same time, inserted later
  // Inserted last but created a minute earlier, so picking simply the last inserted row would
  // wrongly return this one.
  addCharacter(QStringLiteral("older"), fixedNow().addSecs(-60));
  const auto latest = await(characters.latestCharacter());
  ASSERT_TRUE(latest);
  EXPECT_EQ(latest->id, QStringLiteral("a-second"));
  EXPECT_EQ(await(db->charactersDao().latestCharacter())->id, QStringLiteral("a-second"));
}

}  // namespace
}  // namespace vn::db
