// The store repository over the real Archive sources on a loopback server, a
// real SQLite file and a hand-driven clock: the source is always asked first,
// copies stand in only during an outage and only while young enough, broken
// or refused copies go, and two sources merge into one page.
#include "shared/core/store/store_repository.h"

#include "shared/core/catalog/catalog_errors.h"
#include "shared/core/store/mock_catalog_source.h"
#include "tests/support/store/store_fixtures.h"
#include "tests/support/wait_until.h"

namespace vn::store {
namespace {

using namespace std::chrono_literals;
using catalog::CatalogFilters;
using catalog::ProviderFailureKind;
using catalog::StoreCatalogBook;
using test::await;
using test::ReceivedRequest;
using test::ScriptedAnswer;

// In milliseconds, like the clock's nowMs() and the stored fetched_at.
constexpr qint64 kMinute = 60'000;
constexpr qint64 kHour = 60 * kMinute;
constexpr qint64 kDay = 24 * kHour;

// Runs the repository over two real sources that share one access object and one loopback server.
// A test sets the server's reply, moves the clock, and then looks at the result, the stored rows
// and the recorded health.
class StoreRepositoryTest : public test::ArchiveFixture {
 protected:
  // This and `health` must be declared before `repository`, whose initialiser uses both.
  std::shared_ptr<catalog::ArchiveAccess> archive = access();
  std::shared_ptr<catalog::ProviderHealthTracker> health = std::make_shared<catalog::ProviderHealthTracker>();
  StoreRepository repository{database,
                             {std::make_shared<catalog::LibriVoxProvider>(archive),
                              std::make_shared<catalog::InternetArchiveProvider>(archive)},
                             health, clock};

  // Both sources get this reply, as they ask the same server.
  void answer(int status, QByteArray body = {}) {
    script = [status, body](const ReceivedRequest&) { return ScriptedAnswer{status, {}, body}; };
  }
  // Serves books b_0 to b_(count-1). With 24 the page is full and reports that more follow.
  void serveDocs(int count) {
    nlohmann::json docs = nlohmann::json::array();
    for (int i = 0; i < count; ++i) docs.push_back(test::archiveDoc(QString("b_%1").arg(i), QString("Book %1").arg(i)));
    answer(200, test::searchAnswer(docs));
  }
  StorePageResult browse(const QString& id = "librivox") { return await(repository.browse(id, {}, 1)); }
  StorePageResult search(const QString& text) { return await(repository.search("librivox", {}, 1, text)); }
};

TEST_F(StoreRepositoryTest, LiveAnswersAreCopiedAndTheSourceIsAlwaysAskedFirst) {
  serveDocs(24);
  StorePageResult live = browse();
  EXPECT_EQ(live.source, StoreResultSource::live);
  EXPECT_EQ(live.fetchedAt, clock->nowMs());
  ASSERT_TRUE(live.value);
  EXPECT_EQ(live.value->items.size(), 24u);
  auto stored = rows();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].providerId, "librivox");
  EXPECT_EQ(stored[0].kind, "browse");
  // The key starts with a version tag that differs by source: v4 here, v5 for the Internet Archive
  // below. The page number is a column of its own.
  EXPECT_EQ(stored[0].cacheKey, "v4|sort:popular");
  EXPECT_EQ(stored[0].page, 1);
  EXPECT_FALSE(stored[0].etag.has_value());
  EXPECT_TRUE(stored[0].payloadJson.startsWith(R"({"items":[{"sourceId":"b_0")"));
  EXPECT_TRUE(stored[0].payloadJson.endsWith(R"(],"hasMore":true})"));

  // One minute later the copy is still young, yet the three new books must appear: a copy never
  // saves a request while the source answers.
  serveDocs(3);
  clock->advance(1min);
  live = browse();
  EXPECT_EQ(live.source, StoreResultSource::live);
  EXPECT_EQ(live.value->items.size(), 3u);
  EXPECT_EQ(server.requests().size(), 2u);

