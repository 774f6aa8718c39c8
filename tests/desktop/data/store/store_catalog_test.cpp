// The catalogue facade over the store repository: real Archive sources on a
// loopback server (one of them with the filter switched off, so refused books
// reach the facade) and the demo sources; pages, hidden counts, the length
// filter, totals of overlapping queries, reports and detail statuses.
#include "desktop/data/store/store_catalog.h"

#include "shared/core/store/mock_catalog_source.h"
#include "tests/support/store/store_fixtures.h"
#include "tests/support/wait_until.h"

namespace vn::desktopstore {
namespace {

using store::StoreFreshness;
using store::StoreLength;
using store::StoreProviderFilter;
using store::StoreQuery;
using store::test::await;
using store::test::ReceivedRequest;
using store::test::ScriptedAnswer;

// Each test gets a fresh facade and cache, while the two sources share one archive access, so the
// single `script` answers both. Tests tell the callers apart with isLibriVoxSearch.
class StoreCatalogTest : public store::test::ArchiveFixture {
 protected:
  std::shared_ptr<catalog::ArchiveAccess> archive = access();
  // The order of this list matters: the tests read providers[0] as LibriVox and providers[1] as
  // Internet Archive when both sources are asked.
  StoreCatalog catalog{std::make_shared<store::StoreRepository>(
      database,
      std::vector<std::shared_ptr<catalog::OpenLibraryProvider>>{
          std::make_shared<catalog::LibriVoxProvider>(archive),
          // Unfiltered, so the facade's own check is what hides refused books.
          std::make_shared<catalog::InternetArchiveProvider>(archive, catalog::ContentSafety{true})},
      std::make_shared<catalog::ProviderHealthTracker>(), clock)};

