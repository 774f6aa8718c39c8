// The start-up restore of the last book over a library whose home feed the
// test delivers: the book arrives paused, the dock shows, Space's toggle plays
// it; a player that already holds a book, or an empty list, is left alone.
#include <gtest/gtest.h>

#include "desktop/data/repositories/app_providers.h"
#include "desktop/data/repositories/mock_library.h"
#include "desktop/features/playback/last_book_restore.h"
#include "tests/desktop/features/library/screen_rig.h"

namespace vn::playback {
namespace {

using namespace std::chrono_literals;
using repositories::Book;
using repositories::HomeFeed;
using repositories::MockNowPlayingController;

// The position is the saved place in the book; the tests pass 0 for a book never begun.
Book book(const QString& id, std::chrono::milliseconds position) {
  Book b;
  b.id = id;
  b.title = QStringLiteral("Title ") + id;
  b.author = QStringLiteral("Author");
  b.duration = 10min;
  b.position = position;
  return b;
}

// A registry over a library that says nothing until the test adds a feed, and a player that starts
// with or without a book.
struct Rig {
  std::shared_ptr<test::HandFedLibrary> library = std::make_shared<test::HandFedLibrary>();
  std::shared_ptr<MockNowPlayingController> player;
  std::unique_ptr<services::Registry> registry;
  explicit Rig(bool holdsABook) : player(std::make_shared<MockNowPlayingController>(holdsABook)) {
    registry = std::make_unique<services::Registry>(std::vector<services::Override>{
        repositories::libraryRepositoryProvider.overrideWithValue(
            std::shared_ptr<repositories::LibraryRepository>(library)),
        repositories::nowPlayingControllerProvider.overrideWithValue(
            std::shared_ptr<repositories::NowPlayingController>(player)),
    });
    // The value is not kept: this read sets the restore going. It comes before any feed is added,
    // so the tests see the restore wait for one.
    registry->read(lastBookRestoreProvider);
  }
};

TEST(LastBookRestore, TheFirstContinueListeningBookArrivesPausedAndThePlayKeyResumesIt) {
  Rig rig(false);
  EXPECT_FALSE(rig.player->current().book) << "nothing before the feed";
  // The order matters: of the two begun books the first is taken, and the recently added one is
  // not considered.
  rig.library->feed->add(HomeFeed{.continueListening = {book("last", 4min), book("older", 1min)},
                                  .recentlyAdded = {book("new", 0ms)}});
  ASSERT_TRUE(rig.player->current().book);
  EXPECT_EQ(rig.player->current().book->id, "last");
  EXPECT_EQ(rig.player->current().position, 4min) << "at its saved place";
  EXPECT_FALSE(rig.player->current().playing) << "loaded, not played";
  EXPECT_TRUE(rig.registry->read(repositories::dockVisibleProvider)) << "the dock shows it";
  rig.player->toggle();
  EXPECT_TRUE(rig.player->current().playing);

  // Later feeds change nothing: the restore acts once.
  rig.player->unload();
  // After unload() the player is as empty as it was at the start, so this feed would load "older"
  // if the restore could act again.
  rig.library->feed->add(HomeFeed{.continueListening = {book("older", 1min)}});
  EXPECT_FALSE(rig.player->current().book);
}

TEST(LastBookRestore, AHeldBookOrAnEmptyListIsLeftAlone) {
  Rig holding(true);
  const auto before = holding.player->current();
  holding.library->feed->add(HomeFeed{.continueListening = {book("last", 4min)}});
  // Compares the whole snapshot, so a change of place or of playing state would show as well as a
  // change of book.
  EXPECT_EQ(holding.player->current(), before);

  Rig empty(false);
  // The continue-listening list is left empty here, which is the case under test.
  empty.library->feed->add(HomeFeed{.recentlyAdded = {book("new", 0ms)}});
  EXPECT_FALSE(empty.player->current().book) << "a book never begun is not loaded";
}

}  // namespace
}  // namespace vn::playback