  // The double space stays in the key, so the text is stored as it was typed.
  search("Moby  Dick");
  CatalogFilters filters;
  filters.sort = catalog::CatalogSort::recent;
  filters.genre = catalog::LibraryGenre::poetry;
  filters.language = catalog::LibraryLanguage::english;
  await(repository.browse("internet_archive", filters, 2));
  QStringList keys;
  for (const auto& row : rows()) keys << row.providerId + "|" + row.kind + "|" + row.cacheKey + "|" + QString::number(row.page);
  keys.sort();
  // Three rows after four calls, because the second browse replaced the row of the first.
  EXPECT_EQ(keys, (QStringList{"internet_archive|browse|v5|sort:recent|lang:eng|genre:poetry|2",
                               "librivox|browse|v4|sort:popular|1", "librivox|search|v4|q:Moby  Dick|sort:popular|1"}));
  EXPECT_EQ(health->statusOf("librivox"), catalog::ProviderHealth::healthy);
}

TEST_F(StoreRepositoryTest, AnOutageServesACopyByItsAge) {
  // The source each call should report once the server is down, for a copy of the given age.
  struct Case {
    qint64 ageMs;
    std::optional<StoreResultSource> browse;
    std::optional<StoreResultSource> search;
  };
  // A browse copy counts as fresh for less than 24 hours, a search copy for about one: 59 minutes
  // is fresh, 61 is stale. Both are served as stale after that, until they reach seven days, when
  // nothing is served. The -1 is only a mark for the copy from the future.
  const std::vector<Case> cases{
      {23 * kHour + 59 * kMinute, StoreResultSource::cachedFresh, StoreResultSource::cachedStale},
      {kDay, StoreResultSource::cachedStale, StoreResultSource::cachedStale},
      {59 * kMinute, StoreResultSource::cachedFresh, StoreResultSource::cachedFresh},
      {61 * kMinute, StoreResultSource::cachedFresh, StoreResultSource::cachedStale},
      {7 * kDay, StoreResultSource::unavailableNoCache, StoreResultSource::unavailableNoCache},
      {-1, StoreResultSource::unavailableNoCache, StoreResultSource::unavailableNoCache},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ageMs);
    // Each case begins with live answers, which write both copies at the current time.
    serveDocs(2);
    const qint64 stored = clock->nowMs();
    browse();
    search("tales");
    // A negative age: the copy claims a time after now.
    if (c.ageMs < 0) {
      // Puts the copies one minute ahead of the clock, which itself does not move in this case.
      await(database->customStatement(
          QStringLiteral("UPDATE store_cache_entries SET fetched_at = %1").arg(stored + kMinute)));
    } else {
      clock->advance(std::chrono::milliseconds(c.ageMs));
    }
    // A 503 counts as an outage, the condition for a copy to stand in.
    answer(503, "busy");
    const StorePageResult fromBrowse = browse();
    const StorePageResult fromSearch = search("tales");
    EXPECT_EQ(fromBrowse.source, c.browse);
    EXPECT_EQ(fromSearch.source, c.search);
    EXPECT_EQ(fromBrowse.failure, ProviderFailureKind::outage);
    if (fromBrowse.source != StoreResultSource::unavailableNoCache) {
      // The time reported is when the copy was fetched, so a reader can be told how old the list
      // is.
      EXPECT_EQ(fromBrowse.fetchedAt, stored);
      ASSERT_TRUE(fromBrowse.value);
      EXPECT_EQ(fromBrowse.value->items.size(), 2u);
    } else {
      EXPECT_FALSE(fromBrowse.value);
    }
    // Goes beyond the seven days, so no copy from this case could still be served in the next.
    clock->advance(std::chrono::milliseconds(8 * kDay));
  }
  // The last case ends with two failed calls in a row after two good ones, and that is enough to
  // mark the source unavailable.
  EXPECT_EQ(health->statusOf("librivox"), catalog::ProviderHealth::unavailable);
}

