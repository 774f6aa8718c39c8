// The demo library: the book count from VN_LIBRARY_BOOKS, the synthetic
// library, the seeder's sessions, and the demo environment with its private
// books folder.
#include "desktop/data/library/mock_library_environment.h"
#include "desktop/data/library/library_providers.h"
#include "desktop/data/library/synthetic_library.h"
#include "shared/core/storage/book_lifecycle_lock.h"
#include "tests/desktop/data/library/library_fixture.h"
#include "tests/support/scoped_env.h"

#include <QDir>
#include <QFileInfo>

namespace vn::desktoplibrary {
namespace {

using repositories::MockScenario;
using test::await;

TEST(LibraryBooksVariable, OnlyAWholeNumberOfAtLeastOneCounts) {
  // Spaces around the number are accepted, so " 7 " gives 7, but a trailing letter spoils the
  // whole value: "12x" gives no count rather than 12. Zero and negative numbers also give no
  // count, which callers see as nullopt.
  const struct {
    const char* value;
    std::optional<int> count;
  } cases[] = {{"", std::nullopt}, {"0", std::nullopt}, {"-5", std::nullopt}, {"abc", std::nullopt},
               {"100", 100},       {" 7 ", 7},          {"12x", std::nullopt}};
  for (const auto& c : cases) {
    // Declared inside the loop, so each value gets its own ScopedEnv, which ends before the next
    // case sets the variable again.
    test::ScopedEnv env;
    env.set("VN_LIBRARY_BOOKS", c.value);
    EXPECT_EQ(libraryBooksFromEnvironment(), c.count) << c.value;
  }
}

TEST(DemoSeeds, CatalogueSyntheticOrNone) {
  EXPECT_EQ(demoSeeds(std::nullopt, MockScenario::normal).size(), 12u);
  // A count of 0 is treated like no count at all and falls back to the 12 catalogue books, not to
  // an empty library. Only the empty scenario gives no books here.
  EXPECT_EQ(demoSeeds(0, MockScenario::normal).size(), 12u);
  EXPECT_TRUE(demoSeeds(std::nullopt, MockScenario::empty).empty());
  // With a count the generator is used even in the error scenario, so a scenario that should fail
  // still has books behind it.
  const std::vector<SeedBook> hundred = demoSeeds(100, MockScenario::error);
  // 100 listed books plus 3 deleted ones. The deleted ones are appended after the requested count,
  // so index 99 is the last listed book and index 100 the first deleted one.
  ASSERT_EQ(hundred.size(), 103u);
  EXPECT_EQ(hundred.front().id, "syn-00000");
  EXPECT_EQ(hundred[99].id, "syn-00099");
  EXPECT_EQ(hundred[100].id, "syn-deleted-0");
  EXPECT_EQ(hundred[102].id, "syn-deleted-2");
}

TEST(SyntheticLibrary, TheSameOnEveryRunWithinItsRanges) {
  const std::vector<SeedBook> a = SyntheticLibrary::generate(400);
  // Compares whole SeedBook values, so a generator that read the clock or an unseeded random
  // source would fail here.
  EXPECT_EQ(a, SyntheticLibrary::generate(400));
  // 400 requested plus 12 deleted, the same share as the 3 deleted books for 100. The loop below
  // stops at 400 because the deleted books follow different rules.
  ASSERT_EQ(a.size(), 412u);
  int withoutAuthor = 0, importing = 0, failed = 0, finished = 0;
  for (int i = 0; i < 400; ++i) {
    const SeedBook& b = a[size_t(i)];
    SCOPED_TRACE(b.id.toStdString());
    if (!b.author) ++withoutAuthor;
    // From 30 minutes, inclusive, up to but not including 16 hours.
    EXPECT_GE(b.durationMs, 1'800'000);
    EXPECT_LT(b.durationMs, 16LL * 3'600'000);
    EXPECT_LE(b.lastPositionMs, b.durationMs);
    EXPECT_LE(b.addedAt, SyntheticLibrary::baseTime());
    // Narrator and source id come with a source provider or not at all: a book without a provider
    // must have neither.
    EXPECT_EQ(b.narrator.has_value(), b.sourceProvider.has_value());
    EXPECT_EQ(b.sourceId.has_value(), b.sourceProvider.has_value());
    // For an unfinished book both sides are false. For a finished one the right side is true only
    // when it was finished at the moment it was last played, so any other finish time fails.
    EXPECT_EQ(b.finishedAt.has_value(), b.finishedAt && b.finishedAt == b.lastPlayedAt);
    // Sessions and a last played time imply each other. One without the other would give a book a
    // history with no date, or a date with no session to explain it.
    EXPECT_EQ(b.historySessions > 0, b.lastPlayedAt.has_value());
    if (b.audioImportState == "importing") {
      ++importing;
      EXPECT_GE(b.audioImportProgress, 5);
      EXPECT_LT(b.audioImportProgress, 95);
      EXPECT_FALSE(b.transcriptReady);
    } else if (b.audioImportState == "import_failed") {
      ++failed;
      EXPECT_EQ(b.audioImportProgress, 12);
      EXPECT_EQ(b.audioImportError, "The audio could not be read.");
    } else {
      EXPECT_EQ(b.audioImportProgress, 100);
    }
    if (b.finishedAt) ++finished;
    if (b.synopsis) {
      EXPECT_TRUE(b.synopsis->startsWith(b.title + " is a story about "));
    }
  }
  // These four counters show that the loop really met each kind of book. Without them the checks
  // inside the branches could pass simply because no book reached them.
  EXPECT_GT(withoutAuthor, 0);
  EXPECT_GT(importing, 0);
  EXPECT_GT(failed, 0);
  EXPECT_GT(finished, 0);
  const SeedBook& deleted = a[400];
  EXPECT_TRUE(deleted.title.startsWith("The Deleted "));
  // The book was last played two days before the base time and deleted one day before it, so its
  // history ends before its deletion.
  EXPECT_EQ(deleted.deletedAt, SyntheticLibrary::baseTime().addDays(-1));
  EXPECT_EQ(deleted.lastPlayedAt, SyntheticLibrary::baseTime().addDays(-2));
  EXPECT_EQ(deleted.historySessions, 2);
  EXPECT_EQ(SyntheticLibrary::synopsis(7, "T"), SyntheticLibrary::synopsis(7, "T"));
}

class LibrarySeederTest : public LibraryFixture {};

TEST_F(LibrarySeederTest, TheCatalogueGetsItsSessionsAndNarrators) {
  seed(seedBooksFromMock(repositories::mockCatalogue()));
  // Ordering by id sorts as text, which puts h0, h1 and h2 before last. The index used further
  // down relies on this: sessions[1] is the h1 row.
  const auto sessions = await(database->customSelect(
      QStringLiteral("SELECT id, started_at, ended_at, total_played_ms FROM listening_sessions WHERE book_id = ? "
                     "ORDER BY id"),
      db::sqlArgs(QStringLiteral("pride-and-prejudice"))));
  ASSERT_EQ(sessions.size(), 4u);
  QStringList ids;
  for (const auto& row : sessions) {
    ids << std::get<QString>(row.value("id"));
    // The start and end columns hold seconds while the played total holds milliseconds, so 1500
    // and 1'500'000 are the same 25 minutes.
    EXPECT_EQ(std::get<qint64>(row.value("ended_at")) - std::get<qint64>(row.value("started_at")), 1500);
    EXPECT_EQ(std::get<qint64>(row.value("total_played_ms")), 1'500'000);
  }
  EXPECT_EQ(ids, (QStringList{"pride-and-prejudice-h0", "pride-and-prejudice-h1", "pride-and-prejudice-h2",
                              "pride-and-prejudice-last"}));
  // Relies on the first catalogue book being the one whose sessions were queried above.
  const QDateTime last = repositories::mockCatalogue().front().lastPlayedAt.value();
  // Session h1 ends two days and seven minutes before the book was last played.
  EXPECT_EQ(std::get<qint64>(sessions[1].value("ended_at")), last.addDays(-2).addSecs(-7 * 60).toSecsSinceEpoch());
  const auto moby = await(database->customSelect(
      QStringLiteral("SELECT COUNT(*) AS n FROM listening_sessions WHERE book_id = ?"), db::sqlArgs(QStringLiteral("moby-dick"))));
  // COUNT(*) returns one row even when nothing matches, so front() has a row to read for a book
  // without sessions.
  EXPECT_EQ(std::get<qint64>(moby.front().value("n")), 0);
  EXPECT_EQ(narrators.narratorOf("pride-and-prejudice"), "Clara Whitfield");
  const auto row = await(database->bookDao().findById(QStringLiteral("dracula")));
  ASSERT_TRUE(row);
  EXPECT_EQ(row->audioPath, "dracula.mp3");
  EXPECT_EQ(row->chapterCount, 0);
}

TEST(MockLibraryEnvironment, SeedsDeletesInItsOwnFolderAndCleansUp) {
  auto env = mockLibraryEnvironment(100, MockScenario::normal, std::make_shared<storage::BookLifecycleLock>());
  QTemporaryDir dir;
  SqlLibraryBrowser::Parts parts;
  // The browser reads the environment's own database, narrators and new book list. That sharing is
  // why a deletion made through the environment shows up in the browser's counts below.
  parts.database = env->database;
  parts.paths = vn::test::pathsIn(dir.filePath("support"));
  parts.narrators = env->narrators;
  parts.newBooks = env->newBooks;
  parts.ready = env->ready;
  auto browser = std::make_shared<SqlLibraryBrowser>(std::move(parts));
  const LibraryCounts counts = await(browser->counts(LibraryQuery{}));
  EXPECT_EQ(counts.libraryTotal, 100) << "the deleted synthetic books stay out of the list";
  EXPECT_EQ(await(browser->page(LibraryQuery{}, 60, 0)).total, 100);
  // The demo check reports a file as present even at an invented path, since demo books have no
  // real audio behind them.
  EXPECT_TRUE(await(env->fileExists(QStringLiteral("/nowhere/at/all.mp3"))));
  // The path comes back unchanged, backslash included, with no folder put in front of it.
  EXPECT_EQ(env->resolvePath("a\\b.mp3"), "a\\b.mp3");

  await(env->deleteBook(QStringLiteral("syn-00003")));
  EXPECT_EQ(await(browser->counts(LibraryQuery{})).libraryTotal, 99);
  const QStringList folders =
      QDir(QDir::tempPath()).entryList({QStringLiteral("vn_mock_books_*")}, QDir::Dirs | QDir::NoDotAndDotDot);
  ASSERT_FALSE(folders.isEmpty());
  // The browser goes first because it works on the database that belongs to the environment.
  browser->dispose();
  env->dispose();
  const QStringList after =
      QDir(QDir::tempPath()).entryList({QStringLiteral("vn_mock_books_*")}, QDir::Dirs | QDir::NoDotAndDotDot);
  // Compares sizes instead of expecting no folders, because the temp folder is shared and folders
  // of other runs match the same pattern.
  EXPECT_LT(after.size(), folders.size()) << "the demo books folder goes with the environment";
}

TEST(LibraryProviders, TheDemoEnvironmentFeedsTheBrowserAndGoesWithTheRegistry) {
  test::ScopedEnv env;
  // Not a number, so it counts as unset and the scenario alone decides which books are seeded.
  env.set("VN_LIBRARY_BOOKS", "abc");
  env.set("VN_SCENARIO", "Empty");
  {
    services::Registry registry;
    std::shared_ptr<LibraryBrowser> browser = registry.read(libraryBrowserProvider);
    EXPECT_EQ(await(browser->counts(LibraryQuery{})).libraryTotal, 12) << "wrong case gives the normal scenario";
    // Both providers must hand out the same object. A second narrator index would not know the
    // names the environment's seeding recorded.
    EXPECT_EQ(registry.read(narratorIndexProvider), registry.read(libraryEnvironmentProvider)->narrators);
    EXPECT_FALSE(registry.read(fileHealthProvider)->probesDisk());
  }
  env.set("VN_SCENARIO", "empty");
  // A new registry builds its providers afresh, so the changed scenario is read. The earlier one
  // ended with its block, before the variable was set again.
  services::Registry registry;
  EXPECT_EQ(await(registry.read(libraryBrowserProvider)->counts(LibraryQuery{})).libraryTotal, 0);
}

}  // namespace
}  // namespace vn::desktoplibrary
