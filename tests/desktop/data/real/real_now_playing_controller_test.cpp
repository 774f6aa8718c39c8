// The real now-playing controller over a real player session, the scripted
// engine and a hand-driven clock.
#include "desktop/data/real/real_now_playing_controller.h"

#include "desktop/data/repositories/map_book.h"

#include <QFile>
#include <QTemporaryDir>
#include "shared/core/audio/audio_source_access.h"
#include "shared/core/prefs/preference_notifiers.h"
#include "shared/core/storage/app_paths_provider.h"
#include "tests/support/player/player_fixture.h"

namespace vn::repositories {
namespace {

using namespace std::chrono_literals;
using Ms = std::chrono::milliseconds;

// The books live in the player fixture's library and the engine is scripted. A test moves the
// engine and the clock by hand, lets the work settle, then reads the controller's current snapshot
// or the list of those published.
class NowPlayingFixture : public player::test::PlayerFixture {
 protected:
  void SetUp() override {
    // The base is set up first and torn down last, so the controller lives wholly within the life
    // of the registry it is built on.
    PlayerFixture::SetUp();
    // Chapters of 60 s, 90 s and 30 s, one file each.
    std::vector<player::test::ChapterRow> rows = separate(3);
    // The first row keeps its 60 s, so the three lengths add up to the 180000 ms given for the
    // book. The clamping tests depend on that sum.
    rows[1].durationMs = 90000;
    rows[2].durationMs = 30000;
    addBook("b1", 180000, 0, rows, "First Book");
    addBook("b2", 120000, 0, separate(2), "Second Book");
    controller_ = std::make_unique<RealNowPlayingController>(*registry_);
    QObject::connect(controller_.get(), &NowPlayingController::changes, &context_,
                     [this](const PlaybackSnapshot& s) { snapshots_.push_back(s); });
  }
  void TearDown() override {
    controller_.reset();
    PlayerFixture::TearDown();
  }

  // The book as the controller maps it, over the registry's paths.
  Book modelOf(const QString& id) { return mapBook(*registry_->read(storage::appPathsProvider), bookRow(id), std::nullopt); }
  // Opens with autoplay on, so the book is playing afterwards; tests of the paused state call the
  // controller themselves and pass false.
  void open(const QString& id, std::optional<Chapter> chapter = std::nullopt) {
    drive(controller_->open(modelOf(id), chapter, true));
    settle();
  }
  // The engine moves to `local` inside item `index` and says so.
  void engineAt(int index, Ms local) {
    // Index and position are both set before publish, so that listeners never see the new item
    // with the old place. With one file for each chapter, the item index is also the chapter
    // index.
    player_->indexNow = index;
    player_->positionNow = local;
    player_->publish();
    settle();
  }

