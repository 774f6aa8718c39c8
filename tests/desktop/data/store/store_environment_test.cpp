// The store environment through the provider registry: the demo bundle over
// the library environment by default, and the real bundle (one caching client
// for both sources, old copies purged at creation, the host from its setting).
#include "desktop/data/store/store_environment.h"

#include "desktop/data/library/library_environment.h"
#include "desktop/data/library/library_providers.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/prefs/preference_store.h"
#include "shared/core/prefs/shared_prefs_provider.h"
#include "tests/support/store/store_fixtures.h"
#include "tests/support/scoped_env.h"
#include "tests/support/wait_until.h"

namespace vn::desktopstore {
namespace {

using store::StoreLength;
using store::StoreProviderFilter;
using store::StoreQuery;
using store::test::await;
using store::test::ReceivedRequest;
using store::test::ScriptedAnswer;

TEST(StoreEnvironmentTest, TheDemoBundleServesTheDemoCatalogues) {
  store::test::ScratchDir dir;
  auto library = std::make_shared<desktoplibrary::LibraryEnvironment>();
  // The database is the only part of the library environment set here, and it must be in place
  // before the registry builds the store on top of it.
  library->database = store::test::fileDatabase(dir);
  services::Registry registry({desktoplibrary::libraryEnvironmentProvider.overrideWithValue(library)});
  const std::shared_ptr<StoreCatalog> catalog = registry.read(storeCatalogProvider);
  // Page 4 is the last one: of 74 items the pages before it hold 72, which leaves 2 and nothing
  // more to load.
  const StoreResultPage page = await(catalog->page(StoreQuery("", StoreProviderFilter::librivox, {}, StoreLength::any), 4));
  EXPECT_EQ(page.items.size(), 2u);
  EXPECT_FALSE(page.hasMore);
  EXPECT_EQ(page.total(), 74);
}

TEST(StoreEnvironmentTest, CallsStillWaitingWhenTheRegistryGoesEndWithAnError) {
  // The window closes with a detail and a page still loading: the registry
  // takes the demo bundle, its catalogue and its sources with it.
  store::test::ScratchDir dir;
  auto library = std::make_shared<desktoplibrary::LibraryEnvironment>();
  library->database = store::test::fileDatabase(dir);
  auto registry = std::make_unique<services::Registry>(
      std::vector<services::Override>{desktoplibrary::libraryEnvironmentProvider.overrideWithValue(library)});
  // Both tasks start running on the call and are held in locals, so they outlive the registry that
  // is dropped below. Awaiting either before the reset would let it finish normally and test
  // nothing.
  QCoro::Task<StoreDetailResult> detail = registry->read(storeCatalogProvider)->detail({"librivox", "lv-gen-3"});
  QCoro::Task<StoreResultPage> page =
      registry->read(storeCatalogProvider)->page(StoreQuery("", StoreProviderFilter::all, {}, StoreLength::any));
  registry.reset();
  // Each waiting call has to be answered when the catalogue goes, or this await would not end. The
  // detail reports a failed status with a text, while the page comes back empty and marked
  // unavailable.
  const StoreDetailResult ended = await(std::move(detail));
  EXPECT_EQ(ended.status, StoreDetailStatus::failed);
  EXPECT_EQ(ended.errorText(), "The store catalogue was closed");
  const StoreResultPage none = await(std::move(page));
  EXPECT_TRUE(none.items.empty());
  EXPECT_TRUE(none.unavailable());
}

// Gives the real bundle the fixture's database and its local scripted server in place of the
// network.
class RealStoreEnvironmentTest : public store::test::ArchiveFixture {};

TEST_F(RealStoreEnvironmentTest, BothSourcesShareOneCachingClientOverTheSetHost) {
  db::StoreCacheEntriesCompanion old;
  old.providerId = QStringLiteral("librivox");
  old.kind = QStringLiteral("browse");
  old.cacheKey = QStringLiteral("v3|sort:popular");
  old.page = qint64{1};
  old.payloadJson = QStringLiteral("{}");
  // Eight days back by the system clock, which is 691,200,000 ms and so past one week. The row
  // must be stored before the registry creates the bundle, because the purge runs at creation.
  old.fetchedAt = QDateTime::currentMSecsSinceEpoch() - 8 * 86'400'000LL;
  await(db::StoreCacheDao(*database).upsert(old));

  // Both sources call the same host, so the script tells them apart by the request itself and
  // gives each a different document with a total of 1.
  script = [](const ReceivedRequest& r) {
    nlohmann::json docs = nlohmann::json::array({store::test::archiveDoc(
        store::test::isLibriVoxSearch(r) ? "lv_1" : "ia_1", "Tales")});
    return ScriptedAnswer{200, {}, store::test::searchAnswer(docs, 1)};
  };
  vn::test::ScopedEnv env;
  // Must be set before the catalogue is first read, as the host is taken from the setting when the
  // bundle is made. The environment object is declared before the registry and so outlives it.
  env.set("VN_ARCHIVE_HOST", server.url("/").toString().toUtf8());
  services::Registry registry({db::databaseProvider.overrideWithValue(database),
                               prefs::sharedPrefsProvider.overrideWithValue(prefs::PreferenceStore::inMemory()),
                               realStoreOverride()});
  const std::shared_ptr<StoreCatalog> catalog = registry.read(storeCatalogProvider);
  const StoreQuery both("", StoreProviderFilter::all, {}, StoreLength::any);
  const StoreResultPage first = await(catalog->page(both));
  ASSERT_EQ(first.items.size(), 2u);
  // One request per source. The count has to be still 2 after the same query is repeated, which
  // shows that both answers were stored and reused.
  EXPECT_EQ(server.requests().size(), 2u);
  EXPECT_EQ(server.requests()[0].header("user-agent"), "Varnolet/1.0 (support@varnolet.app)");
  const StoreResultPage again = await(catalog->page(both));
  EXPECT_EQ(again.items.size(), 2u);
  EXPECT_EQ(server.requests().size(), 2u) << "the second page came from the shared caching client";
  // The totals of the two sources are added: 1 and 1.
  EXPECT_EQ(again.total(), 2);

  // The purge is not awaited by the calls above, so the rows are polled until it is through. Only
  // the old key is looked for, because the searches may have stored rows of their own.
  ASSERT_TRUE(vn::test::waitUntil([&] {
    for (const auto& row : rows()) {
      if (row.cacheKey == QLatin1String("v3|sort:popular")) return false;
    }
    return true;
  })) << "the week-old copy was not purged";
}

TEST(ArchiveSettingsTest, TheHostComesFromItsSettingWhenItIsAnHttpAddress) {
  vn::test::ScopedEnv env;
  // Clears a value inherited from the shell, which would otherwise decide the default case.
  env.unset("VN_ARCHIVE_HOST");
  EXPECT_EQ(archiveSettings().host, QUrl("https://archive.org"));
  env.set("VN_ARCHIVE_HOST", "http://127.0.0.1:8123");
  EXPECT_EQ(archiveSettings().host, QUrl("http://127.0.0.1:8123"));
  // A well-formed address with another scheme is not accepted and falls back to the default host,
  // just as if nothing were set.
  env.set("VN_ARCHIVE_HOST", "file:///etc");
  EXPECT_EQ(archiveSettings().host, QUrl("https://archive.org"));
}

}  // namespace
}  // namespace vn::desktopstore
