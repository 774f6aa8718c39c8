// The Discover front page: the month's row and the genre rows it leaves out,
// a row's queries merged in turns with its totals and freshness, the short
// row's extra pages over the real catalogue on a loopback server, and the
// featured book through a real registry.
#include "desktop/data/store/store_front_page.h"

#include "desktop/data/store/store_catalog.h"
#include "desktop/data/store/store_environment.h"
#include "desktop/data/store/store_item_status.h"
#include "tests/desktop/data/store/store_catalog_fixture.h"
#include "tests/support/store/store_fixtures.h"
#include "tests/support/wait_until.h"

#include <QUrlQuery>

namespace vn::desktopstore {
namespace {

using catalog::LibraryGenre;
using store::StoreFreshness;
using store::StoreItem;
using store::test::ReceivedRequest;
using store::test::ScriptedAnswer;
using namespace std::chrono_literals;

// Covers the front page in three layers: the row specs that StoreCuration gives for a date, the
// merging of fetched results into one row's content, and the providers that put both to work in a
// registry. The first two are called directly with small hand-built items and fetches. The fixture
// tests set a server script, build a registry with make and then poll until a provider holds data,
// so the script has to be in place before the provider asks. Some of their state, such as the
// owned stream and the served row, is changed between steps, and each later step builds on the
// earlier ones.
QStringList idsOf(const std::vector<StoreRowSpec>& rows) {
  QStringList ids;
  for (const StoreRowSpec& r : rows) ids << r.id;
  return ids;
}

TEST(StoreCurationTest, EachMonthHasItsRowAndTheGenreRowsLeaveOutTheOnesItShows) {
  struct Case {
    int month;
    const char* key;
    const char* title;
    std::vector<LibraryGenre> genres;
    QStringList genreRows;
  };
  // The seven genres that have a row of their own, in page order. Removing one keeps the order of
  // the rest, so the lists made from it can be compared whole.
  const QString all = "mystery classics scienceFiction children history philosophy poetry";
  const auto without = [&](const QString& genre) {
    QStringList rows = all.split(' ');
    rows.removeAll(genre);
    return rows;
  };
  // A month's genre takes a row away only where that genre has one. February shows romance and
  // poetry, but romance is not among the seven, so only the poetry row goes. March shows short
  // stories, which has no row either, and keeps all seven.
  const Case cases[] = {
      {1, "january", "For January evenings", {LibraryGenre::philosophy}, without("philosophy")},
      {2, "february", "For February evenings", {LibraryGenre::romance, LibraryGenre::poetry}, without("poetry")},
      {3, "march", "For March evenings", {LibraryGenre::shortStories}, all.split(' ')},
      {4, "april", "For April evenings", {LibraryGenre::poetry}, without("poetry")},
      {5, "may", "For May evenings", {LibraryGenre::adventure}, all.split(' ')},
      {6, "june", "For June evenings", {LibraryGenre::humor}, all.split(' ')},
      {7, "july", "For July evenings", {LibraryGenre::adventure, LibraryGenre::fantasy}, all.split(' ')},
      {8, "august", "For August evenings", {LibraryGenre::scienceFiction}, without("scienceFiction")},
      {9, "september", "For September evenings", {LibraryGenre::classics}, without("classics")},
      {10, "october", "For October evenings", {LibraryGenre::horror, LibraryGenre::mystery}, without("mystery")},
      {11, "november", "For November evenings", {LibraryGenre::history}, without("history")},
      {12, "december", "For December evenings", {LibraryGenre::children, LibraryGenre::fantasy}, without("children")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // Day 28 exists in every month, so the date is valid for February as well.
    const QDate day(2026, c.month, 28);
    const StoreRowSpec seasonal = StoreCuration::seasonal(day);
    EXPECT_EQ(seasonal.id, QString("seasonal-") + c.key);
    EXPECT_EQ(seasonal.title, c.title);
    // The loop below indexes the row's queries by the position of the expected genres, so a
    // differing count has to end the test before it reads past the end.
    ASSERT_EQ(seasonal.queries.size(), c.genres.size());
    for (size_t i = 0; i < c.genres.size(); ++i) {
      EXPECT_EQ(seasonal.queries[i].filters().genre, c.genres[i]);
      EXPECT_EQ(seasonal.queries[i].provider(), store::StoreProviderFilter::librivox);
      EXPECT_EQ(seasonal.queries[i].filters().sort, catalog::CatalogSort::popular);
    }
    const std::vector<StoreRowSpec> front = StoreCuration::frontPage(day);
    // The whole order is pinned: the month's row, three fixed rows, the genre rows, then the two
    // closing rows. January gives 1 + 3 + 6 + 2 = 12 ids and March, which loses no genre, 13.
    QStringList expected{seasonal.id, "popular", "new", "short"};
    for (const QString& g : c.genreRows) expected << "genre-" + g;
    expected << "languages" << "internet-archive";
    EXPECT_EQ(idsOf(front), expected);
    for (const StoreRowSpec& row : front) {
      EXPECT_EQ(row.limit, 12) << row.id.toStdString();
      // A length limit belongs to the short row alone. On another row it would drop books whose
      // length is unknown.
      EXPECT_EQ(row.maxDuration.has_value(), row.id == "short") << row.id.toStdString();
    }
  }
  const std::vector<StoreRowSpec> march = StoreCuration::frontPage(QDate(2026, 3, 1));
  // Counted from the end, so the place does not depend on how many genre rows the month leaves in.
  const StoreRowSpec& languages = march[march.size() - 2];
  ASSERT_EQ(languages.queries.size(), 3u);
  EXPECT_EQ(languages.queries[0].filters().language, catalog::LibraryLanguage::german);
  EXPECT_EQ(languages.queries[1].filters().language, catalog::LibraryLanguage::french);
  EXPECT_EQ(languages.queries[2].filters().language, catalog::LibraryLanguage::spanish);
  EXPECT_EQ(march.back().note, "Community uploads. Reader names and chapter titles are sometimes missing.");
  EXPECT_EQ(march.back().queries[0].provider(), store::StoreProviderFilter::internetArchive);
}

// The id doubles as the title, and an item without a duration stands for a book of unknown length.
// With the fixed provider, item("one") is the book that the owned map lists as "librivox/one".
StoreItem item(const QString& id, std::optional<std::chrono::seconds> duration = std::nullopt) {
  StoreItem i;
  i.ref = {"librivox", id};
  i.title = id;
  i.duration = duration;
  return i;
}

// Builds what one query brought, with the same items in the fetch and in its last page. Without a
// total the page's totals stay empty, which is different from a total of zero. The unavailable
// flag changes only the provider's report; the page keeps the freshness passed in, so a case for a
// source that is down has to pass both.
StoreRowFetch fetch(const QStringList& ids, std::optional<qint64> total, StoreFreshness freshness,
                    bool unavailable = false, bool approximate = false) {
  StoreRowFetch f;
  for (const QString& id : ids) f.items.push_back(item(id));
  f.last.items = f.items;
  if (total) f.last.totals = {{"librivox", *total}};
  f.last.totalApproximate = approximate;
  f.last.freshness = freshness;
  store::StoreProviderReport report;
  report.key = "librivox";
  report.freshness = unavailable ? StoreFreshness::unavailable : freshness;
  f.last.providers = {{"librivox", report}};
  return f;
}

// Keeps the row's order, so comparing the result checks the sequence as well as the choice of
// books.
QStringList itemIds(const StoreRowContent& c) {
  QStringList ids;
  for (const StoreItem& i : c.items) ids << i.ref.sourceId;
  return ids;
}

TEST(StoreRowMergeTest, QueriesGiveTheirBooksInTurnsWithoutRepeatsUpToTheLimit) {
  // Index 1 is the popular row. It has no length limit, so the items made by fetch, which have no
  // duration, are not filtered out.
  StoreRowSpec spec = StoreCuration::frontPage(QDate(2026, 3, 1))[1];
  // Lowered from 12 so that a list of eight books is enough to run over it.
  spec.limit = 7;
  struct Case {
    const char* name;
    std::vector<StoreRowFetch> fetched;
    QStringList items;
    std::optional<qint64> total;
    bool approximate;
    StoreFreshness freshness;
    bool unavailable;
  };
  // In the first case the turns give de1, fr1, es1, then de2 and es2, as the second query's de2 is
  // a repeat, then de3 and es3, which makes seven. The total is 40 + 2 = 42, the query without a
  // total adding nothing, and one live answer makes the row live beside a stale and a cached one.
  // A row is unavailable only when no source answered: with one of two down, the other's book,
  // total and freshness stand.
  const Case cases[] = {
      {"turns, a repeat skipped, a short query drops out",
       {fetch({"de1", "de2", "de3", "de4"}, 40, StoreFreshness::stale), fetch({"fr1", "de2"}, 2, StoreFreshness::live),
        fetch({"es1", "es2", "es3"}, std::nullopt, StoreFreshness::cached)},
       {"de1", "fr1", "es1", "de2", "es2", "de3", "es3"}, 42, false, StoreFreshness::live, false},
      {"the limit ends the turn", {fetch({"a", "b", "c", "d", "e", "f", "g", "h"}, 8, StoreFreshness::cached, false, true)},
       {"a", "b", "c", "d", "e", "f", "g"}, 8, true, StoreFreshness::cached, false},
      {"one source down", {fetch({}, std::nullopt, StoreFreshness::unavailable, true), fetch({"x"}, 1, StoreFreshness::live)},
       {"x"}, 1, false, StoreFreshness::live, false},
      {"every source down",
       {fetch({}, std::nullopt, StoreFreshness::unavailable, true), fetch({}, std::nullopt, StoreFreshness::unavailable, true)},
       {}, std::nullopt, false, StoreFreshness::unavailable, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const StoreRowContent content = mergeRow(spec, c.fetched);
    EXPECT_EQ(itemIds(content), c.items);
    EXPECT_EQ(content.total, c.total);
    EXPECT_EQ(content.totalApproximate, c.approximate);
    EXPECT_EQ(content.freshness, c.freshness);
    EXPECT_EQ(content.unavailable, c.unavailable);
  }
}

TEST(StoreRowMergeTest, TheShortRowKeepsOnlyKnownLengthsUnderThreeHoursAndItsTotalIsApproximate) {
  // The short row is fourth, after the month's, popular and new rows. The assertion on its id
  // guards the index against a change in the page's order.
  const StoreRowSpec spec = StoreCuration::frontPage(QDate(2026, 3, 1))[3];
  ASSERT_EQ(spec.id, "short");
  StoreRowFetch f = fetch({}, 30, StoreFreshness::live);
  // Replaces the fetch's own items, while the total of 30 stays with its page. The bound is
  // strict: exactly three hours is out and one second less is in. A book without a length is left
  // out rather than guessed to be short.
  f.items = {item("unknown"), item("long", 3h), item("just-under", 3h - 1s), item("brief", 20min)};
  const StoreRowContent content = mergeRow(spec, {f});
  EXPECT_EQ(itemIds(content), (QStringList{"just-under", "brief"}));
  // The fetch itself says its total is exact, so the approximate mark can come only from the row's
  // length filter.
  EXPECT_TRUE(content.totalApproximate) << "a short row's total never matches what it shows";
}

// Runs the row providers over the base fixture's catalogue and a library that the test controls. A
// test sets the script, calls make and reads through the registry.
class StoreFrontRowsTest : public test::StoreCatalogFixture {
 protected:
  // Shared by the tests and the notifier that make installs. It starts without a value, which is
  // how the library map looks before it has loaded; a test delivers a map with add.
  std::shared_ptr<services::ValueStream<StoreOwnedBooks>> owned = std::make_shared<services::ValueStream<StoreOwnedBooks>>();
  std::unique_ptr<services::Registry> registry;
  QObject watcher;

  // Replaces the current registry with one that has the catalogue, the owned map and the caller's
  // own overrides. Providers watched through the old registry have to be watched again.
  void make(std::vector<services::Override> extra = {}) {
    std::vector<services::Override> o{
        storeCatalogProvider.overrideWithValue(catalog),
        storeOwnedBooksProvider.overrideWith(
            [this](services::Ref&) { return std::make_shared<services::StreamNotifier<StoreOwnedBooks>>(owned); }),
    };
    o.insert(o.end(), extra.begin(), extra.end());
    registry = std::make_unique<services::Registry>(std::move(o));
  }
  // Watches first, then polls for up to ten seconds until the state is data. The callback is empty
  // because the poll reads the state itself. The plain auto return type makes the result a copy,
  // so a caller may drop the registry and go on using it.
  template <class P>
  auto awaitData(const P& provider) {
    registry->watch(provider, &watcher, [](const auto&) {});
    EXPECT_TRUE(vn::test::waitUntil([&] { return registry->read(provider).kind == std::decay_t<decltype(registry->read(provider))>::Kind::data; }, 10s));
    return *registry->read(provider).value;
  }
  // The request target is a path with a query, which QUrl takes apart. A target without a page
  // number gives 0, and the script answers that like any page before the last.
  static int pageOf(const ReceivedRequest& r) {
    return QUrlQuery(QUrl(QString::fromLatin1(r.target)).query()).queryItemValue("page").toInt();
  }
};

TEST_F(StoreFrontRowsTest, TheShortRowFetchesUpToThreeMorePagesUntilItHasTwelveShortBooks) {
  struct Case {
    const char* name;
    int shortPerPage;
    int pagesAvailable;
    int pagesFetched;
    int shown;
  };
  // Twelve short books are wanted. At three a page the first page and three more give exactly 12.
  // At five a page the third page brings 15, which the row's limit cuts to 12. In the last case
  // the source ends after two pages with 4.
  for (const Case& c : {Case{"three a page: four pages and no more", 3, 9, 4, 12},
                        Case{"five a page: three pages are enough", 5, 9, 3, 12},
                        Case{"the source runs out", 2, 2, 2, 4}}) {
    SCOPED_TRACE(c.name);
    int fetched = 0;
    // The script refers to this round's counter and case, so each round installs its own before
    // the row is asked for. The counter takes in every request, which means the expected figure
    // also rules out any request beyond the pages.
    script = [&](const ReceivedRequest& r) {
      const int page = pageOf(r);
      ++fetched;
      // A full page of 24 says more may follow; the last one is shorter.
      auto docs = nlohmann::json::array();
      for (int i = 0; i < (page < c.pagesAvailable ? 24 : 10); ++i) {
        // The first few books of a page last one hour and the rest five, so only those few pass
        // the filter. Page and position are both in the id; otherwise the merge would drop books
        // of later pages as repeats.
        docs.push_back(store::test::archiveDoc(QString("p%1_%2").arg(page).arg(i), "Tales",
                                               i < c.shortPerPage ? QString("1:00:00") : QString("5:00:00")));
      }
      return ScriptedAnswer{200, {}, store::test::searchAnswer(docs, qint64(24 * c.pagesAvailable))};
    };
    make();
    const StoreRowSpec spec = StoreCuration::frontPage(QDate(2026, 3, 1))[3];
    const StoreRowContent row = awaitData(storeRowProvider(spec));
    EXPECT_EQ(fetched, c.pagesFetched);
    EXPECT_EQ(int(row.items.size()), c.shown);
    for (const StoreItem& i : row.items) EXPECT_TRUE(isShortListen(i)) << i.ref.sourceId.toStdString();
    registry.reset();
    // Each case reads the source afresh.
    forgetCachedPages();
  }
}

TEST_F(StoreFrontRowsTest, TheFeaturedBookIsTheFirstOfTheMonthsRowNotInTheLibraryOrElseTheFirst) {
  // The page is given as a value for March, so the result does not depend on the day the test
  // runs.
  const StoreFrontPage front{StoreCuration::frontPage(QDate(2026, 3, 1)), StoreCuration::seasonal(QDate(2026, 3, 1))};
  StoreRowContent seasonal;
  seasonal.items = {item("one"), item("two"), item("three")};
  std::optional<StoreRowContent> served = seasonal;
  // Every request is refused, so the lookup of the featured book's detail brings nothing. The book
  // has to be featured without it.
  script = [](const ReceivedRequest&) { return ScriptedAnswer{404, {}, "no"}; };
  make({storeFrontPageProvider.overrideWithValue(front),
        storeRowProvider.overrideWith([&served](services::Ref&, const StoreRowSpec&) {
          return std::make_shared<services::FutureNotifier<StoreRowContent>>(
              services::AsyncValue<StoreRowContent>::data(served.value_or(StoreRowContent{})));
        })});
  struct Case {
    const char* name;
    StoreOwnedBooks owned;
    const char* featured;
  };
  // The cases share one registry and one stream, so their order matters: once a map has been
  // added, the state before the first map cannot come back.
  for (const Case& c : {Case{"before the map arrives", {}, "one"}, Case{"the first is owned", {{"librivox/one", "b1"}}, "two"},
                        Case{"all owned", {{"librivox/one", "b1"}, {"librivox/two", "b2"}, {"librivox/three", "b3"}}, "one"}}) {
    SCOPED_TRACE(c.name);
    // Nothing is added in the first case. Adding its empty map would tell the provider that the
    // library is known and holds no books, which is another situation.
    if (std::string(c.name) != "before the map arrives") owned->add(c.owned);
    // Waits for the expected book, not just for data, because the answer of the previous case is
    // still there as data right after a new map is added.
    ASSERT_TRUE(vn::test::waitUntil([&] {
      const auto f = registry->read(storeFeaturedProvider);
      return f.kind == services::AsyncValue<std::optional<StoreFeatured>>::Kind::data && *f.value &&
             (*f.value)->item.ref.sourceId == c.featured;
    }, 10s));
    const std::optional<StoreFeatured> featured = *registry->read(storeFeaturedProvider).value;
    EXPECT_EQ(featured->spec.id, "seasonal-march");
    EXPECT_FALSE(featured->detail.has_value()) << "a lookup that brings nothing";
  }
  // An empty month's row features nothing.
  served = StoreRowContent{};
  // The row's notifier still holds the three books it was built with. Only a rebuild reads the
  // emptied variable, and the featured book then has to settle on data with no value, not on an
  // error.
  registry->invalidate(storeRowProvider(front.seasonal));
  EXPECT_TRUE(vn::test::waitUntil([&] {
    const auto f = registry->read(storeFeaturedProvider);
    return f.kind == services::AsyncValue<std::optional<StoreFeatured>>::Kind::data && !*f.value;
  }));
}

}  // namespace
}  // namespace vn::desktopstore
