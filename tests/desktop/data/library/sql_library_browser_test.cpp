// The library browser over a real database file: pages in SQL order and by
// name, the name order's cache, sections, the five counts and entries.
#include "tests/desktop/data/library/library_fixture.h"

namespace vn::desktoplibrary {
namespace {

using test::await;

class SqlLibraryBrowserTest : public LibraryFixture {};

// Ids and titles are padded to three digits, so text order equals number order: b009 comes before
// b010, and "Title 099" is the last of a hundred.
std::vector<SeedBook> numbered(int n) {
  std::vector<SeedBook> seeds;
  for (int i = 0; i < n; ++i) {
    SeedBook s = LibraryFixture::book(QStringLiteral("b%1").arg(i, 3, 10, QLatin1Char('0')),
                                      QStringLiteral("Title %1").arg(i, 3, 10, QLatin1Char('0')));
    // Each book is one hour older than the one before it, so b000 is the newest and newest first
    // gives the ids in rising order.
    s.addedAt = LibraryFixture::now().addSecs(-3600 * (i + 1));
    seeds.push_back(s);
  }
  return seeds;
}

TEST_F(SqlLibraryBrowserTest, APageOfFewerThanSixtyCountsItselfAndLongerResultsCount) {
  // With 59 books a page of 60 is not full, so its own length is already the total.
  seed(numbered(59));
  auto browser = makeBrowser();
  const LibraryQuery byDate{.sort = LibrarySort::dateAdded};
  LibraryPage page = await(browser->page(byDate, 60, 0));
  EXPECT_EQ(page.entries.size(), 59u);
  EXPECT_EQ(page.total, 59);
  EXPECT_EQ(page.entries.front().book.id, "b000") << "newest first";

  // The extra book makes exactly 60. A full page no longer tells whether more rows follow, so the
  // total has to come from counting.
  seed({book("b900", "Extra")});
  page = await(browser->page(byDate, 60, 0));
  EXPECT_EQ(page.entries.size(), 60u);
  EXPECT_EQ(page.total, 60);
  // Starts right behind the last row. An empty page at an offset says nothing about the number of
  // books, and taking its length as the total would give 0.
  page = await(browser->page(byDate, 60, 60));
  EXPECT_TRUE(page.entries.empty());
  EXPECT_EQ(page.total, 60) << "a later page takes its total from the count query";
}

TEST_F(SqlLibraryBrowserTest, PagesByTitleFollowTheNameOrderAndEndEmptyBeyondTheTotal) {
  std::vector<SeedBook> seeds = numbered(100);
  // A leading article is skipped in any letter case, so these sort as Aardvark and Abbey, ahead of
  // every "Title" book. With the article they would land under T for "The" and after Aardvark's
  // place for "an".
  seeds[5].title = "The Aardvark";
  seeds[6].title = "an Abbey";
  seed(seeds);
  auto browser = makeBrowser();
  const LibraryQuery byTitle{.sort = LibrarySort::title};
  const LibraryPage first = await(browser->page(byTitle, 60, 0));
  EXPECT_EQ(first.total, 100);
  ASSERT_EQ(first.entries.size(), 60u);
  EXPECT_EQ(idsOf(first).mid(0, 3), (QStringList{"b005", "b006", "b000"}));
  const LibraryPage second = await(browser->page(byTitle, 60, 60));
  // 100 books less the 60 of the first page.
  EXPECT_EQ(second.entries.size(), 40u);
  const LibraryPage beyond = await(browser->page(byTitle, 60, 120));
  EXPECT_TRUE(beyond.entries.empty());
  EXPECT_EQ(beyond.total, 100);

  // Sections use the same key as the order: the two renamed books form A, and the other 98 form T,
  // which starts at index 2 because the A books fill 0 and 1.
  const LibrarySections sections = await(browser->sections(byTitle));
  ASSERT_EQ(sections.sections.size(), 2u);
  EXPECT_EQ(sections.sections[0].key, "A");
  EXPECT_EQ(sections.sections[0].count, 2);
  EXPECT_EQ(sections.sections[1].key, "T");
  EXPECT_EQ(sections.sections[1].start, 2);
}

// The length and progress sorts on real rows, each way, equal keys in title order.
TEST_F(SqlLibraryBrowserTest, LengthAndProgressOrderTheRowsEachWayWithTitlesBreakingTies) {
  using std::chrono::minutes;
  const auto seedOf = [](const char* id, const char* title, minutes length, minutes position) {
    SeedBook s = LibraryFixture::book(QString::fromLatin1(id), QString::fromLatin1(title));
    s.durationMs = std::chrono::milliseconds(length).count();
    s.lastPositionMs = std::chrono::milliseconds(position).count();
    return s;
  };
  // The progress shares are Alpha 30 of 60 minutes, 50%; Beta 30 of 120, 25%; Gamma 0%; and Delta
  // 90 of 120, 75%. Alpha and Beta have the same position, so sorting by position instead of share
  // would not separate them.
  seed({seedOf("a", "Alpha", minutes(60), minutes(30)), seedOf("b", "Beta", minutes(120), minutes(30)),
        seedOf("c", "Gamma", minutes(60), minutes(0)), seedOf("d", "Delta", minutes(120), minutes(90))});
  auto browser = makeBrowser();
  struct Case {
    LibraryQuery query;
    QStringList ids;
  };
  // Turning the direction reverses only the length, not the titles within equal lengths. Beta
  // stays before Delta and Alpha before Gamma both ways, so the ascending list is not simply the
  // descending one read backwards.
  const Case cases[] = {
      {{.sort = LibrarySort::length}, {"b", "d", "a", "c"}},
      {{.sort = LibrarySort::length, .descending = false}, {"a", "c", "b", "d"}},
      {{.sort = LibrarySort::progress}, {"d", "a", "b", "c"}},
      {{.sort = LibrarySort::progress, .descending = false}, {"c", "b", "a", "d"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(idsOf(await(browser->page(c.query, 60, 0))), c.ids)
        << int(c.query.sort) << (c.query.descending ? " descending" : " ascending");
  }
}

TEST_F(SqlLibraryBrowserTest, ABooksChangeDropsTheCachedAuthorOrder) {
  seed({book("x", "X", "Mary Shelley"), book("y", "Y", "Jane Austen"), book("z", "Z", "Bram Stoker")});
  auto browser = makeBrowser();
  const LibraryQuery byAuthor{.sort = LibrarySort::author};
  // Ordered by surname: Austen, Shelley, Stoker. By first name it would be Bram, Jane, Mary, which
  // is z, y, x. This first read also fills the cache that the deletion below must drop.
  EXPECT_EQ(idsOf(await(browser->page(byAuthor, 60, 0))), (QStringList{"y", "x", "z"}));
  db::BooksCompanion deleted;
  deleted.deletedAt = std::optional<QDateTime>(now());
  // Marks the row as deleted through the database's own update call while the browser stays open.
  // A cache that missed the change would still list y.
  await(database->update(database->books(), deleted, db::Where{QStringLiteral("id = ?"), db::sqlArgs(QStringLiteral("y"))}));
  const LibraryPage after = await(browser->page(byAuthor, 60, 0));
  EXPECT_EQ(idsOf(after), (QStringList{"x", "z"}));
  EXPECT_EQ(after.total, 2);
}

TEST_F(SqlLibraryBrowserTest, CountsByTabByOriginAndTheLibraryTotal) {
  // One book for each state: p is started, f is finished and transcribed, i is still being
  // imported, n is untouched and d is deleted. Only the first four may be counted anywhere.
  SeedBook progress = book("p", "Garden Path");
  progress.lastPositionMs = 1000;
  progress.sourceProvider = QStringLiteral("librivox");
  SeedBook finished = book("f", "Finished Garden");
  finished.finishedAt = now().addDays(-2);
  finished.transcriptReady = true;
  finished.sourceProvider = QStringLiteral("internet_archive");
  SeedBook importing = book("i", "Importing");
  importing.audioImportState = QStringLiteral("importing");
  importing.audioImportProgress = 40;
  SeedBook gone = book("d", "Deleted Garden");
  gone.deletedAt = now().addDays(-1);
  seed({progress, finished, importing, book("n", "New Garden"), gone});
  auto browser = makeBrowser();

  const LibraryCounts all = await(browser->counts(LibraryQuery{}));
  EXPECT_EQ(all.byFilter.at(LibraryFilter::all), 4);
  EXPECT_EQ(all.byFilter.at(LibraryFilter::inProgress), 1);
  EXPECT_EQ(all.byFilter.at(LibraryFilter::notStarted), 1) << "a finished book is not unstarted";
  EXPECT_EQ(all.byFilter.at(LibraryFilter::finished), 1);
  EXPECT_EQ(all.byFilter.at(LibraryFilter::transcribed), 1);
  // Three of the four listed books have no transcript, but the one still being imported is left
  // out, which leaves p and n.
  EXPECT_EQ(all.byFilter.at(LibraryFilter::notTranscribed), 2);
  EXPECT_EQ(all.byFilter.at(LibraryFilter::downloading), 1);
  // A filter without books keeps its entry with the value 0. at() would throw for a missing key,
  // so callers can rely on all nine being there.
  EXPECT_EQ(all.byFilter.at(LibraryFilter::missingFile), 0);
  EXPECT_EQ(all.byFilter.at(LibraryFilter::changedFile), 0);
  EXPECT_EQ(all.byFilter.size(), 9u);
  // The two books without a source provider, i and n, count as added by the user.
  EXPECT_EQ(all.bySource, (std::map<BookSource, int>{
                              {BookSource::added, 2}, {BookSource::librivox, 1}, {BookSource::internetArchive, 1}}));
  EXPECT_EQ(all.libraryTotal, 4);

  // The tabs count the search only; the origins follow the filter too.
  const LibraryCounts garden =
      await(browser->counts(LibraryQuery{.search = "garden", .filter = LibraryFilter::finished}));
  // Three titles contain "garden" besides the deleted one. The finished filter would leave only
  // one of them, so this number shows that the tabs ignore the selected filter.
  EXPECT_EQ(garden.byFilter.at(LibraryFilter::all), 3);
  // Here search and filter both apply, and only the finished book is left. Origins without books
  // still appear with 0.
  EXPECT_EQ(garden.bySource, (std::map<BookSource, int>{
                                 {BookSource::added, 0}, {BookSource::librivox, 0}, {BookSource::internetArchive, 1}}));
  // The library total follows neither the search nor the filter, so it stays at 4.
  EXPECT_EQ(garden.libraryTotal, 4);
}

TEST_F(SqlLibraryBrowserTest, MissingAndChangedCountsFollowTheFileHealthIndex) {
  seed({book("a", "A"), book("b", "B"), book("c", "C")});
  // Set before makeBrowser(), so that the browser is built with this index. The check that a file
  // exists says yes to every path, so the only problems are the ones published below.
  health = std::make_shared<FileHealthIndex>(database.get(), [](QString) -> QCoro::Task<bool> { co_return true; },
                                             FileHealthIndex::resolveIn(paths));
  // Book a has a missing file and book b a changed one, while c has none, so each of the two
  // counts can be 1 only if the kinds are kept apart.
  health->publishProblems({"a", "b"}, {{"a", {FileProblem{"a.mp3", FileProblemKind::missing}}},
                                       {"b", {FileProblem{"b.mp3", FileProblemKind::changed}}}});
  auto browser = makeBrowser();
  const LibraryCounts counts = await(browser->counts(LibraryQuery{}));
  EXPECT_EQ(counts.byFilter.at(LibraryFilter::missingFile), 1);
  EXPECT_EQ(counts.byFilter.at(LibraryFilter::changedFile), 1);
  const LibraryPage missing = await(browser->page(LibraryQuery{.filter = LibraryFilter::missingFile}, 60, 0));
  ASSERT_EQ(missing.entries.size(), 1u);
  EXPECT_EQ(missing.entries[0].fileState, FileState::missing);
  EXPECT_EQ(missing.entries[0].firstProblem->path, "a.mp3");
}

TEST_F(SqlLibraryBrowserTest, EntriesCarryLastActivityNarratorAndTheNewBadge) {
  SeedBook played = book("p", "Played", "Jane Austen");
  played.lastPlayedAt = now().addDays(-1);
  // Gives the book real sessions. Its last activity is taken from the latest session end, so the
  // check below compares a stored session with the date that was seeded.
  played.historySessions = 2;
  played.lastPositionMs = 5000;
  played.narrator = QStringLiteral("Karin Lind");
  SeedBook fresh = book("n", "Fresh");
  // Added 23 hours ago, so it still carries the badge, while the third book keeps the fixture's
  // own date and does not.
  fresh.addedAt = now().addSecs(-23 * 3600);
  seed({played, fresh, book("o", "Old")});
  auto browser = makeBrowser();
  const LibraryPage page = await(browser->page(LibraryQuery{}, 60, 0));
  // A query without a sort orders by last activity, newest first.
  ASSERT_EQ(idsOf(page), (QStringList{"p", "n", "o"})) << "never played books come last";
  const LibraryEntry& p = page.entries[0];
  ASSERT_TRUE(p.lastActivityAt);
  EXPECT_EQ(*p.lastActivityAt, *played.lastPlayedAt) << "the latest session end";
  // The book's own last played time is filled from the same activity, so the two can never
  // disagree within an entry.
  EXPECT_EQ(p.book.lastPlayedAt, p.lastActivityAt);
  EXPECT_EQ(p.narrator, "Karin Lind");
  EXPECT_FALSE(p.isNew);
  EXPECT_TRUE(page.entries[1].isNew);
  EXPECT_FALSE(page.entries[2].isNew);
  // The seed has no author. The entry replaces the missing name with this text instead of leaving
  // it empty.
  EXPECT_EQ(page.entries[1].book.author, "Unknown author");

  // The search covers narrators as well and ignores letter case: KAR is found in Karin, a name
  // that appears in neither the title nor the author.
  const LibraryPage narrated = await(browser->page(LibraryQuery{.search = "KAR"}, 60, 0));
  EXPECT_EQ(idsOf(narrated), (QStringList{"p"}));
}

TEST_F(SqlLibraryBrowserTest, SectionsOfLengthAndActivityWithTheirStarts) {
  SeedBook shortBook = book("s", "Short");
  // One millisecond under three hours belongs to the shortest group, while exactly three hours
  // opens the next one, so the lower bound of a group is inclusive.
  shortBook.durationMs = 3LL * 3'600'000 - 1;
  SeedBook exact = book("e", "Exact");
  exact.durationMs = 3LL * 3'600'000;
  SeedBook longBook = book("l", "Long");
  longBook.durationMs = 25LL * 3'600'000;
  longBook.lastPlayedAt = now().addSecs(-60);
  seed({shortBook, exact, longBook});
  auto browser = makeBrowser();
  const LibrarySections length = await(browser->sections(LibraryQuery{.sort = LibrarySort::length}));
  // Longest first, and groups without books are left out: nothing here lies between 10 and 20
  // hours, so no such section appears between these.
  ASSERT_EQ(length.sections.size(), 3u);
  EXPECT_EQ(length.sections[0].key, "over20");
  EXPECT_EQ(length.sections[1].key, "3to10");
  EXPECT_EQ(length.sections[1].label, "3 to 10 hours");
  EXPECT_EQ(length.sections[2].key, "u3h");
  // A start is the index of the section's first book in the whole sorted list. The two books of
  // the longer sections take 0 and 1.
  EXPECT_EQ(length.sections[2].start, 2);
  EXPECT_EQ(length.sections[2].kind, LibrarySectionKind::length);

  // Sections of the default order, by activity. The long book was played a minute ago and fills
  // index 0, and the two that were never played follow as one section from index 1.
  const LibrarySections activity = await(browser->sections(LibraryQuery{}));
  ASSERT_EQ(activity.sections.size(), 2u);
  EXPECT_EQ(activity.sections[0].key, "today");
  EXPECT_EQ(activity.sections[1].key, "never");
  EXPECT_EQ(activity.sections[1].count, 2);
  EXPECT_EQ(activity.sections[1].start, 1);
  // The progress order has no sections, so an empty list is the expected answer and not a failure.
  EXPECT_TRUE(await(browser->sections(LibraryQuery{.sort = LibrarySort::progress})).sections.empty());
}

TEST_F(SqlLibraryBrowserTest, SearchTextIsBoundNeverWrittenIntoTheStatement) {
  // The title holds an apostrophe, double quotes, a percent sign and SQL text, so text pasted into
  // a statement would break it or change what it does.
  seed({book("q", "It's 100% \"quoted\"; DROP TABLE books; --"), book("r", "Plain")});
  auto browser = makeBrowser();
  // The title has the word in double quotes, so a search with single quotes must find nothing.
  const LibraryPage hit = await(browser->page(LibraryQuery{.search = "100% 'quoted'"}, 60, 0));
  EXPECT_TRUE(hit.entries.empty()) << "the apostrophes are searched for literally";
  // The two words do not stand next to each other in the title, so each word is looked for on its
  // own and all of them must occur.
  const LibraryPage found = await(browser->page(LibraryQuery{.search = "100% DROP"}, 60, 0));
  EXPECT_EQ(idsOf(found), (QStringList{"q"}));
  // Both books are still there after the searches, so none of the text was run as SQL.
  EXPECT_EQ(await(browser->counts(LibraryQuery{})).libraryTotal, 2);
}

TEST_F(SqlLibraryBrowserTest, IdsFollowEveryPageInOrderAndTreatWildcardsLiterally) {
  // 130 books need three pages of 60, 60 and 10, so the comparison below crosses two page borders.
  std::vector<SeedBook> seeds = numbered(130);
  seeds[7].title = "100%_done";
  seed(seeds);
  auto browser = makeBrowser();
  // Every sort is tried, since some are ordered in SQL and others by name in memory. The ids must
  // match the joined pages in both, or a selection over the whole list would not follow what the
  // pages show.
  for (const LibrarySort sort : kAllSorts) {
    const LibraryQuery query{.sort = sort};
    QStringList paged;
    for (int offset = 0; offset < 130; offset += 60) paged << idsOf(await(browser->page(query, 60, offset)));
    EXPECT_EQ(await(browser->ids(query)), paged) << sortName(sort).toStdString();
  }
  // Only "100%_done" contains these three characters in a row. Read as wildcards they would mean a
  // 0 followed by at least one more character, which fits nearly all the numbered titles.
  EXPECT_EQ(await(browser->ids(LibraryQuery{.search = "0%_"})), QStringList{"b007"});
  EXPECT_EQ(await(browser->ids(LibraryQuery{.search = "%"})), QStringList{"b007"}) << "% is a character, not any text";
  EXPECT_TRUE(await(browser->ids(LibraryQuery{.filter = LibraryFilter::finished})).isEmpty());
}

TEST_F(SqlLibraryBrowserTest, ChangesToBooksAndSessionsAreAnnounced) {
  seed({book("a", "A")});
  auto browser = makeBrowser();
  int changes = 0;
  QObject::connect(browser.get(), &LibraryBrowser::changes, [&] { ++changes; });
  seed({book("b", "B")});
  // At least one, because seeding a book may write several tables and announce each write.
  EXPECT_GE(changes, 1);
  browser->dispose();
  // Taken after dispose(), so a signal sent before or during it does not count against the silence
  // that follows.
  const int before = changes;
  seed({book("c", "C")});
  EXPECT_EQ(changes, before) << "a disposed browser is silent";
}

}  // namespace
}  // namespace vn::desktoplibrary
