// The session end to end on the libmpv engine (null audio output) with a
// book of three files made by ffmpeg in the books folder: load at the saved
// place, seek into another chapter, pause, and the rows the pause saved and
// the listening place beside them; a book shown paused at every start, and
// the one rewind of its play.
#include "tests/support/player/player_fixture.h"

#include "shared/core/audio/mpv_audio_player.h"
#include "tests/support/audio/audio_fixtures.h"

#include <QDir>

#include <cstdlib>

namespace vn::player::test {
namespace {

// The session runs on a real libmpv player that decodes generated sound files into a null output,
// so time passes as in real listening. The fixture makes the files and puts the player in place of
// the scripted engine; each test stores a book over those files, loads it and drives the session
// or the player itself. Positions move while the checks run, so the tests wait for a condition and
// compare within a tolerance, and exact values are kept for stored rows that no longer change.
class PlayerMpvTest : public PlayerFixture {
 protected:
  void prepare() override {
    const QString books = paths_->initBooksDir();
    for (int i = 0; i < 3; ++i) {
      // The length must agree with the durationMs that files() reports, because the session
      // compares the engine's duration with the chapter row.
      vn::test::makeSineFile(QDir(books).filePath(QStringLiteral("m-%1.wav").arg(i)), 2000, 300 + 100 * i);
    }
    vn::test::makeSineFile(QDir(books).filePath(QStringLiteral("long.wav")), 12000, 440);
    audio::MpvPlayerOptions options;
    options.audioOutput = QStringLiteral("null");
    // Frequent position reports keep the waits short and the listening place close to the engine.
    options.positionInterval = 50ms;
    mpv_ = std::make_shared<audio::MpvAudioPlayer>(options);
    // Both pointers share one player: the fixture uses it as its engine, while mpv_ keeps the
    // concrete type for the tests.
    engine_ = mpv_;
    // Sound advances in real time, so pause markers and save times need the real clock.
    sessionClock_ = clock::systemClock();
  }
  void TearDown() override {
    // The player is shut down before the base fixture takes its own parts apart. The check covers
    // a setup that failed before the player was made.
    if (mpv_) vn::test::await(mpv_->dispose());
    PlayerFixture::TearDown();
  }
  std::vector<ChapterRow> files() const {
    std::vector<ChapterRow> rows(3);
    for (int i = 0; i < 3; ++i) {
      rows[i].durationMs = 2000;
      rows[i].path = QStringLiteral("m-%1.wav").arg(i);
    }
    return rows;
  }

