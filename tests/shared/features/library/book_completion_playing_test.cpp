// A book that is playing, in the player session on the scripted engine and a
// real library file: reaching the end of its last chapter, the library's
// completion marks it finished, announces it once and tells the insights;
// deleting it stops playback first, while deleting another book leaves the
// player alone.
#include "shared/core/events/app_event_bus.h"
#include "shared/features/analytics/analytics_refresh_tick.h"
#include "shared/features/library/book_completion_service.h"
#include "shared/features/library/book_deletion_providers.h"
#include "shared/core/player/player_session_hooks.h"
#include "tests/support/player/player_fixture.h"

namespace vn::library {
namespace {

using audio::ProcessingState;
using namespace std::chrono_literals;

class PlayingCompletionTest : public player::test::PlayerFixture {
 protected:
  services::Override hooksOverride(player::PlayerSessionHooks) override {
    return player::playerSessionHooksProvider.overrideWith(playerCompletionHooks);
  }
};

TEST_F(PlayingCompletionTest, TheEndOfTheLastChapterFinishesTheBookOnce) {
  std::vector<events::BookCompleted> seen;
  events::AppEventSubscription subscription = registry_->read(events::appEventBusProvider)->listen([&](const events::AppEvent& e) {
    if (const auto* done = std::get_if<events::BookCompleted>(&e)) seen.push_back(*done);
  });
  addBook("b", 120000, 60000, separate(2));
  load("b");
  ASSERT_EQ(player_->indexNow, 1);
  EXPECT_FALSE(bookRow("b").finishedAt);

  player_->positionNow = 59000ms;
  engineState(true, ProcessingState::completed);
  ASSERT_TRUE(waitFor([&] { return seen.size() == 1; }));
  EXPECT_EQ(seen[0], (events::BookCompleted{"b", "The Book"}));
  EXPECT_TRUE(bookRow("b").finishedAt);
  EXPECT_EQ(registry_->read(analytics::analyticsRefreshTickProvider), 1);

  // Played to its end again, a finished book is not announced again.
  engineState(true, ProcessingState::ready);
  engineState(true, ProcessingState::completed);
  ASSERT_TRUE(waitFor([&] { return state().transport.completed; }));
  // The save and the completion check after the end each go through the
  // database; let every step of that chain finish before looking (and before
  // the fixture takes the registry down under it).
  for (int i = 0; i < 8; ++i) {
    vn::test::await(dao_->findById("b"));
    settle();
  }
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_EQ(registry_->read(analytics::analyticsRefreshTickProvider), 1);
}

class PlayingDeletionTest : public player::test::PlayerFixture {};

TEST_F(PlayingDeletionTest, DeletingThePlayingBookStopsItAndAnotherLeavesItAlone) {
  addBook("b", 120000, 0, separate(2));
  addBook("other", 60000, 0, separate(1));
  load("b");
  ASSERT_EQ(state().bookId, "b");
  const DeleteBook deleteBook = registry_->read(deleteBookProvider);

  player_->calls.clear();
  EXPECT_TRUE(drive(deleteBook("other")).deleted);
  EXPECT_EQ(state().bookId, "b");
  EXPECT_EQ(std::count(player_->calls.begin(), player_->calls.end(), "stop"), 0);

  EXPECT_TRUE(drive(deleteBook("b")).deleted);
  EXPECT_EQ(state().bookId, std::nullopt);
  EXPECT_GE(std::count(player_->calls.begin(), player_->calls.end(), "stop"), 1);
  EXPECT_FALSE(vn::test::await(dao_->findById("b"))) << "a tombstone";
}

}  // namespace
}  // namespace vn::library