  std::unique_ptr<RealNowPlayingController> controller_;
  std::vector<PlaybackSnapshot> snapshots_;
};

TEST_F(NowPlayingFixture, OpensTheBookAndPicksTheChapterOfThePosition) {
  open("b1");
  ASSERT_TRUE(controller_->current().book.has_value());
  EXPECT_EQ(controller_->current().book->id, "b1");
  EXPECT_TRUE(controller_->current().playing) << "autoplay resumes the engine";
  struct Case {
    int index;
    Ms local;
    Ms global;
    int chapter;
  };
  // The global place is the length of the earlier chapters plus the local one: item 2 at 0 ms is
  // 60000 + 90000 = 150000. One millisecond before 60000 is still chapter 0. Item 2 at 40000 would
  // give 190000 and is held at the book's end, 180000.
  for (const Case& c : {Case{0, 0ms, 0ms, 0}, Case{0, 59999ms, 59999ms, 0}, Case{1, 0ms, 60000ms, 1},
                        Case{2, 0ms, 150000ms, 2}, Case{2, 40000ms, 180000ms, 2}}) {
    engineAt(c.index, c.local);
    // Position ticks are held back for up to 250 ms, so 300 ms on the clock is enough to bring
    // this one out.
    clock_->advance(300ms);
    settle();
    const PlaybackSnapshot s = controller_->current();
    EXPECT_EQ(s.position, c.global) << c.global.count();
    ASSERT_TRUE(s.chapter.has_value());
    EXPECT_EQ(s.chapter->index, c.chapter) << c.global.count();
    EXPECT_EQ(s.book->position, c.global) << "the book carries the global position";
  }
  const auto chapters = mapChapters(chapterRows("b1"));
  ASSERT_EQ(chapters.size(), 3u);
  EXPECT_EQ(chapters[1].start, 60s);
  EXPECT_EQ(chapters[2].start, 150s);
}

TEST_F(NowPlayingFixture, PositionTicksAreThrottledAndTheLastOneArrives) {
  open("b1");
  engineAt(0, 1000ms);
  // Lets the tick from engineAt go out before the list is cleared, so that it is not counted
  // below.
  clock_->advance(300ms);
  settle();
  snapshots_.clear();
  Ms pos = 1000ms;
  // Twenty ticks 50 ms apart cover one second. At one snapshot each 250 ms that makes about four;
  // three to five leaves room for where the window happens to start.
  for (int i = 0; i < 20; ++i) {
    clock_->advance(50ms);
    pos += 50ms;
    player_->positionNow = pos;
    player_->publish();
    settle();
  }
  EXPECT_LE(snapshots_.size(), 5u);
  EXPECT_GE(snapshots_.size(), 3u);
  // The last tick may still be waiting when the loop ends. It must come out after the pause, or
  // the screen would stay behind the engine, which stopped at 2000 ms.
  clock_->advance(250ms);
  settle();
  EXPECT_EQ(controller_->current().position, pos) << "the last tick is shown within 250 ms";
}

TEST_F(NowPlayingFixture, SeeksAndVolumeAreClamped) {
  open("b1");
  engineAt(0, 10000ms);
  clock_->advance(300ms);
  settle();
  // From 10 s, thirty seconds back would be -20 s, so the seek goes to 0.
  controller_->seekBy(-30s);
  ASSERT_TRUE(waitFor([&] { return !player_->seeks.empty(); }));
  EXPECT_EQ(player_->seeks.back().first, 0ms);

  // Cleared before each step, so that the wait below ends on the new seek and not on an earlier
  // one.
  player_->seeks.clear();
  // 29 s into the third chapter is 179 s of 180. An hour on is held at the end, which the engine
  // is given as 30000 ms within the last file.
  engineAt(2, 29000ms);
  clock_->advance(300ms);
  settle();
  controller_->seekBy(1h);
  ASSERT_TRUE(waitFor([&] { return !player_->seeks.empty(); }));
  EXPECT_EQ(player_->seeks.back().first, 30000ms) << "the end of the book: the last chapter's end";

  player_->seeks.clear();
  // The second chapter is 90 s long, so ten minutes into it is cut to 90 s, which is 150 s in the
  // book. That point belongs to the next file, hence item 2 at 0 ms.
  engineAt(1, 10000ms);
  clock_->advance(300ms);
  settle();
  controller_->seekInChapter(10min);
  ASSERT_TRUE(waitFor([&] { return !player_->seeks.empty(); }));
  EXPECT_EQ(player_->seeks.back(), (std::pair<Ms, std::optional<int>>(Ms(0), 2)))
      << "an offset past the chapter lands at its end, 150 s, where the next one starts";

  // Volume is kept between 0 and 2, so 3.0 becomes 2.0 and -1 becomes 0.
  controller_->setVolume(3.0);
  controller_->setVolume(-1);
  ASSERT_TRUE(waitFor([&] { return player_->volumes.size() >= 2; }));
  // Counted from the back, because opening the book may already have set a volume.
  EXPECT_EQ(player_->volumes[player_->volumes.size() - 2], 2.0);
  EXPECT_EQ(player_->volumes.back(), 0.0);
  settle();
  EXPECT_EQ(controller_->current().volume, 0.0) << "a volume change publishes at once";
}

TEST_F(NowPlayingFixture, SpeedGoesThroughTheStoredSettingAndSleepTimerShows) {
  open("b1");
  controller_->setSpeed(1.5);
  ASSERT_TRUE(waitFor([&] { return !player_->speeds.empty() && player_->speeds.back() == 1.5; }));
  settle();
  EXPECT_EQ(controller_->current().speed, 1.5);
  // The provider and the engine must agree: a speed sent to the engine alone would not show up in
  // the setting.
  EXPECT_EQ(registry_->read(prefs::effectivePlaybackSpeedProvider), 1.5);

  controller_->setSleepTimer(10min);
  settle();
  ASSERT_TRUE(controller_->current().sleepTimer.has_value());
  // The clock has not moved since the timer was set, so the full ten minutes are left. Passing
  // nullopt below cancels it.
  EXPECT_EQ(*controller_->current().sleepTimer, 10min);
  controller_->setSleepTimer(std::nullopt);
  settle();
  EXPECT_FALSE(controller_->current().sleepTimer.has_value());
}

TEST_F(NowPlayingFixture, SessionSwitchesAndUnload) {
  open("b1");
  // What was published while the session already held the second book.
  std::vector<std::optional<QString>> shownForB2;
  QObject::connect(controller_.get(), &NowPlayingController::changes, &context_, [&](const PlaybackSnapshot& s) {
    // The session's book is read at the moment of each publish. A snapshot without a book is
    // allowed during the switch, while one that still shows b1 is not.
    if (state().bookId == QString("b2")) shownForB2.push_back(s.book ? std::optional(s.book->id) : std::nullopt);
  });
  load("b2");
  ASSERT_TRUE(waitFor([&] { return controller_->current().book && controller_->current().book->id == "b2"; }));
  // Without a recorded snapshot the loop below would pass without checking anything.
  ASSERT_FALSE(shownForB2.empty());
  for (const auto& id : shownForB2)
    EXPECT_NE(id, std::optional<QString>("b1")) << "the old book is never shown for the new session";

  snapshots_.clear();
  vn::test::await(session_->discardBook("b2"));
  settle();
  ASSERT_FALSE(snapshots_.empty());
  EXPECT_FALSE(snapshots_.back().book.has_value()) << "no book: the empty snapshot at once";

  open("b1");
  vn::test::await(controller_->close());
  // Closing empties both sides: the controller shows a default snapshot and the session no longer
  // holds a book.
  EXPECT_EQ(controller_->current(), PlaybackSnapshot{});
  EXPECT_FALSE(state().bookId.has_value());
}

// A book put back in the player after a change (a relink, Mark unfinished)
// while it was paused comes back ready and paused: the engine is never asked
// to play until Play.
TEST_F(NowPlayingFixture, ALoadWithoutAutoplayLeavesTheBookPaused) {
  // Drops the calls made during set-up, so the counts below cover this load and what follows it.
  player_->calls.clear();
  drive(controller_->open(modelOf("b1"), std::nullopt, false));
  settle();
  ASSERT_TRUE(controller_->current().book.has_value());
  EXPECT_TRUE(state().ready);
  EXPECT_FALSE(controller_->current().playing);
  EXPECT_EQ(std::count(player_->calls.begin(), player_->calls.end(), "play"), 0);

  controller_->play();
  settle();
  EXPECT_EQ(std::count(player_->calls.begin(), player_->calls.end(), "play"), 1) << "Play still plays";
}

// What the dock and the media controls show of the book restored at start:
// its stored place, and once it plays, the place the one rewind reached.
TEST_F(NowPlayingFixture, ARestoredBookShowsItsStoredPlaceAndPlayingShowsTheRewoundOne) {
  addBook("r", 180000, 45000, separate(3), "Restored");
  // Stored as a pause 90 s before the fixture's start time. It must be there before the book is
  // opened and played, as the length of the pause decides the rewind.
  prefs_->setInt("paused_at_r", kStartMs - 90000);
  drive(controller_->open(modelOf("r"), std::nullopt, false));
  settle();
  ASSERT_TRUE(controller_->current().book.has_value());
  EXPECT_EQ(controller_->current().position, Ms(45000)) << "shown where it was left";
  EXPECT_FALSE(controller_->current().playing);

  controller_->play();
  // Steps the clock by at most 200 times 50 ms, ten seconds, and stops as soon as 45000 - 10000 =
  // 35000 shows. If it never does, the check below fails instead of the loop running on.
  for (int i = 0; i < 200 && controller_->current().position != Ms(35000); ++i) {
    clock_->advance(Ms(50));
    settle();
  }
  EXPECT_EQ(controller_->current().position, Ms(35000)) << "10 s back after a pause of a minute and a half";
  EXPECT_TRUE(controller_->current().playing);
  // Another second of clock time. The scripted engine does not advance its position by itself, so
  // the place stays at 35000 unless a second rewind moves it.
  for (int i = 0; i < 20; ++i) {
    clock_->advance(Ms(50));
    settle();
  }
  EXPECT_EQ(controller_->current().position, Ms(35000)) << "and only once";
}

TEST_F(NowPlayingFixture, AChapterStartOpensAtZeroWhereALoadOfTheChapterResumesItsSavedPlace) {
  // Chapter 2 was left at 0:40; the book was last heard 5 s into chapter 3.
  std::vector<player::test::ChapterRow> rows = separate(3);
  rows[1].lastPositionMs = 40000;
  // Two chapters of 60 s and five more seconds make 125000 ms, which is 5 s into the third
  // chapter. Ordinals count from zero, so that is ordinal 2.
  addBook("b3", 180000, 2 * 60000 + 5000, rows, "Third Book");
  open("b3");
  ASSERT_EQ(state().activeChapterOrdinal, 2);
  const std::vector<Chapter> chapters = mapChapters(chapterRows("b3"));

  // The second chapter has 40 s saved in its row, so a start at 0 ms shows that the saved place is
  // passed over and not merely absent.
  controller_->loadChapterStart(modelOf("b3"), chapters[1]);
  ASSERT_TRUE(player::test::PlayerFixture::waitFor([&] { return state().activeChapterOrdinal == 1; }));
  settle();
  EXPECT_EQ(state().chapterPosition, 0ms) << "the previous chapter from its start";
  EXPECT_TRUE(controller_->current().playing);

  // No place was written to the third chapter's row by the test; the 5 s is where the book stood
  // in it before the jump back.
  controller_->load(modelOf("b3"), chapters[2]);
  ASSERT_TRUE(player::test::PlayerFixture::waitFor([&] { return state().activeChapterOrdinal == 2; }));
  settle();
  EXPECT_EQ(state().chapterPosition, 5000ms) << "a chapter picked from the list resumes where it was left";
}

// What the dock says when a book can't be played: a file that is gone points
// to where it is found again, not to Play.
TEST(PlaybackProblemText, AMissingFilePointsToLocate) {
  using audio::AudioSourceAccessState;
  using audio::AudioSourceResolutionException;
  const QString locate =
      "This book's audio files can't be found. Choose Locate folder on the book's page to find them.";
  struct Case {
    std::exception_ptr error;
    QString text;
  };
  // Missing and temporarily unavailable files both give the locate text, whatever the exception
  // says. A changed file keeps the exception's own message, another kind of error gets the general
  // text, and no error gives none.
  const std::vector<Case> cases{
      {nullptr, QString()},
      {std::make_exception_ptr(AudioSourceResolutionException(AudioSourceAccessState::missing, "gone")), locate},
      {std::make_exception_ptr(AudioSourceResolutionException(AudioSourceAccessState::temporarilyUnavailable, "x")),
       locate},
      {std::make_exception_ptr(AudioSourceResolutionException(
           AudioSourceAccessState::changed, "This audiobook file changed. Relink it to continue safely.")),
       "This audiobook file changed. Relink it to continue safely."},
      {std::make_exception_ptr(std::runtime_error("decoder")), "The audio couldn't be played. Press Play to try again."},
  };
  for (const Case& c : cases) EXPECT_EQ(playbackProblemText(c.error), c.text) << c.text.toStdString();
}

// The engine's failure over a book whose files are gone says where they are
// found again; over files that are there it keeps its own words.
TEST_F(NowPlayingFixture, AnEngineFailureOverFilesThatAreGonePointsToLocate) {
  QTemporaryDir dir;
  std::vector<player::test::ChapterRow> present = separate(2);
  for (int i = 0; i < 2; ++i) {
    // These files really exist, unlike those of b1. Their content does not matter, since the
    // engine is scripted and never decodes them.
    present[i].path = dir.filePath(QString("here-%1.mp3").arg(i));
    QFile file(present[i].path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("ID3");
  }
  addBook("here", 120000, 0, present, "Here");
  struct Case {
    QString book;
    QString text;
  };
  for (const Case& c : {Case{"b1", missingFilesText()},
                        Case{"here", "The audio couldn't be played. Press Play to try again."}}) {
    open(c.book);
    // Both books get the same failure, so the different texts can come only from whether the files
    // are there.
    player_->fail(std::make_exception_ptr(std::runtime_error("loading failed")));
    EXPECT_TRUE(waitFor([&] { return controller_->current().problem == c.text; }))
        << c.book.toStdString() << ": " << controller_->current().problem.toStdString();
  }
}

TEST_F(NowPlayingFixture, EnginePlayFailuresAreSwallowedAndDisposeStopsPublishing) {
  open("b1");
  // Opening has already started playback. Pausing first makes the next play a fresh request to the
  // engine, which then meets the scripted failure.
  controller_->pause();
  settle();
  player_->playFailure = std::make_exception_ptr(std::runtime_error("no audio device"));
  controller_->play();
  settle();
  EXPECT_FALSE(logged("platform")) << "not an uncaught failure";
  controller_->dispose();
  snapshots_.clear();
  // The same move and wait published a snapshot in the tests above, so an empty list here shows
  // that dispose cut the controller off from the engine.
  engineAt(1, 1000ms);
  clock_->advance(300ms);
  settle();
  EXPECT_TRUE(snapshots_.empty());
}

TEST(PlaybackSnapshotTest, ChapterRemainingWithoutAChapterUsesTheBook) {
  PlaybackSnapshot s;
  Book book;
  book.duration = 60min;
  s.book = book;
  s.position = 10min;
  EXPECT_EQ(s.chapterRemaining(), 50min);
  // The chapter starts at 5 min and lasts 10, so it ends at 15. At 10 min that leaves 5 min behind
  // and 5 ahead; the 50 min left in the book no longer count.
  s.chapter = Chapter{0, "One", 5min, 10min};
  EXPECT_EQ(s.chapterElapsed(), 5min);
  EXPECT_EQ(s.chapterRemaining(), 5min);
  EXPECT_EQ(PlaybackSnapshot{}.chapterRemaining(), 0ms);
}

}  // namespace
}  // namespace vn::repositories
