// Moving the place over the scripted engine: global seeks and where they
// land, the second seek on marked chapters, chapter jumps, the engine's own
// moves between items and across embedded chapter marks.
#include "tests/support/player/player_fixture.h"

namespace vn::player::test {
namespace {

using audio::ProcessingState;

using PlayerSeekTest = PlayerFixture;

TEST_F(PlayerSeekTest, NothingLoadedIsNotMoved) {
  // Without a book there is nothing to turn a global position into, so the call answers notMoved
  // and the engine gets no seek.
  EXPECT_EQ(vn::test::await(session_->trySeekGlobal(5000ms)), GlobalSeekLanding::notMoved);
  EXPECT_TRUE(player_->seeks.empty());
}

TEST_F(PlayerSeekTest, AGlobalPositionSwitchesToItsFile) {
  addBook("b", 300000, 0, separate(5));
  load("b");
  // 241500 falls 1500 ms into the fifth file, index 4. The engine gets that pair and never the
  // global number.
  EXPECT_EQ(drive(session_->trySeekGlobal(Ms{4 * 60000 + 1500})), GlobalSeekLanding::onTarget);
  ASSERT_FALSE(player_->seeks.empty());
  EXPECT_EQ(player_->seeks.back(), std::make_pair(1500ms, std::optional<int>(4)));
  EXPECT_EQ(player_->indexNow, 4);
  EXPECT_EQ(state().activeChapterOrdinal, 4);
  EXPECT_EQ(state().chapterPosition, 1500ms);
}

TEST_F(PlayerSeekTest, TheNewPlaceIsSavedWhenTheSeekSettles) {
  addBook("b", 300000, 0, separate(5));
  load("b");
  player_->playingNow = true;  // no pause follows to save it, and the save timer is seconds away
  ASSERT_EQ(drive(session_->trySeekGlobal(Ms{2 * 60000 + 7000})), GlobalSeekLanding::onTarget);
  EXPECT_EQ(bookRow("b").lastPositionMs, 2 * 60000 + 7000);
  EXPECT_EQ(chapterRows("b")[2].lastPositionMs, 7000);
  // A landing elsewhere saves where it landed.
  player_->onSeek = [](vn::test::FakeAudioPlayer& p, Ms, std::optional<int>) {
    // The hook stands in for the engine's own move and ignores the target, so the seek ends in
    // item 3 whatever was asked for.
    p.indexNow = 3;
    p.positionNow = 5000ms;
  };
  ASSERT_EQ(drive(session_->trySeekGlobal(Ms{4 * 60000 + 1500})), GlobalSeekLanding::elsewhere);
  // 185000 is where the engine really is; the 241500 that was asked for must not reach the row.
  EXPECT_EQ(bookRow("b").lastPositionMs, 3 * 60000 + 5000);
}

TEST_F(PlayerSeekTest, AnEmbeddedGlobalPositionIsOneSourcePosition) {
  addBook("e", 180000, 0, embedded(3));
  load("e");
  EXPECT_EQ(drive(session_->trySeekGlobal(130000ms)), GlobalSeekLanding::onTarget);
  // All embedded chapters lie in one file, so the global position goes out unchanged and without
  // an index. The chapter is worked out afterwards: 130000 - 120000 = 10000 into chapter 2.
  EXPECT_EQ(player_->seeks.back(), std::make_pair(130000ms, std::optional<int>()));
  EXPECT_EQ(state().activeChapterOrdinal, 2);
  EXPECT_EQ(state().chapterPosition, 10000ms);
}

TEST_F(PlayerSeekTest, ALandingOnAnotherItemIsKeptAndSaidSo) {
  addBook("b", 300000, 0, separate(5));
  load("b");
  player_->onSeek = [](vn::test::FakeAudioPlayer& p, Ms, std::optional<int>) {
    p.indexNow = 3;
    p.positionNow = 5000ms;
  };
  EXPECT_EQ(drive(session_->trySeekGlobal(Ms{4 * 60000 + 1500})), GlobalSeekLanding::elsewhere);
  EXPECT_EQ(state().activeChapterOrdinal, 3);
  EXPECT_EQ(state().sourcePosition, 5000ms);
  EXPECT_EQ(state().chapterPosition, 5000ms);
  // The delta compares positions within the items, 5000 - 1500 = 3500, and leaves out that the
  // items differ.
  EXPECT_TRUE(crumbs().contains("player: seek kept where it landed deltaMs=3500"));
}

TEST_F(PlayerSeekTest, ASeekThatCannotLandFails) {
  addBook("b", 300000, 0, separate(5));
  load("b");
  // The engine follows the index but stays at 0. The target 90000 means item 1 at 30000, so the
  // check finds 0 - 30000 = -30000.
  player_->onSeek = [](vn::test::FakeAudioPlayer& p, Ms, std::optional<int> index) {
    if (index) p.indexNow = index;
    p.positionNow = 0ms;  // stays at the start: no landing
  };
  EXPECT_EQ(drive(session_->trySeekGlobal(Ms{60000 + 30000})), GlobalSeekLanding::notMoved);
  EXPECT_TRUE(logged("player-seek"));
  // Both calls meet the same failure: trySeekGlobal() logs it and answers notMoved, while
  // seekGlobal() throws. The ADD_FAILURE line is reached only if nothing was thrown.
  try {
    drive(session_->seekGlobal(Ms{60000 + 30000}));
    ADD_FAILURE() << "seekGlobal passes the failure on";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Audio seek could not be verified: target=30000ms actual=0ms delta=-30000ms");
  }
}

TEST_F(PlayerSeekTest, AMarkedChapterIsSoughtTwiceAHundredMillisecondsApart) {
  auto rows = separate(3);
  // A start other than 0 is what makes this a marked chapter, and the saved 20000 gives the load a
  // place to seek to.
  rows[1].startMs = 500;
  rows[1].lastPositionMs = 20000;
  addBook("b", 180000, 0, rows);
  // Kept as a running task: the load waits for 100 ms of the test clock, which only the lines
  // below advance.
  auto loading = session_->load("b", 1);
  ASSERT_TRUE(waitFor([&] { return player_->seeks.size() == 1; }));
  settle();
  EXPECT_EQ(player_->seeks.size(), 1u) << "the second waits for 100 ms";
  // 99 ms and then 1 ms show that the second seek comes at 100 ms and no earlier. It repeats the
  // target of the first.
  clock_->advance(99ms);
  settle();
  EXPECT_EQ(player_->seeks.size(), 1u);
  clock_->advance(1ms);
  vn::test::await(std::move(loading));
  ASSERT_EQ(player_->seeks.size(), 2u);
  EXPECT_EQ(player_->seeks[1], std::make_pair(20000ms, std::optional<int>(1)));
  EXPECT_TRUE(state().ready);
}

TEST_F(PlayerSeekTest, AStaleEventDuringAJumpChangesNothing) {
  auto rows = separate(8);
  rows[7].lastPositionMs = 20000;
  // 150000 is item 2 at 30000 ms, the place that the jump has to save on leaving.
  addBook("b", 480000, 2 * 60000 + 30000, rows);
  load("b");
  ASSERT_EQ(player_->indexNow, 2);
  player_->seeks.clear();
  published_.clear();
  // During the seek the fake first reports the old item at 31000 and then the new item at its
  // target. Taken at face value, the first event would show, and could save, a place nobody chose.
  player_->onSeek = [](vn::test::FakeAudioPlayer& p, Ms target, std::optional<int> index) {
    p.positionNow = 31000ms;  // the old item still reports in
    p.publish();
    p.indexNow = index;
    p.positionNow = target;
    p.publish();
  };
  load("b", 7);
  ASSERT_TRUE(waitFor([&] { return state().activeChapterOrdinal == 7; }));
  settle();
  for (const auto& s : published_) EXPECT_FALSE(s.chapterPosition == 31000ms) << "the stale event was dropped";
  ASSERT_EQ(player_->seeks.size(), 1u) << "no automatic transition seeks after the jump";
  EXPECT_EQ(player_->seeks[0], std::make_pair(20000ms, std::optional<int>(7)));
  // 30000 and not the 31000 of the stale event: the place was taken before the seek began.
  EXPECT_EQ(chapterRows("b")[2].lastPositionMs, 30000) << "the jump saved the place it left";
}

TEST_F(PlayerSeekTest, AMoveToAChapterStartIgnoresThePlaceItWasLeftAt) {
  // Chapter 2 was left at 0:40; the book was last heard in chapter 3.
  struct Case {
    const char* name;
    bool loadedFirst;  // a jump within the loaded book, or a full load
    ChapterPlace place;
    Ms opensAt;
  };
  const Case cases[] = {{"jump to the start", true, ChapterPlace::start, 0ms},
                        {"jump to the saved place", true, ChapterPlace::saved, 40000ms},
                        {"load at the start", false, ChapterPlace::start, 0ms},
                        {"load at the saved place", false, ChapterPlace::saved, 40000ms}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // c refers into the array, so the difference of the two addresses is the case's number, and
    // each case gets a book of its own.
    const QString id = QStringLiteral("b-") + QString::number(&c - cases);
    auto rows = separate(4);
    rows[1].lastPositionMs = 40000;
    // 125000 is chapter 2 at 5000 ms, counted from 0, so neither the start nor the saved place of
    // chapter 1 can match by staying where the book was.
    addBook(id, 240000, 2 * 60000 + 5000, rows);
    if (c.loadedFirst) {
      load(id);
      ASSERT_EQ(state().activeChapterOrdinal, 2);
    }
    player_->seeks.clear();
    vn::test::await(session_->load(id, 1, true, c.place));
    ASSERT_TRUE(waitFor([&] { return state().bookId == id && state().ready && state().activeChapterOrdinal == 1; }));
    settle();
    EXPECT_EQ(state().chapterPosition, c.opensAt);
    // Only seeks into chapter 1 are checked. One to 40000 followed by one to 0 would end up right
    // and still let the wrong place be heard for a moment.
    for (const auto& [target, index] : player_->seeks) {
      if (index == 1) EXPECT_EQ(target, c.opensAt) << "no seek to another place in the chapter";
    }
  }
}

TEST_F(PlayerSeekTest, OfTwoQuickJumpsOnlyTheSecondSeeksAndPlays) {
  addBook("b", 480000, 0, separate(8));
  load("b");
  player_->seeks.clear();
  const auto plays = [&] { return std::count(player_->calls.begin(), player_->calls.end(), "play"); };
  const auto before = plays();
  // Both jumps are started before either is awaited, so the second overtakes the first. The first
  // must still finish its task, though it neither seeks nor plays.
  auto first = session_->load("b", 5);
  auto second = session_->load("b", 6);
  vn::test::await(std::move(first));
  vn::test::await(std::move(second));
  settle();
  ASSERT_EQ(player_->seeks.size(), 1u);
  EXPECT_EQ(player_->seeks[0].second, 6);
  EXPECT_EQ(plays(), before + 1);
}

TEST_F(PlayerSeekTest, AFailedJumpIsPublished) {
  auto rows = separate(4);
  // A saved place other than 0 is needed: the hook below leaves the engine at 0, which would count
  // as a landing if the chapter opened at its start.
  rows[3].lastPositionMs = 20000;
  addBook("b", 240000, 0, rows);
  load("b");
  player_->onSeek = [](vn::test::FakeAudioPlayer& p, Ms, std::optional<int> index) {
    if (index) p.indexNow = index;
    p.positionNow = 0ms;
  };
  std::vector<std::optional<ChapterJumpFailure>> failures;
  registry_->watch(chapterJumpFailureProvider, &context_,
                   [&](const std::optional<ChapterJumpFailure>& f) { failures.push_back(f); });
  // The jump's task ends without throwing. Its failure is seen through the provider, which must be
  // told once, and in the log.
  drive(session_->load("b", 3));
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0], ChapterJumpFailure{"b"});
  EXPECT_TRUE(logged("player-chapter", "PlaybackStateError"));
  EXPECT_TRUE(state().ready) << "the session plays on where the engine is";
}

