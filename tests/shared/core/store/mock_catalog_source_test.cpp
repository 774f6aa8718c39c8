// The demo catalogue: its sizes and pages, the hidden filter test books, the
// query, language and genre windows, details and the call log.
#include "shared/core/store/mock_catalog_source.h"

#include "shared/core/catalog/catalog_errors.h"
#include "shared/core/store/scoped_provider.h"
#include "shared/core/store/store_text_rules.h"
#include "tests/support/await_task.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace vn::store {
namespace {

using catalog::CatalogFilters;
using vn::test::await;

// Two demo sources built from seeds with different id prefixes. No clock is passed, so their
// built-in delay runs in real time and every awaited call costs a moment.
class MockCatalogTest : public ::testing::Test {
 protected:
  MockOpenLibraryProvider librivox{"librivox", mockcatalogs::build("librivox", mockcatalogs::mockSeeds("lv-"))};
  MockOpenLibraryProvider archive{"internet_archive",
                                  mockcatalogs::build("internet_archive", mockcatalogs::mockSeeds("ia-"))};
};

TEST_F(MockCatalogTest, PagesOfTheShownBooksWithoutTheFilterTestBooks) {
  // The full count comes back through this sink, which travels in the scope and files it under the
  // provider id.
  auto totals = std::make_shared<StoreTotalsSink>();
  catalog::RequestScope scope;
  scope.totals = totals;
  QElapsedTimer elapsed;
  elapsed.start();
  const catalog::CatalogPage first = await(librivox.browse({}, 1, scope));
  // Proves that the source really waits before it answers.
  EXPECT_GE(elapsed.elapsed(), 110);
  EXPECT_EQ(first.items.size(), 24u);
  EXPECT_TRUE(first.hasMore);
  EXPECT_EQ(totals->totals().at("librivox"), 74);
  EXPECT_EQ(librivox.callLog(), QStringList{"browse 1 sort:popular"});

  // LibriVox shows 74 books: three pages of 24 and a last one of 2. The Archive shows 72, so its
  // third page is full and still says there is no more. A page past the end is empty, not an
  // error.
  const std::vector<std::tuple<MockOpenLibraryProvider*, int, size_t, bool>> pages{
      {&librivox, 3, 24, true}, {&librivox, 4, 2, false}, {&archive, 3, 24, false}, {&archive, 4, 0, false}};
  for (const auto& [source, page, count, more] : pages) {
    const catalog::CatalogPage p = await(source->browse({}, page));
    EXPECT_EQ(p.items.size(), count) << source->id().toStdString() << " page " << page;
    EXPECT_EQ(p.hasMore, more) << source->id().toStdString() << " page " << page;
  }
  // Four pages cover all 74 shown books, so a hidden one could not slip by on a later page.
  for (int page = 1; page <= 4; ++page) {
    for (const auto& book : await(librivox.browse({}, page)).items) {
      EXPECT_NE(book.sourceId, "fanny_hill_librivox");
      EXPECT_NE(book.sourceId, "librivox_untitled_1");
    }
  }
  const auto seeds = mockcatalogs::mockSeeds("lv-");
  ASSERT_EQ(seeds.size(), 4u);
  EXPECT_EQ(seeds[0].releaseYear, 1912);
  EXPECT_EQ(seeds[0].ratingCount, 4988);
  // The prefix picks the seed list as well as the ids: "lv-" gives four books, "ia-" two, already
  // marked with their own provider.
  EXPECT_EQ(mockcatalogs::mockSeeds("ia-").size(), 2u);
  EXPECT_EQ(mockcatalogs::mockSeeds("ia-")[0].providerId, "internet_archive");
}

TEST_F(MockCatalogTest, SearchLanguageAndGenreWindows) {
  // The words need not stand in this order or next to each other. Each has to occur somewhere in
  // title and author together, in any case.
  const catalog::CatalogPage found = await(librivox.search({}, 1, "garden the"));
  // Without this an empty page would pass the loop below unnoticed.
  EXPECT_FALSE(found.items.empty());
  for (const auto& book : found.items) {
    const QString text = (book.title + " " + book.author).toLower();
    EXPECT_TRUE(text.contains("garden") && text.contains("the")) << book.title.toStdString();
  }
  EXPECT_EQ(librivox.callLog().last(), "search \"garden the\" 1 sort:popular");

  CatalogFilters german;
  german.language = catalog::LibraryLanguage::german;
  // Building again from the same seeds gives the same books, so the expected count can be taken
  // from a second list instead of a fixed number.
  const auto all = mockcatalogs::build("librivox", mockcatalogs::mockSeeds("lv-"));
  const auto expected = std::count_if(all.begin(), all.end(), [](const auto& b) { return b.language == "deu"; });
  const catalog::CatalogPage deu = await(librivox.browse(german, 1));
  // One page holds at most 24, however many German books there are.
  EXPECT_EQ(static_cast<long>(deu.items.size()), std::min<long>(expected, 24));
  for (const auto& book : deu.items) EXPECT_EQ(book.language, "deu");

  CatalogFilters sf;
  sf.genre = catalog::LibraryGenre::scienceFiction;
  for (const auto& book : await(librivox.browse(sf, 1)).items) {
    // Genre is free text and may name several, so the match is on a part of it.
    EXPECT_TRUE(book.genre->toLower().contains("science fiction")) << book.genre->toStdString();
  }
  CatalogFilters shortest;
  shortest.sort = catalog::CatalogSort::durationAsc;
  const auto byLength = await(archive.browse(shortest, 1)).items;
  // Reads the durations unchecked, so every book on this page must have one.
  EXPECT_TRUE(std::is_sorted(byLength.begin(), byLength.end(),
                             [](const auto& a, const auto& b) { return *a.durationSecs < *b.durationSecs; }));
}

TEST_F(MockCatalogTest, DetailsAndRefusals) {
  // The hidden books are known to the source but refused, with a different error from the one for
  // an unknown id below.
  EXPECT_THROW(await(librivox.detail("fanny_hill_librivox")), catalog::StoreContentUnavailableException);
  EXPECT_THROW(await(librivox.detail("librivox_untitled_1")), catalog::StoreContentUnavailableException);
  try {
    await(librivox.detail("no-such-book"));
    // Without this line a call that throws nothing would pass.
    ADD_FAILURE() << "no error";
  } catch (const std::exception& e) {
    // The wording is the Archive's even though the LibriVox source was asked.
    EXPECT_STREQ(e.what(), "IA metadata 404 for no-such-book");
  }
  const catalog::CatalogBookDetail detail = await(librivox.detail("lv-gen-0"));
  EXPECT_GE(detail.chapters.size(), 3u);
  EXPECT_EQ(detail.chapters[0].title, "Chapter 1");
  // Chapter files are numbered from 1 under the book's id.
  EXPECT_TRUE(detail.chapters[0].mp3Url.endsWith("/lv-gen-0/1.mp3"));

  // A book whose seed gives four parts: 3601 s split leaves one second out.
  catalog::StoreCatalogBook book = mockcatalogs::mockSeeds("lv-")[0];
  // The chapter count follows from the seed of "provider/id" modulo 9, and a remainder of 1 gives
  // four. The loop renames the book four-0, four-1 and so on until its seed fits, so no id has to
  // be hard-coded.
  for (int n = 0; stableSeed(book.providerId + "/" + book.sourceId) % 9 != 1; ++n) book.sourceId = QString("four-%1").arg(n);
  book.durationSecs = 3601;
  const catalog::CatalogBookDetail four = mockDetailFor(book);
  ASSERT_EQ(four.chapters.size(), 4u);
  // 3601 / 4 is 900 in whole seconds. The chapters add up to 3600 while the book keeps its 3601.
  for (const auto& chapter : four.chapters) EXPECT_EQ(chapter.durationSecs, 900);
  EXPECT_EQ(four.durationSecs, 3601);
  EXPECT_EQ(four.synopsis->left(3), "<p>");
  EXPECT_TRUE(four.synopsis->contains("read in 4 parts"));
}

TEST(MockCatalogLifetimeTest, CallsStillWaitingWhenTheSourceGoesEndWithAnError) {
  // A store torn down mid-load (the window closed, the registry disposed) leaves its calls waiting.
  auto source = std::make_unique<MockOpenLibraryProvider>("librivox",
                                                          mockcatalogs::build("librivox", mockcatalogs::mockSeeds("lv-")));
  // The calls start running at once and are then suspended in the source's delay, before any of
  // them is awaited.
  QCoro::Task<catalog::CatalogPage> browsing = source->browse({}, 1);
  QCoro::Task<catalog::CatalogPage> searching = source->search({}, 1, "garden");
  QCoro::Task<catalog::CatalogBookDetail> detail = source->detail("lv-gen-0");
  // Destroys the source under three suspended calls. When they resume they must end with
  // logic_error and not touch its members.
  source.reset();
  EXPECT_THROW(await(std::move(browsing)), std::logic_error);
  // A task cannot be copied, so it is moved into await() and is spent afterwards.
  EXPECT_THROW(await(std::move(searching)), std::logic_error);
  EXPECT_THROW(await(std::move(detail)), std::logic_error);
}

}  // namespace
}  // namespace vn::store
