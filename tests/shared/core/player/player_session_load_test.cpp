// Loading a book into the session over the scripted engine: the shapes it
// publishes, resume points with smart rewind, supersession, the duration
// check, lease failures and discarding.
#include "tests/support/player/player_fixture.h"

#include "shared/core/audio/audio_source_resolver.h"

namespace vn::player::test {
namespace {

using audio::AudioTopology;
using audio::ProcessingState;

using PlayerLoadTest = PlayerFixture;

// Books are loaded into the player session, and what it publishes is compared with what the
// scripted engine was told and with the rows and pause markers it saved. A test stores a book with
// its place and chapters, calls load or loadPaused, then reads the state, the engine's list of
// calls and sources, and the database. Chapters here are 60 s long unless a row says otherwise, so
// a book place splits into a chapter and a rest. A pause marker is the preference "paused_at_"
// plus the book id, holding the time of the pause. Time comes from a clock the tests move, which
// makes rewinds and save times exact.
TEST_F(PlayerLoadTest, AMissingBookEndsInTheErrorState) {
  load("ghost");
  EXPECT_TRUE(crumbs().contains("player: load ghost"));
  ASSERT_EQ(state().bookId, "ghost");
  EXPECT_FALSE(state().ready);
  ASSERT_TRUE(state().error);
  EXPECT_EQ(diagnostics::AppLog::errorText(state().error), "Book not found: ghost");
  // The transport carries the same error as the session, so a view that reads only the transport
  // sees the failure too.
  EXPECT_EQ(state().transport, (BookTransportState{"ghost", false, false, false, state().error}));
  EXPECT_FALSE(registry_->read(nowPlayingProvider));
  EXPECT_TRUE(logged("player-load", "Book not found: ghost"));
  ASSERT_FALSE(published_.empty());
  EXPECT_EQ(published_.front(), PlayerSessionState::loading("ghost")) << "loading comes first";
}

TEST_F(PlayerLoadTest, ASeparateFilesBookBecomesReadyAndPlays) {
  addBook("b", 180000, 0, separate(3));
  load("b");
  const auto& s = state();
  EXPECT_TRUE(s.ready);
  EXPECT_EQ(s.title, "The Book");
  EXPECT_EQ(s.author, "Ann");
  EXPECT_EQ(s.durationMs, 180000);
  EXPECT_EQ(s.chapters.size(), 3u);
  EXPECT_EQ(s.topology, AudioTopology::separateFiles);
  EXPECT_EQ(s.activeChapterOrdinal, 0);
  EXPECT_EQ(s.chapterPosition, 0ms);
  EXPECT_TRUE(player_->seeks.empty()) << "a book at 0 needs no seek";
  ASSERT_EQ(player_->sources.size(), 3u);
  // Separate files give one engine source for each chapter, tagged with the book id and the
  // chapter index.
  EXPECT_EQ(player_->sources[1].tag->id, "b#1");
  EXPECT_TRUE(player_->playingNow);
  // Counted, not just found: a second play request would go unnoticed in the playing flag alone.
  EXPECT_EQ(std::count(player_->calls.begin(), player_->calls.end(), "play"), 1);
  EXPECT_EQ(registry_->read(nowPlayingProvider), (NowPlaying{"b", "The Book", QStringLiteral("Ann"), std::nullopt}));
  EXPECT_EQ(s.transport.bookId, "b");
  EXPECT_TRUE(s.transport.playing);
}

TEST_F(PlayerLoadTest, ALibraryThatRefusesWritesStillPlaysFromItsSavedPlace) {
  // 70000 is 60000 + 10000, which is why the load below lands in chapter 1. Both books must be
  // stored before writes are refused.
  addBook("ro", 180000, 70000, separate(3));
  addBook("ro2", 180000, 0, separate(3));
  // Read-only or full: every write to the library file is refused from here on.
  vn::test::await(db_->customStatement(QStringLiteral("PRAGMA query_only = 1")));
  load("ro");
  ASSERT_TRUE(state().ready) << diagnostics::AppLog::errorText(state().error).toStdString();
  EXPECT_EQ(state().activeChapterOrdinal, 1);
  EXPECT_TRUE(player_->playingNow);
  EXPECT_TRUE(state().transport.playing);

  // A chapter jump and opening another book each save the place first; the
  // refused save is logged and the move goes on.
  load("ro", 2);
  EXPECT_EQ(state().activeChapterOrdinal, 2);
  load("ro2");
  ASSERT_TRUE(state().ready) << diagnostics::AppLog::errorText(state().error).toStdString();
  EXPECT_EQ(state().bookId, "ro2");
  EXPECT_TRUE(player_->playingNow);
  EXPECT_TRUE(logged("player-save", "SqliteException"));
}

TEST_F(PlayerLoadTest, ABookWithoutChapterRowsPlaysItsFileAsOneChapter) {
  addBook("old", 90000, 30000, {});
  load("old");
  ASSERT_TRUE(state().ready);
  ASSERT_EQ(state().chapters.size(), 1u);
  const auto& c = state().chapters.front();
  EXPECT_EQ(c.chapterId, "legacy-old");
  EXPECT_EQ(c.title, "The Book");
  EXPECT_EQ(c.durationMs, 90000);
  ASSERT_EQ(player_->sources.size(), 1u);
  EXPECT_EQ(player_->sources[0].tag->id, "old#source");
  EXPECT_EQ(state().chapterPosition, 30000ms);
  EXPECT_EQ(player_->positionNow, 30000ms);
}

TEST_F(PlayerLoadTest, AResumeAfterAPauseRewindsAcrossAChapterStart) {
  // 125 s into the book: 5 s into the third chapter; 90 s of pause rewinds 10 s.
  addBook("b", 180000, 125000, separate(3));
  prefs_->setInt("paused_at_b", kStartMs - 90000);
  load("b");
  // 125000 - 10000 = 115000, which is 60000 + 55000. The chapter has to be worked out after the
  // rewind; taken before it, the result would be chapter 2 with a place before its start.
  EXPECT_EQ(state().activeChapterOrdinal, 1);
  EXPECT_EQ(state().chapterPosition, 55000ms);
  EXPECT_EQ(player_->indexNow, 1);
  EXPECT_EQ(player_->positionNow, 55000ms);
  EXPECT_EQ(pausedAt("b"), std::nullopt) << "the marker is used up";
}

TEST_F(PlayerLoadTest, ABookOnlyShownAtEachStartKeepsItsPlaceUntilItPlays) {
  // 39.3 s into the first chapter, paused 90 s before the first start: a
  // resume rewinds 10 s, once, when the listener plays it.
  addBook("b", 180000, 39328, separate(3));
  // The marker must outlive each start unchanged. Were it moved to the time of a start, the pause
  // would look shorter and the rewind would shrink.
  const qint64 pausedAtMs = kStartMs - 90000;
  prefs_->setInt("paused_at_b", pausedAtMs);
  std::vector<SmartRewindEvent> rewinds;
  for (int start = 1; start <= 3; ++start) {
    loadPaused("b");
    ASSERT_TRUE(state().ready) << start;
    EXPECT_EQ(state().chapterPosition, 39328ms) << "start " << start << ": shown at the stored place";
    EXPECT_EQ(registry_->read(listeningPlaceProvider).positionMs, 39328) << start;
    engineState(false);  // the engine holds the book, paused
    // More than one save interval passes, so a periodic save would be due. The row checks below
    // show that a paused book nobody played writes nothing.
    clock_->advance(PlayerSessionNotifier::kSaveInterval + 1000ms);
    settle();
    // Ending the session is another moment at which a place could be saved, and it must not be for
    // a book that was only shown.
    restartSession();
    EXPECT_EQ(bookRow("b").lastPositionMs, 39328) << "start " << start << " wrote a place nobody heard";
    EXPECT_EQ(chapterRows("b")[0].lastPositionMs, 0) << start;
    EXPECT_EQ(pausedAt("b"), pausedAtMs) << "start " << start << " moved the pause";
  }
  EXPECT_TRUE(uploads_.empty()) << "nothing to hand to the progress sync";

  loadPaused("b");
  // Watching starts after the last paused load, and empty values are skipped, so the list holds
  // only the rewinds that playing causes.
  registry_->watch(smartRewindEventProvider, &context_, [&](const std::optional<SmartRewindEvent>& e) {
    if (e) rewinds.push_back(*e);
  });
  vn::test::await(player_->play());
  ASSERT_TRUE(waitFor([&] { return rewinds.size() == 1; })) << "playing rewinds";
  // 39328 - 10000 = 29328. Three earlier starts did not add up to more than one rewind.
  EXPECT_EQ(rewinds[0].positionMs, 29328);
  EXPECT_EQ(player_->positionNow, 29328ms);
  EXPECT_EQ(registry_->read(listeningPlaceProvider).positionMs, 29328) << "the place shown is the rewound one";
  EXPECT_EQ(pausedAt("b"), std::nullopt) << "the marker is used up";
  player_->positionNow = 31000ms;  // heard on from there
  vn::test::await(player_->pause());
  // The place lies in the first chapter, so the engine position and the book position are the same
  // number.
  ASSERT_TRUE(waitFor([&] { return bookRow("b").lastPositionMs == 31000; }));
  EXPECT_EQ(pausedAt("b"), clock_->nowMs()) << "a pause after playing is marked";
  // The pause that follows must not bring a second rewind.
  EXPECT_EQ(rewinds.size(), 1u);
}

TEST_F(PlayerLoadTest, AMarkerOfZeroIsIgnoredAndKept) {
  addBook("b", 180000, 125000, separate(3));
  // Zero is a stored value, not a missing one. Read as a time it would mean a pause of decades and
  // a rewind, but the book opens at 125000 - 120000 = 5000 in chapter 2.
  prefs_->setInt("paused_at_b", 0);
  load("b");
  EXPECT_EQ(state().activeChapterOrdinal, 2);
  EXPECT_EQ(state().chapterPosition, 5000ms);
  EXPECT_EQ(pausedAt("b"), 0);
}

TEST_F(PlayerLoadTest, AChosenChapterOpensAtItsOwnPlace) {
  auto rows = separate(4);
  rows[1].lastPositionMs = 20000;
  rows[2].lastPositionMs = 58500;  // nearly finished
  rows[3].lastPositionMs = 10000;
  rows[3].completed = true;
  addBook("b", 240000, 0, rows);
  // This marker would rewind 10 s, to 10000 in chapter 1, if choosing a chapter counted as a
  // resume.
  prefs_->setInt("paused_at_b", kStartMs - 90000);
  load("b", 1);
  EXPECT_EQ(state().activeChapterOrdinal, 1);
  EXPECT_EQ(state().chapterPosition, 20000ms) << "no smart rewind for a chosen chapter";
  // 58500 of 60000 leaves 1500 ms, less than the 2 s limit, so the chapter starts over instead of
  // ending almost at once.
  load("b", 2);
  EXPECT_EQ(player_->indexNow, 2);
  EXPECT_EQ(player_->positionNow, 0ms) << "within 2 s of its end opens at 0";
  // The completed flag decides here: 10000 is far from the end and would otherwise be resumed.
  load("b", 3);
  EXPECT_EQ(player_->indexNow, 3);
  EXPECT_EQ(player_->positionNow, 0ms) << "a completed chapter opens at 0";
}

TEST_F(PlayerLoadTest, LoadingTheReadyBookAgain) {
  addBook("b", 180000, 0, separate(3));
  load("b");
  // Each full load hands its sources to the engine once, so this count tells a reload from a jump.
  const auto setCalls = [&] { return std::count(player_->calls.begin(), player_->calls.end(), "setAudioSources"); };
  load("b");
  EXPECT_EQ(setCalls(), 1) << "without an index: nothing";
  load("b", 2);
  EXPECT_EQ(setCalls(), 1) << "a loaded chapter: a jump, no reload";
  EXPECT_EQ(player_->indexNow, 2);
  ASSERT_TRUE(waitFor([&] { return state().activeChapterOrdinal == 2 || player_->indexNow == 2; }));
  // The book has chapters 0 to 2. An index outside them cannot be a jump, so the load starts again
  // from the stored rows.
  load("b", 9);
  EXPECT_EQ(setCalls(), 2) << "an index not among the chapters reloads";
}

TEST_F(PlayerLoadTest, ARepeatedLoadReturnsAtOnceAndANewerBookSupersedes) {
  addBook("a", 120000, 0, separate(2));
  addBook("b", 120000, 0, separate(2));
  // Neither task is awaited yet, so the second call meets a load of the same book that is still
  // running.
  auto first = session_->load("a");
  auto again = session_->load("a");
  vn::test::await(std::move(again));
  EXPECT_FALSE(state().ready) << "the second call did not wait for the first";
  auto other = session_->load("b");
  vn::test::await(std::move(other));
  // The superseded load must still finish; if it were left hanging, this wait would not end.
  vn::test::await(std::move(first));
  settle();
  EXPECT_EQ(state().bookId, "b");
  EXPECT_TRUE(state().ready);
  // The final state alone would hide a short moment in which the old book was ready, so the whole
  // published history is searched.
  for (const auto& s : published_) EXPECT_FALSE(s.ready && s.bookId == "a") << "A was never published ready";
  EXPECT_EQ(player_->sources.front().tag->id, "b#0");
}

TEST_F(PlayerLoadTest, TheEngineDurationMustMatchTheChapter) {
  addBook("long", 60000, 0, separate(2));
  // The engine reports 1500 ms more than the chapter row says, and the load fails. Below, a
  // difference of exactly 1000 ms is accepted, so the limit lies from 1000 up to but not including
  // 1500.
  player_->durationNow = 61500ms;
  load("long");
  ASSERT_TRUE(state().error);
  EXPECT_EQ(diagnostics::AppLog::errorText(state().error), "Audio duration mismatch: expected 60000ms, native 61500ms");
  EXPECT_TRUE(logged("audio-duration", "native_duration_mismatch expectedMs=60000 actualMs=61500 deltaMs=1500"));
  EXPECT_EQ(player_->calls.back(), "stop") << "the engine is stopped";
  EXPECT_FALSE(registry_->read(nowPlayingProvider));

  addBook("fine", 60000, 0, separate(2));
  player_->durationNow = 61000ms;
  load("fine");
  EXPECT_TRUE(state().ready);
  EXPECT_FALSE(state().error);
}

TEST_F(PlayerLoadTest, AMissingAudioSourceEndsInTheErrorState) {
  auto rows = separate(2);
  // Only the second chapter has a bad reference, yet the whole load fails, and it fails before the
  // engine receives any source.
  rows[1].audioSourceId = QStringLiteral("no-such-source");
  addBook("b", 120000, 0, rows);
  load("b");
  ASSERT_TRUE(state().error);
  EXPECT_EQ(diagnostics::AppLog::errorText(state().error), audio::AudioSourceResolver::kReferenceMissing);
  EXPECT_FALSE(state().ready);
  EXPECT_TRUE(player_->sources.empty());
  EXPECT_FALSE(registry_->read(nowPlayingProvider));
}

TEST_F(PlayerLoadTest, SwitchingAwayFromAPlayingBookMarksItPaused) {
  addBook("a", 120000, 0, separate(2));
  addBook("b", 120000, 0, separate(2));
  load("a");
  // The old place exists only in the engine until it is saved. It has to be read before the
  // sources of the next book replace it, or the 7000 would be lost.
  player_->positionNow = 7000ms;
  clock_->advance(1000ms);
  load("b");
  // The marker holds the time of the switch, not of the load, hence the extra 1000.
  EXPECT_EQ(pausedAt("a"), kStartMs + 1000);
  EXPECT_EQ(chapterRows("a")[0].lastPositionMs, 7000) << "its place was saved first";
}

TEST_F(PlayerLoadTest, DiscardingABook) {
  addBook("a", 120000, 0, separate(2));
  vn::test::await(session_->discardBook("a"));
  EXPECT_EQ(state(), PlayerSessionState::idle()) << "neither loaded nor loading: nothing";
  // Discarding a book the session does not hold must leave the engine alone, since another book
  // could be playing there.
  EXPECT_TRUE(player_->calls.empty());

  // The load is started but not awaited, so the discard meets it halfway. Awaiting it afterwards
  // shows that it ends without bringing the book back.
  auto loading = session_->load("a");
  vn::test::await(session_->discardBook("a"));
  vn::test::await(std::move(loading));
  settle();
  EXPECT_EQ(state(), PlayerSessionState::idle()) << "the running load ended";

  load("a");
  ASSERT_TRUE(state().ready);
  vn::test::await(session_->discardBook("a"));
  EXPECT_EQ(state(), PlayerSessionState::idle());
  EXPECT_FALSE(registry_->read(nowPlayingProvider));
  EXPECT_EQ(player_->calls.back(), "stop");
}

TEST_F(PlayerLoadTest, AnEmbeddedBookLoadsOneSourceAtTheChapterStart) {
  // All chapters lie in one file, so the engine works in file time and the session converts: 70000
  // is chapter 1 at 10000, while the source position stays 70000.
  addBook("e", 180000, 70000, embedded(3));
  load("e");
  EXPECT_EQ(state().topology, AudioTopology::embeddedTimeline);
  ASSERT_EQ(player_->sources.size(), 1u);
  EXPECT_EQ(player_->sources[0].tag->id, "e#source");
  EXPECT_EQ(state().activeChapterOrdinal, 1);
  EXPECT_EQ(state().chapterPosition, 10000ms);
  EXPECT_EQ(state().sourcePosition, 70000ms);
  EXPECT_EQ(player_->positionNow, 70000ms);
}

TEST_F(PlayerLoadTest, AFailedPlayRequestSetsOnlyTheTransportError) {
  addBook("b", 120000, 0, separate(2));
  // Set before the load, because the load itself asks the engine to play.
  player_->playFailure = std::make_exception_ptr(std::runtime_error("no output device"));
  load("b");
  ASSERT_TRUE(waitFor([&] { return state().transport.error != nullptr; }));
  EXPECT_TRUE(state().ready) << "the book stays ready";
  // The session error is the transport's own error here, so clearing that one also clears this
  // one.
  EXPECT_EQ(state().error, state().transport.error);
  EXPECT_FALSE(state().transport.playing);
  EXPECT_TRUE(logged("player-play", "no output device"));
  // Removing the cause is not enough; the error goes only when the engine reports that it plays,
  // which the next line does.
  player_->playFailure = nullptr;
  engineState(true);
  ASSERT_TRUE(waitFor([&] { return state().transport.error == nullptr; })) << "playing and ready clears it";
  EXPECT_FALSE(state().error);
}

TEST_F(PlayerLoadTest, ATransportForAnotherBookIsNeverApplied) {
  addBook("a", 120000, 0, separate(2));
  load("a");
  engineState(false);
  ASSERT_TRUE(waitFor([&] { return !state().transport.playing; }));
  const auto before = state();
  vn::test::await(session_->discardBook("a"));
  // A late engine event, arriving after the book is gone. If it were applied, the idle state would
  // gain a transport that plays.
  engineState(true);
  settle();
  EXPECT_EQ(state(), PlayerSessionState::idle()) << "events after the discard change nothing";
  EXPECT_FALSE(before.transport.playing);
}

}  // namespace
}  // namespace vn::player::test