TEST_F(PlayerSeekTest, ReachingTheNextFileSavesTheFinishedOneAndResumesTheNext) {
  auto rows = separate(6);
  rows[5].lastPositionMs = 30000;
  // 290000 is item 4 at 50000 ms.
  addBook("b", 360000, 4 * 60000 + 50000, rows);
  load("b");
  ASSERT_EQ(player_->indexNow, 4);
  player_->seeks.clear();
  // Once the engine moves on it no longer knows where the old item ended, so the session has to
  // save the finished file from this last event.
  player_->positionNow = 57500ms;  // the item's last reported position
  player_->publish();
  player_->indexNow = 5;
  // The engine enters the next file at 0, and the session then moves it to that chapter's saved
  // 30000.
  player_->positionNow = 0ms;
  player_->publish();
  ASSERT_TRUE(waitFor([&] { return !player_->seeks.empty(); }));
  EXPECT_EQ(player_->seeks[0], std::make_pair(30000ms, std::optional<int>(5)));
  const auto saved = chapterRows("b");
  EXPECT_EQ(saved[4].lastPositionMs, 57500);
  EXPECT_TRUE(saved[4].completedAt) << "57500 of 60000 is past 95 %";
  EXPECT_TRUE(completions_.empty()) << "not the last chapter";
}

