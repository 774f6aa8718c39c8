// The Discover browse controller over the real sources on a scripted
// loopback server, with the debounce on a hand-driven clock: typing, a
// blank search, the newest load winning, the top-up under a length filter,
// the load-more guard, partial, offline and empty answers, and a catalogue
// that fails whole pages: the error, retry, and a failed next page.
#include "desktop/data/store/store_browse.h"

#include "tests/desktop/data/store/store_catalog_fixture.h"
#include "tests/support/store/store_fixtures.h"
#include "tests/support/wait_until.h"

#include <QCoreApplication>

namespace vn::desktopstore {
namespace {

using namespace std::chrono_literals;
using store::StoreLength;
using store::StoreProviderFilter;
using store::test::ReceivedRequest;
using store::test::ScriptedAnswer;

// The text of a request's query, decoded.
QString decoded(const ReceivedRequest& r) { return QUrl::fromPercentEncoding(r.target); }

nlohmann::json docs(const QString& prefix, int count, int shortEvery = 0) {
  nlohmann::json out = nlohmann::json::array();
  for (int i = 0; i < count; ++i) {
    const bool isShort = shortEvery > 0 && i % shortEvery == 0;
    out.push_back(store::test::archiveDoc(QString("%1_%2").arg(prefix).arg(i), QString("%1 %2").arg(prefix).arg(i),
                                          isShort ? QString("0:30:00") : QString("2:00:00")));
  }
  return out;
}

class StoreBrowseTest : public vn::desktopstore::test::StoreCatalogFixture {
 protected:
  std::unique_ptr<StoreBrowseController> controller;