TEST_F(StoreRepositoryTest, NonOutagesAreRaisedAndBrokenCopiesDeleted) {
  serveDocs(2);
  browse();
  // The copy from the call before is young enough to serve, but a 404 is an answer and not an
  // outage, so the error is raised.
  answer(404, "gone");
  try {
    browse();
    ADD_FAILURE() << "no error";
  } catch (const catalog::CatalogStatusError& e) {
    EXPECT_STREQ(e.what(), "LibriVox search 404");
  }
  // The source did reply, so its health does not suffer from the 404.
  EXPECT_EQ(health->statusOf("librivox"), catalog::ProviderHealth::healthy);
  EXPECT_THROW(await(repository.browse("other", {}, 1)), std::runtime_error);
  try {
    await(repository.detail("other", "x"));
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Unknown provider: other");
  }

  // Valid JSON of the wrong shape: the items are a number where a list is expected. Such a copy
  // counts as missing and its row is deleted on the way.
  await(database->customStatement(QStringLiteral("UPDATE store_cache_entries SET payload_json = '{\"items\":3}'")));
  answer(503, "busy");
  EXPECT_EQ(browse().source, StoreResultSource::unavailableNoCache);
  EXPECT_TRUE(rows().empty());

  // The server is still answering 503, so the call turns to its copy. A failing database is raised
  // and not reported as "no copy".
  await(database->customStatement(QStringLiteral("DROP TABLE store_cache_entries")));
  EXPECT_THROW(browse(), std::exception);
}

TEST_F(StoreRepositoryTest, DetailCopiesServeForAWeekUnlessRefusedNow) {
  answer(200, R"({"metadata":{"title":"Tales","creator":"Ann"},"files":[]})");
  StoreDetailFetch live = await(repository.detail("internet_archive", "tales_1"));
  EXPECT_EQ(live.source, StoreResultSource::live);
  auto stored = rows();
  ASSERT_EQ(stored.size(), 1u);
  // Details use page 0 and the book's id in the key, behind the same version tag as the lists of
  // that source.
  EXPECT_EQ(stored[0].providerId + "|" + stored[0].kind + "|" + stored[0].cacheKey + "|" +
                QString::number(stored[0].page),
            "internet_archive|detail|v5|tales_1|0");
  EXPECT_EQ(stored[0].payloadJson, live.value->toJsonString());

  // Details stay fresh far longer than lists: six days here. One more day makes exactly seven, and
  // then the copy is refused.
  clock->advance(std::chrono::milliseconds(6 * kDay));
  answer(503, "busy");
  StoreDetailFetch cached = await(repository.detail("internet_archive", "tales_1"));
  EXPECT_EQ(cached.source, StoreResultSource::cachedFresh);
  EXPECT_EQ(cached.value, live.value);
  clock->advance(std::chrono::milliseconds(kDay));
  EXPECT_EQ(await(repository.detail("internet_archive", "tales_1")).source, StoreResultSource::unavailableNoCache);
  EXPECT_EQ(rows().size(), 1u) << "a copy too old to serve is left for the purge";

  // Makes the copy new again so that its age cannot be the reason, and changes the title to one
  // the content rules refuse. Copies are thus judged when they are read, not only when they are
  // written.
  await(database->customStatement(QStringLiteral(
      "UPDATE store_cache_entries SET fetched_at = %1, payload_json = replace(payload_json, '\"Tales\"', "
      "'\"Erotic Tales\"')").arg(clock->nowMs())));
  EXPECT_THROW(await(repository.detail("internet_archive", "tales_1")), catalog::StoreContentUnavailableException);
  EXPECT_TRUE(rows().empty());
}

TEST_F(StoreRepositoryTest, CombinedPagesMergeAndKeepEachSourcesOutcome) {
  script = [](const ReceivedRequest& r) {
    // Both sources share the server, so the reply is chosen by the kind of query: LibriVox fails
    // while the Archive fills a page.
    if (test::isLibriVoxSearch(r)) return ScriptedAnswer{404, {}, "no"};
    nlohmann::json docs = nlohmann::json::array();
    for (int i = 0; i < 24; ++i) docs.push_back(test::archiveDoc(QString("a_%1").arg(i), "A"));
    return ScriptedAnswer{200, {}, test::searchAnswer(docs)};
  };
  const CombinedStoreFetchResult combined = await(repository.browseAll({}, 1));
  ASSERT_EQ(combined.results.size(), 2u);
  EXPECT_EQ(combined.results[0].first, "librivox");
  // In a combined call the 404 becomes that source's outcome. A single browse would raise it, and
  // here that would lose the other source's books.
  EXPECT_EQ(combined.results[0].second.source, StoreResultSource::unavailableNoCache);
  EXPECT_EQ(combined.results[0].second.failure, ProviderFailureKind::notOutage);
  EXPECT_EQ(combined.results[1].second.source, StoreResultSource::live);
  // One live source makes the whole page live.
  EXPECT_EQ(combined.source(), StoreResultSource::live);
  EXPECT_EQ(combined.page.items.size(), 24u);
  EXPECT_TRUE(combined.page.hasMore);
  for (const auto& item : combined.page.items) EXPECT_EQ(item.providerId, "internet_archive");
}