TEST_F(PlayerSeekTest, CrossingEmbeddedMarksSavesTheChapterLeft) {
  addBook("e", 360000, 2 * 60000 + 50000, embedded(6));
  load("e");
  ASSERT_EQ(state().activeChapterOrdinal, 2);
  // 180200 is 200 ms past the mark of chapter 3. Playing on across a mark counts the chapter left
  // as heard in full, so its row gets 60000 and not the last reported 50000.
  player_->positionNow = Ms{3 * 60000 + 200};
  player_->publish();
  // Read without waiting: the state changes within publish(), and only the database write comes
  // later.
  EXPECT_EQ(state().activeChapterOrdinal, 3);
  EXPECT_EQ(state().chapterPosition, 200ms);
  ASSERT_TRUE(waitFor([&] { return chapterRows("e")[2].lastPositionMs == 60000; })) << "played to its end";

  player_->positionNow = Ms{5 * 60000 + 12000};
  player_->publish();
  ASSERT_TRUE(waitFor([&] { return state().activeChapterOrdinal == 5; }));
  // A move backwards is no playing on, so chapter 5 keeps 12000, where it was left, and not its
  // full length.
  player_->positionNow = Ms{2 * 60000 + 1000};
  player_->publish();
  EXPECT_EQ(state().activeChapterOrdinal, 2);
  ASSERT_TRUE(waitFor([&] { return chapterRows("e")[5].lastPositionMs == 12000; })) << "where the listener was";
}

}  // namespace
}  // namespace vn::player::test