  void SetUp() override {
    script = [](const ReceivedRequest& r) {
      const bool lv = store::test::isLibriVoxSearch(r);
      return ScriptedAnswer{200, {}, store::test::searchAnswer(docs(lv ? "lv" : "ia", 3), 3)};
    };
    controller = std::make_unique<StoreBrowseController>(catalog, StoreControllerConfig{}, clock);
    settled();
  }
  const StoreBrowseState& state() const { return controller->state(); }
  // Waits until no load runs.
  void settled() {
    ASSERT_TRUE(vn::test::waitUntil([&] { return state().load != StoreLoad::loading && !state().refreshing && !state().loadingMore; }));
  }
  int searchesFor(const QString& text) const {
    int n = 0;
    for (const auto& r : server.requests()) n += decoded(r).contains(text) ? 1 : 0;
    return n;
  }
};

TEST_F(StoreBrowseTest, TypingRunsOneSearchAfterThePauseAndABlankTextAppliesAtOnce) {
  EXPECT_EQ(state().load, StoreLoad::ready);
  EXPECT_EQ(state().items.size(), 3u) << "the first page of the default query loads on its own";
  const size_t first = server.requests().size();
  for (const char* text : {"d", "dr", "dra", "drac"}) {
    controller->setSearch(text);
    clock->advance(200ms);
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(state().searchText, "drac");
  EXPECT_EQ(state().query.text(), "") << "still waiting for the pause";
  clock->advance(80ms);
  settled();
  EXPECT_EQ(state().query.text(), "drac");
  EXPECT_EQ(searchesFor("drac"), 1);
  EXPECT_EQ(server.requests().size(), first + 1) << "one search for the four keystrokes";

  // Case and spacing make no new query.
  const size_t before = server.requests().size();
  controller->setSearch("DRAC");
  clock->advance(300ms);
  QCoreApplication::processEvents();
  EXPECT_EQ(state().query.text(), "drac");
  EXPECT_EQ(server.requests().size(), before);

  controller->setSearch("em");
  controller->setSearch("   ");
  EXPECT_EQ(state().query.text(), "") << "a blank search applies at once";
  clock->advance(400ms);
  settled();
  EXPECT_EQ(searchesFor("em"), 0) << "the blank text cancelled the waiting one";

  controller->setSearch("emma");
  controller->submitSearch();
  EXPECT_EQ(state().query.text(), "emma") << "Enter does not wait";
}

TEST_F(StoreBrowseTest, OnlyTheNewestLoadPublishes) {
  script = [](const ReceivedRequest& r) {
    ScriptedAnswer a{200, {}, store::test::searchAnswer(docs(decoded(r).contains("slow") ? "slow" : "fast", 2), 2)};
    if (decoded(r).contains("slow")) {
      a.pieceBytes = 40;
      a.pieceDelayMs = 30;
    }
    return a;
  };
  controller->setSearch("slow");
  controller->submitSearch();
  controller->setSearch("fast");
  controller->submitSearch();
  settled();
  ASSERT_TRUE(vn::test::waitUntil([&] { return searchesFor("slow") == 1 && searchesFor("fast") == 1; }));
  // Let the slow answer arrive too: its page is cached when it does, and it
  // then reaches the controller, which must drop it.
  const size_t cached = rows().size();
  ASSERT_TRUE(vn::test::waitUntil([&] { return rows().size() > cached; }));
  vn::test::waitUntil([] { return false; }, 100ms);
  EXPECT_EQ(state().query.text(), "fast");
  ASSERT_EQ(state().items.size(), 2u);
  EXPECT_EQ(state().items[0].title, "fast 0") << "the older query's late answer was dropped";
}

TEST_F(StoreBrowseTest, ALengthFilterTopsUpAtMostFourMorePagesAndLoadMoreIsGuarded) {
  script = [](const ReceivedRequest& r) {
    // Full pages of long books, one short book each.
    return ScriptedAnswer{200, {}, store::test::searchAnswer(docs(store::test::isLibriVoxSearch(r) ? "lv" : "ia", 24, 24), 500)};
  };
  const size_t before = server.requests().size();
  controller->setLength(StoreLength::under1h);
  settled();
  EXPECT_EQ(server.requests().size() - before, 5u) << "one page and four top-ups";
  EXPECT_EQ(state().page, 5);
  EXPECT_TRUE(state().hasMore);
  EXPECT_EQ(state().items.size(), 1u) << "each page repeats the same short book: it is listed once";
  EXPECT_TRUE(state().totalApproximate);

  auto more = controller->loadMore();
  EXPECT_TRUE(state().loadingMore);
  auto again = controller->loadMore();
  EXPECT_TRUE(again.isReady()) << "a second load-more while one runs does nothing";
  settled();
  EXPECT_EQ(state().page, 10);

  controller->clearFilters();
  EXPECT_EQ(state().query.length(), StoreLength::any);
}

TEST_F(StoreBrowseTest, SourcesDownShowPartialOrOfflineAndAnEmptyAnswerIsNoResults) {
  script = [](const ReceivedRequest& r) {
    if (store::test::isLibriVoxSearch(r)) return ScriptedAnswer{503, {}, "busy"};
    return ScriptedAnswer{200, {}, store::test::searchAnswer(docs("ia", 2), 2)};
  };
  controller->setProvider(StoreProviderFilter::all);
  settled();
  EXPECT_TRUE(state().partial());
  EXPECT_FALSE(state().offline());
  ASSERT_EQ(state().failedProviders().size(), 1u);
  EXPECT_EQ(state().failedProviders()[0].key, "librivox");

  script = [](const ReceivedRequest&) { return ScriptedAnswer{503, {}, "busy"}; };
  controller->setSearch("nothing cached");
  controller->submitSearch();
  settled();
  EXPECT_TRUE(state().offline()) << "both down and no copy: offline, not an empty result";
  EXPECT_FALSE(state().noResults());
  EXPECT_FALSE(state().partial());

  script = [](const ReceivedRequest&) { return ScriptedAnswer{200, {}, store::test::searchAnswer(nlohmann::json::array(), 0)}; };
  controller->setSearch("no such book");
  controller->submitSearch();
  settled();
  EXPECT_TRUE(state().noResults());
  EXPECT_EQ(state().total, 0);
}

TEST_F(StoreBrowseTest, AFailedFirstLoadIsAnErrorUntilRetryAndLaterFailuresKeepTheList) {
  // Full pages of books no earlier answer held, so every page adds its own.
  int answered = 0;
  script = [&answered](const ReceivedRequest&) {
    ++answered;
    return ScriptedAnswer{200, {}, store::test::searchAnswer(docs(QString("a%1").arg(answered), 24), 500)};
  };
  // The catalogue fails from the first page on: nothing to show, an error.
  catalog->fail = true;
  controller = std::make_unique<StoreBrowseController>(catalog, StoreControllerConfig{}, clock);
  settled();
  EXPECT_EQ(state().load, StoreLoad::error);
  EXPECT_TRUE(state().error);
  EXPECT_TRUE(state().items.empty());
  // A new query that fails as well stays an error, its query applied.
  controller->setProvider(StoreProviderFilter::internetArchive);
  settled();
  EXPECT_EQ(state().load, StoreLoad::error);
  EXPECT_EQ(state().query.provider(), StoreProviderFilter::internetArchive);
  EXPECT_EQ(catalog->failures, 2);

  // Retry asks again for the unchanged query: the list is ready, the error gone.
  catalog->fail = false;
  store::test::await(controller->retry());
  settled();
  EXPECT_EQ(state().load, StoreLoad::ready);
  EXPECT_FALSE(state().error);
  ASSERT_EQ(state().items.size(), 24u);
  EXPECT_EQ(state().page, 1);
  EXPECT_TRUE(state().hasMore);
  const QString firstTitle = state().items.front().title;

  // A first page that fails over a ready list keeps the list under ready and says why.
  catalog->fail = true;
  controller->setSort(catalog::CatalogSort::recent);
  settled();
  EXPECT_EQ(state().load, StoreLoad::ready);
  EXPECT_TRUE(state().error);
  EXPECT_FALSE(state().loadMoreFailed);
  EXPECT_EQ(state().query.filters().sort, catalog::CatalogSort::recent);
  ASSERT_EQ(state().items.size(), 24u) << "the older results stay";
  EXPECT_EQ(state().items.front().title, firstTitle);

  // A next page that fails keeps the list and marks the load-more failure.
  store::test::await(controller->loadMore());
  EXPECT_TRUE(state().loadMoreFailed);
  EXPECT_FALSE(state().loadingMore);
  EXPECT_TRUE(state().error);
  EXPECT_EQ(state().items.size(), 24u);
  EXPECT_EQ(state().page, 1);
  EXPECT_EQ(state().load, StoreLoad::ready);

  // Asked again once the catalogue answers, the next page is appended and both marks go.
  catalog->fail = false;
  store::test::await(controller->loadMore());
  EXPECT_FALSE(state().loadMoreFailed);
  EXPECT_FALSE(state().error);
  EXPECT_EQ(state().items.size(), 48u);
  EXPECT_EQ(state().page, 2);

  // Retry after a failed next page starts again from the first page.
  catalog->fail = true;
  store::test::await(controller->loadMore());
  ASSERT_TRUE(state().loadMoreFailed);
  catalog->fail = false;
  store::test::await(controller->retry());
  EXPECT_FALSE(state().loadMoreFailed);
  EXPECT_FALSE(state().error);
  EXPECT_EQ(state().page, 1);
  EXPECT_EQ(state().items.size(), 24u);
}

TEST_F(StoreBrowseTest, ClearingFiltersKeepsSortSourceAndTextAndResetReturnsToTheDefault) {
  controller->setProvider(StoreProviderFilter::internetArchive);
  controller->setSort(catalog::CatalogSort::recent);
  controller->setGenre(catalog::LibraryGenre::mystery);
  controller->setLanguage(catalog::LibraryLanguage::german);
  controller->setSearch("tales");
  controller->submitSearch();
  controller->clearFilters();
  const store::StoreQuery& q = state().query;
  EXPECT_EQ(q.provider(), StoreProviderFilter::internetArchive);
  EXPECT_EQ(q.filters().sort, catalog::CatalogSort::recent);
  EXPECT_EQ(q.text(), "tales");
  EXPECT_FALSE(q.filters().genre.has_value());
  EXPECT_FALSE(q.filters().language.has_value());

  controller->resetQuery();
  EXPECT_EQ(state().query, store::StoreQuery());
  EXPECT_EQ(state().searchText, "");
  settled();
}

}  // namespace
}  // namespace vn::desktopstore