  // Leaves the filters at their defaults, so a test varies only source, text and length.
  static StoreQuery query(StoreProviderFilter provider, QString text = {}, StoreLength length = StoreLength::any) {
    return StoreQuery(std::move(text), provider, {}, length);
  }
  // Blocks until the page is there, so two calls never overlap; the test for overlapping queries
  // calls catalog.page directly instead.
  StoreResultPage page(StoreQuery q) { return await(catalog.page(std::move(q))); }
};

TEST_F(StoreCatalogTest, ARefusedSearchIsAnEmptyLivePageWithoutRequests) {
  // The padding around the text must not get it past the check. Since no source is asked, the page
  // has no reports and no total, which differs from a total of 0, and unavailable() stays false
  // because nothing failed.
  const StoreResultPage empty = page(query(StoreProviderFilter::all, "  erotic tales "));
  EXPECT_TRUE(empty.items.empty());
  EXPECT_TRUE(empty.providers.empty());
  EXPECT_EQ(empty.freshness, StoreFreshness::live);
  EXPECT_FALSE(empty.unavailable());
  EXPECT_FALSE(empty.total().has_value());
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(StoreCatalogTest, HiddenBooksLengthFilterAndTotals) {
  script = [](const ReceivedRequest& r) {
    nlohmann::json docs = nlohmann::json::array();
    const bool librivox = store::test::isLibriVoxSearch(r);
    // Odd numbers get a length and even ones none: of 0 to 26 that is 13 books with two hours and
    // 14 without, for each source.
    for (int i = 0; i < 27; ++i) {
      docs.push_back(store::test::archiveDoc(QString("%1_%2").arg(librivox ? "l" : "a").arg(i), "Tales",
                                             i % 2 ? std::optional<QString>("2:00:00") : std::nullopt));
    }
    // Only the Internet Archive answer carries refused titles, so a hidden count of 3 can come
    // from that source alone: 30 books arrive and 27 are left.
    if (!librivox) {
      for (int i = 0; i < 3; ++i) docs.push_back(store::test::archiveDoc(QString("x_%1").arg(i), "Erotic Tales"));
    }
    return ScriptedAnswer{200, {}, store::test::searchAnswer(docs, librivox ? 120 : 45)};
  };
  // Without a length filter the total is the source's own 45. The three hidden books are not
  // subtracted from it, and it still counts as exact.
  const StoreResultPage archiveOnly = page(query(StoreProviderFilter::internetArchive));
  EXPECT_EQ(archiveOnly.items.size(), 27u);
  EXPECT_EQ(archiveOnly.hidden, 3);
  EXPECT_EQ(archiveOnly.total(), 45);
  EXPECT_FALSE(archiveOnly.totalApproximate);
  ASSERT_EQ(archiveOnly.providers.size(), 1u);
  EXPECT_EQ(archiveOnly.providers[0].second.freshness, StoreFreshness::live);

  // The totals add up to 120 + 45 = 165, but the sources counted books of every length, so the sum
  // is marked approximate. The 28 books dropped for having no length do not count as hidden; that
  // stays at 3.
  const StoreResultPage both = page(query(StoreProviderFilter::all, "", StoreLength::h1to5));
  EXPECT_EQ(both.total(), 165);
  EXPECT_TRUE(both.totalApproximate);
  EXPECT_EQ(both.hidden, 3);
  EXPECT_EQ(both.items.size(), 26u) << "13 books of each source have a length inside the band";
  for (const auto& item : both.items) EXPECT_TRUE(item.duration.has_value());
  ASSERT_EQ(both.providers.size(), 2u);
  EXPECT_EQ(both.providers[0].first, "librivox");
  EXPECT_EQ(both.providers[1].first, "internet_archive");
}

TEST_F(StoreCatalogTest, OverlappingQueriesKeepTheirOwnTotals) {
  // Small delayed pieces keep both answers under way at the same time, so a total held in one
  // shared place would be overwritten by the other query.
  script = [](const ReceivedRequest& r) {
    ScriptedAnswer a{200, {}, store::test::searchAnswer(nlohmann::json::array(), r.target.contains("first") ? 11 : 22)};
    a.pieceBytes = 8;
    a.pieceDelayMs = 5;
    return a;
  };
  std::optional<StoreResultPage> first, second;
  // The lambda captures nothing and takes what it needs as parameters, which the coroutine frame
  // keeps. The catalogue and `out` are references, so they must outlive the task.
  auto run = [](StoreCatalog& c, StoreQuery q, std::optional<StoreResultPage>& out) -> QCoro::Task<void> {
    auto asking = c.page(std::move(q));
    out = co_await std::move(asking);
  };
  // Both tasks start here, before waitUntil runs the event loop, so the second query begins while
  // the first still waits for its answer.
  auto a = run(catalog, query(StoreProviderFilter::librivox, "first"), first);
  auto b = run(catalog, query(StoreProviderFilter::librivox, "second"), second);
  ASSERT_TRUE(vn::test::waitUntil([&] { return first && second; }));
  EXPECT_EQ(first->totals, (std::map<QString, qint64>{{"librivox", 11}}));
  EXPECT_EQ(second->totals, (std::map<QString, qint64>{{"librivox", 22}}));
}

TEST_F(StoreCatalogTest, SourceFailuresBecomeReports) {
  script = [](const ReceivedRequest& r) {
    if (store::test::isLibriVoxSearch(r)) return ScriptedAnswer{404, {}, "no"};
    return ScriptedAnswer{503, {}, "busy"};
  };
  // A failing source does not make page() throw. The 404 arrives as a report of kind notOutage
  // with an empty page, and the page counts as unavailable because its only source gave nothing.
  const StoreResultPage one = page(query(StoreProviderFilter::librivox));
  EXPECT_TRUE(one.items.empty());
  EXPECT_EQ(one.freshness, StoreFreshness::unavailable);
  ASSERT_EQ(one.providers.size(), 1u);
  EXPECT_EQ(one.providers[0].second.failure, catalog::ProviderFailureKind::notOutage);
  EXPECT_TRUE(one.unavailable());

  const StoreResultPage both = page(query(StoreProviderFilter::all, "tales"));
  EXPECT_EQ(both.freshness, StoreFreshness::unavailable);
  EXPECT_TRUE(both.unavailable());
  EXPECT_EQ(both.providers[1].second.failure, catalog::ProviderFailureKind::outage);

  // Only one report is changed, while the copied page keeps its own freshness of unavailable. So
  // unavailable() goes by the sources' reports: one stale copy is enough to make it false.
  StoreResultPage mixed = both;
  mixed.providers[0].second.freshness = StoreFreshness::stale;
  EXPECT_FALSE(mixed.unavailable());
}

TEST_F(StoreCatalogTest, DetailStatuses) {
  struct Case {
    int status;
    QByteArray body;
    StoreDetailStatus expected;
  };
  const std::vector<Case> cases{
      {404, "no", StoreDetailStatus::notFound},
      {410, "gone", StoreDetailStatus::notFound},
      {503, "busy", StoreDetailStatus::offline},
      {403, "no", StoreDetailStatus::failed},
      {200, "not json", StoreDetailStatus::failed},
      {200, R"({"metadata":{"title":"Tales","subject":"Erotica"}})", StoreDetailStatus::blocked},
      {200, R"({"metadata":{"title":"Tales","creator":"Ann"},"files":[{"name":"a.mp3","format":"VBR MP3"}]})",
       StoreDetailStatus::ready},
  };
  // The identifier is built from the status, so the three 200 cases all ask for book-200. The
  // ready one, which comes last, passes only if the failed and blocked results before it did not
  // stick.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.toStdString());
    script = [&c](const ReceivedRequest&) { return ScriptedAnswer{c.status, {}, c.body}; };
    const StoreDetailResult result = await(catalog.detail({"librivox", QString("book-%1").arg(c.status)}));
    EXPECT_EQ(result.status, c.expected) << valueName(result.status).toStdString();
    // Offline and blocked results carry no error, as their status says it all; a detail is present
    // for ready alone.
    const bool keepsError = c.expected == StoreDetailStatus::notFound || c.expected == StoreDetailStatus::failed;
    EXPECT_EQ(static_cast<bool>(result.error), keepsError);
    EXPECT_EQ(result.detail.has_value(), c.expected == StoreDetailStatus::ready);
  }
  // The identifier's own digits never make a failure "not found".
  script = [](const ReceivedRequest&) { return ScriptedAnswer{403, {}, "no"}; };
  // The error text contains both 403 and 404, so a search of the text for "404" would give the
  // wrong status here.
  const StoreDetailResult refused = await(catalog.detail({"librivox", "tales-404"}));
  EXPECT_EQ(refused.status, StoreDetailStatus::failed);
  EXPECT_EQ(refused.errorText(), "IA metadata 403 for tales-404");
  // The script still answers 403, yet the result is blocked and not failed: the identifier decides
  // this, ahead of the source's answer.
  EXPECT_EQ(await(catalog.detail({"librivox", "kama_sutra_1008_librivox"})).status, StoreDetailStatus::blocked);
}

TEST(DemoStoreCatalogTest, BothDemoSourcesMergeIntoPages) {
  // Declared first so that it is destroyed last, after the catalogue and the database that lives
  // in it.
  store::test::ScratchDir dir;
  auto database = store::test::fileDatabase(dir);
  StoreCatalog demo(std::make_shared<store::StoreRepository>(
      database,
      std::vector<std::shared_ptr<catalog::OpenLibraryProvider>>{
          std::make_shared<store::MockOpenLibraryProvider>(
              "librivox", store::mockcatalogs::build("librivox", store::mockcatalogs::mockSeeds("lv-"))),
          std::make_shared<store::MockOpenLibraryProvider>(
              "internet_archive",
              store::mockcatalogs::build("internet_archive", store::mockcatalogs::mockSeeds("ia-")))},
      std::make_shared<catalog::ProviderHealthTracker>(), clock::systemClock()));
  // The sources take turns in the merged page, LibriVox first, so items 0 and 1 come from
  // different ones. The page holds 48 of 74 + 72 = 146 books.
  const StoreResultPage both = await(demo.page(StoreQuery("", StoreProviderFilter::all, {}, StoreLength::any)));
  EXPECT_EQ(both.items.size(), 48u);
  EXPECT_EQ(both.items[0].ref.providerId, "librivox");
  EXPECT_EQ(both.items[1].ref.providerId, "internet_archive");
  EXPECT_EQ(both.total(), 74 + 72);
  const StoreDetailResult detail = await(demo.detail({"librivox", "lv-gen-3"}));
  ASSERT_EQ(detail.status, StoreDetailStatus::ready);
  EXPECT_TRUE(detail.detail->downloadable());
  EXPECT_EQ(detail.detail->facts().front().label, "Read by");
}

}  // namespace
}  // namespace vn::desktopstore
