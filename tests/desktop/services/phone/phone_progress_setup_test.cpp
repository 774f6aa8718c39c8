// The place exchange's setup in the real program: none without a bundle
// exporter, none without a place store, otherwise an exchange over the
// registry's database and store; and what it reads of the player.
#include "desktop/services/phone/phone_progress_setup.h"

#include "desktop/data/phone/jobs/phone_progress.h"
#include "desktop/services/phone/place_sync.h"
#include "shared/core/db/app_database.h"
#include "shared/core/db/connection/connection.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/sync/bundle/bundle_writer.h"
#include "tests/support/await_task.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vn::phone {
namespace {

using phoneengine::PlaceStore;

// The bundle plans of an exporter that exists or not.
bundle::BundlePlanner withExporter(bool exists) {
  // The outer function answers whether there is an exporter, the inner one makes an empty plan.
  // The inner coroutine captures nothing, so it depends on no closure that might be gone before it
  // finishes.
  return [exists]() -> std::optional<bundle::BundlePlan> {
    if (!exists) return std::nullopt;
    return [](QString, QString) -> QCoro::Task<sync::BundleWritePlan> { co_return sync::BundleWritePlan{}; };
  };
}

services::Override plans(bundle::BundlePlanner planner) {
  return bundle::bundlePlannerProvider.overrideWithValue(std::move(planner));
}

// The setup as the link's cell builds it.
const services::Provider<std::shared_ptr<phonelink::PlaceExchangeSetup>> setupProvider{
    "progressSetupUnderTest", [](services::Ref& ref) {
      // Reading the provider gives a pointer to the setup, so the tests dereference once to ask
      // whether there is a setup, and call the result to create the exchange.
      return std::make_shared<phonelink::PlaceExchangeSetup>(realPhoneProgressSetup(ref));
    }};

class PhoneProgressSetupTest : public ::testing::Test {
 protected:
  // Opens the database on the first call and hands out the same one afterwards, so both registries
  // of a test share it and a test that never asks creates no file. The member `db` does not get in
  // the way of `db::`, since lookup before `::` ignores variables.
  std::shared_ptr<db::AppDatabase> database() {
    if (!db) db = std::make_shared<db::AppDatabase>(std::make_unique<db::InlineConnection>(dir.filePath("library.sqlite")));
    return db;
  }
  // Declared before `db` and so destroyed after it: the fixture lets go of its database before the
  // folder is removed.
  QTemporaryDir dir;
  std::shared_ptr<db::AppDatabase> db;
};

TEST_F(PhoneProgressSetupTest, WithoutAnExporterThereIsNoSetup) {
  for (const bundle::BundlePlanner& planner : {bundle::BundlePlanner{}, withExporter(false)}) {
    services::Registry registry({plans(planner)});
    // The registry overrides neither a database nor a store, so the refusal rests on the planner
    // alone.
    EXPECT_FALSE(*registry.read(setupProvider));
  }
}

TEST_F(PhoneProgressSetupTest, ItsCreateGivesNoneWithoutAStoreAndAnExchangeWithOne) {
  {
    // With an exporter the setup exists even though no place store was put in. The missing store
    // shows only when the setup is called, as a null exchange.
    services::Registry registry({db::databaseProvider.overrideWithValue(database()), plans(withExporter(true))});
    const auto setup = registry.read(setupProvider);
    ASSERT_TRUE(*setup);
    EXPECT_EQ(test::await((*setup)()), nullptr);
  }
  sync::HybridClock stamps;
  auto store = std::make_shared<PlaceStore>(dir.filePath("phone/progress.json"), stamps);
  // The notifier starts out already holding the store as data, so the exchange does not have to
  // wait for one to load.
  services::Registry registry(
      {db::databaseProvider.overrideWithValue(database()), plans(withExporter(true)),
       placeStoreProvider.overrideWith([store](services::Ref&) { return std::make_shared<PlaceStoreNotifier>(
                                                                     services::AsyncValue<std::shared_ptr<PlaceStore>>::data(store)); })});
  const auto setup = registry.read(setupProvider);
  ASSERT_TRUE(*setup);
  const std::shared_ptr<phonelink::PlaceExchangeService> made = test::await((*setup)());
  // The cast gives null both for no exchange and for one of another type, so this one check covers
  // both.
  EXPECT_TRUE(std::dynamic_pointer_cast<phoneengine::PhoneProgress>(made));
}

TEST(PlayerSideOfTheExchange, APositionIsLiveOnlyWhileTheSessionHoldsTheBookLoaded) {
  const auto session = [](std::optional<QString> book, bool ready, std::optional<QString> transport = std::nullopt) {
    player::PlayerSessionState s;
    s.bookId = std::move(book);
    s.ready = ready;
    s.transport.bookId = std::move(transport);
    return s;
  };
  const auto placeIn = [](std::optional<QString> book) {
    // Each place has the position 61'500, even one without a book. A missing live position
    // therefore comes from the book not matching, not from a position left unset.
    player::ListeningPlace p;
    p.bookId = std::move(book);
    p.positionMs = 61'500;
    return p;
  };
  struct Case {
    const char* what;
    player::PlayerSessionState session;
    player::ListeningPlace place;
    std::optional<qint64> live;
    bool holds;
  };
  // The two answers come from different inputs. A live position needs the place itself to be in
  // "b". Holding the book needs "b" in the session or in its transport, ready or not: in "the
  // transport on it" the session says "other" and the transport "b", so the book is held, yet the
  // place in "other" gives no position.
  const std::vector<Case> cases{
      {"loaded", session("b", true), placeIn("b"), 61'500, true},
      {"still loading", session("b", false), placeIn(std::nullopt), std::nullopt, true},
      {"the transport on it", session("other", true, "b"), placeIn("other"), std::nullopt, true},
      {"another book", session("other", true), placeIn("other"), std::nullopt, false},
      {"idle", session(std::nullopt, false), placeIn(std::nullopt), std::nullopt, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(livePositionOf(c.place, "b"), c.live) << c.what;
    EXPECT_EQ(playerHoldsBook(c.session, "b"), c.holds) << c.what;
  }
}

}  // namespace
}  // namespace vn::phone