TEST_F(StoreRepositoryTest, MergingAlternatesDropsRepeatsAndSorts) {
  auto book = [](const char* provider, const char* id, const char* title, std::optional<qint64> secs = {}) {
    StoreCatalogBook b;
    b.providerId = provider;
    b.sourceId = id;
    b.title = title;
    b.author = "x";
    b.durationSecs = secs;
    return b;
  };
  // L1 occurs twice in one source and its second entry must go. The map itself sorts
  // "internet_archive" first, yet the merged list starts with LibriVox, so the merge does not
  // follow the order of the map.
  std::map<QString, std::vector<StoreCatalogBook>> items{
      {"librivox", {book("librivox", "L1", "c", 300), book("librivox", "L2", "B"), book("librivox", "L1", "dup"),
                    book("librivox", "L3", "a", 120)}},
      {"internet_archive", {book("internet_archive", "A1", "d", 500)}}};
  auto ids = [](const std::vector<StoreCatalogBook>& list) {
    QStringList out;
    for (const auto& b : list) out << b.sourceId;
    return out;
  };
  // Takes one book from each source in turn until the Archive runs out, then the rest of LibriVox.
  EXPECT_EQ(ids(StoreRepository::mergeCatalogPages(items, catalog::CatalogSort::popular)),
            (QStringList{"L1", "A1", "L2", "L3"}));
  // 120, 300 and 500 seconds, then the book without a duration at the end.
  EXPECT_EQ(ids(StoreRepository::mergeCatalogPages(items, catalog::CatalogSort::durationAsc)),
            (QStringList{"L3", "L1", "A1", "L2"}));
  // Titles a, B, c, d. Comparing with case would put the capital B first.
  EXPECT_EQ(ids(StoreRepository::mergeCatalogPages(items, catalog::CatalogSort::titleAz)),
            (QStringList{"L3", "L2", "L1", "A1"}));
}

TEST_F(StoreRepositoryTest, CallsStillWaitingWhenTheRepositoryGoesEndWithAnError) {
  // The sources outlive the repository here, so each call comes back from its
  // source to a repository that is gone.
  auto source = std::make_shared<MockOpenLibraryProvider>(
      "librivox", mockcatalogs::build("librivox", mockcatalogs::mockSeeds("lv-")), clock);
  auto closing = std::make_unique<StoreRepository>(
      database, std::vector<std::shared_ptr<catalog::OpenLibraryProvider>>{source}, health, clock);
  QCoro::Task<StoreDetailFetch> detail = closing->detail("librivox", "lv-gen-0");
  QCoro::Task<StorePageResult> browsing = closing->browse("librivox", {}, 1);
  QCoro::Task<StorePageResult> searching = closing->search("librivox", {}, 1, "garden");
  // All three calls must have reached the source before the repository goes; otherwise the test
  // would not cover a return from it.
  ASSERT_TRUE(vn::test::waitUntil([&] { return source->callLog().size() == 3; }));
  closing.reset();
  // Lets the source answer, which resumes the calls after their repository has been destroyed.
  clock->advance(MockOpenLibraryProvider::kLatency);
  // Each task is moved out of the test's variable when its entry runs, so an entry can be called
  // once.
  for (const auto& [what, call] : std::vector<std::pair<const char*, std::function<void()>>>{
           {"detail", [&] { await(std::move(detail)); }},
           {"browse", [&] { await(std::move(browsing)); }},
           {"search", [&] { await(std::move(searching)); }}}) {
    try {
      call();
      ADD_FAILURE() << what << " resumed into the destroyed repository";
    } catch (const std::logic_error& e) {
      EXPECT_STREQ(e.what(), "The store catalogue was closed") << what;
    }
  }
  // A late answer must not be written as a copy either, although the database is still open.
  EXPECT_TRUE(rows().empty());
}

}  // namespace
}  // namespace vn::store