  std::shared_ptr<audio::MpvAudioPlayer> mpv_;
};

TEST_F(PlayerMpvTest, LoadResumeSeekPauseAndTheSavedRows) {
  // 2500 is 2000 + 500, so the book resumes in chapter 1 at 500.
  addBook("m", 6000, 2500, files());
  load("m");
  ASSERT_TRUE(state().ready) << diagnostics::AppLog::errorText(state().error).toStdString();
  EXPECT_EQ(state().topology, audio::AudioTopology::separateFiles);
  EXPECT_EQ(state().activeChapterOrdinal, 1);
  EXPECT_EQ(state().chapterPosition, 500ms);
  EXPECT_EQ(mpv_->currentIndex(), 1);
  EXPECT_TRUE(mpv_->playing());

  // 4700 is 4000 + 700: the seek has to change files, to chapter 2 at 700.
  EXPECT_EQ(vn::test::await(session_->trySeekGlobal(4700ms)), GlobalSeekLanding::onTarget);
  EXPECT_EQ(mpv_->currentIndex(), 2);
  EXPECT_EQ(state().activeChapterOrdinal, 2);
  const auto place = [&] { return registry_->read(listeningPlaceProvider); };
  // Strictly greater, because 4700 could be the seek target itself; only a later tick moves the
  // place past it.
  ASSERT_TRUE(waitFor([&] { return place().positionMs > 4700; })) << "the place follows the engine's ticks";
  EXPECT_EQ(place().bookId, "m");
  EXPECT_TRUE(place().playing);

  vn::test::await(mpv_->pause());
  ASSERT_TRUE(waitFor([&] { return pausedAt("m").has_value(); }));
  // The marker and the chapter row are waited for separately, so the test does not depend on which
  // is written first.
  ASSERT_TRUE(waitFor([&] { return chapterRows("m")[2].lastPositionMs >= 700; }));
  const qint64 chapter = chapterRows("m")[2].lastPositionMs;
  EXPECT_LT(chapter, 1500) << "saved where the pause held it";
  // Exact, unlike the engine checks: both rows must come from one saved place, with two chapters
  // of 2000 before it.
  EXPECT_EQ(bookRow("m").lastPositionMs, 4000 + chapter);
  EXPECT_NEAR(place().positionMs, 4000 + chapter, 100) << "the paused place is the saved one";
  EXPECT_FALSE(place().playing);
  ASSERT_TRUE(waitFor([&] { return !state().transport.playing; }));
}

TEST_F(PlayerMpvTest, TheBookRestoredAtEachStartRewindsOnceWhenItPlays) {
  ChapterRow file;
  file.durationMs = 12000;
  file.path = QStringLiteral("long.wav");
  addBook("r", 12000, 8000, {file});
  // Paused 30 s ago: playing rewinds 3 s.
  const qint64 pausedAtMs = clock::systemClock()->nowMs() - 30000;
  prefs_->setInt("paused_at_r", pausedAtMs);
  for (int start = 1; start <= 2; ++start) {
    loadPaused("r");
    ASSERT_TRUE(state().ready) << diagnostics::AppLog::errorText(state().error).toStdString();
    // A paused load can be ready in the session while the engine is still opening the file, so the
    // position is read only once the engine is ready too.
    ASSERT_TRUE(waitFor([&] { return mpv_->processingState() == audio::ProcessingState::ready; }));
    EXPECT_NEAR(mpv_->position().count(), 8000, 150) << start;
    EXPECT_FALSE(mpv_->playing());
    restartSession();
    EXPECT_EQ(bookRow("r").lastPositionMs, 8000) << "start " << start;
    EXPECT_EQ(pausedAt("r"), pausedAtMs) << "start " << start;
  }

  loadPaused("r");
  // Play goes straight to the engine, past the session, which must notice it and still apply the
  // rewind.
  vn::test::await(mpv_->play());
  ASSERT_TRUE(waitFor([&] { return !pausedAt("r"); })) << "playing takes the rewind";
  const auto place = [&] { return registry_->read(listeningPlaceProvider); };
  // 8000 - 3000 = 5000. The bound of 6000 separates this from the stored place, and a second
  // rewind would show up near 2000, outside the tolerance below.
  ASSERT_TRUE(waitFor([&] { return place().playing && place().positionMs < 6000; }));
  EXPECT_NEAR(place().positionMs, 5000, 400) << "once, from the stored place";
  vn::test::await(mpv_->pause());
  // The row still holds 8000 until the pause is saved, so a change is the sign that the write has
  // happened.
  ASSERT_TRUE(waitFor([&] { return bookRow("r").lastPositionMs != 8000; }));
  EXPECT_NEAR(bookRow("r").lastPositionMs, 5000, 600) << "saved from where it played";
}

TEST_F(PlayerMpvTest, ABookOfOneFilePlaysFromItsSavedPlace) {
  // Starting at 1200 of 2000 leaves about 800 ms, short enough to let the file really play to its
  // end.
  addBook("one", 2000, 1200, {files()[0]});
  load("one");
  ASSERT_TRUE(state().ready) << diagnostics::AppLog::errorText(state().error).toStdString();
  EXPECT_EQ(state().topology, audio::AudioTopology::singleFile);
  EXPECT_NEAR(mpv_->position().count(), 1200, 150);
  ASSERT_TRUE(waitFor([&] { return mpv_->processingState() == audio::ProcessingState::completed; }));
  ASSERT_TRUE(waitFor([&] { return chapterRows("one")[0].completedAt.has_value(); })) << "the end completes it";
  // Exactly one completion is expected for the book, so a repeated end report would be a failure
  // if it came before the check.
  ASSERT_TRUE(waitFor([&] { return completions_.size() == 1; })) << "and the book";
}

}  // namespace
}  // namespace vn::player::test
