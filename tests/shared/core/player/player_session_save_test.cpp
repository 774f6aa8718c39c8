// Saving places and completion, the pause marker, the 5 s timer and smart
// rewind, over the scripted engine and a library database file.
#include "tests/support/player/player_fixture.h"

#include <algorithm>

namespace vn::player::test {
namespace {

using audio::ProcessingState;

using PlayerSaveTest = PlayerFixture;

// Engine fields are written directly, without publishing, so each pass checks what flushNow()
// reads from the engine at that moment.
TEST_F(PlayerSaveTest, NinetyFivePercentCompletesAChapter) {
  addBook("b", 180000, 0, separate(3));
  load("b");
  struct Case {
    int index;
    Ms position;
    bool completed;
  };
  // 95 % of 60000 is 57000: one millisecond less leaves the chapter open. 99000 lies past the end
  // of chapter 1, so the row gets 60000 and the book 1 * 60000 + 60000 = 120000.
  for (const Case& c : {Case{0, 56999ms, false}, Case{0, 57000ms, true}, Case{1, 99000ms, true}}) {
    player_->indexNow = c.index;
    player_->positionNow = c.position;
    vn::test::await(session_->flushNow());
    const auto rows = chapterRows("b");
    EXPECT_EQ(rows[c.index].completedAt.has_value(), c.completed) << c.position.count();
    EXPECT_EQ(rows[c.index].lastPositionMs, std::min<qint64>(c.position.count(), 60000)) << "clamped to the chapter";
    EXPECT_EQ(bookRow("b").lastPositionMs, c.index * 60000 + std::min<qint64>(c.position.count(), 60000));
  }
  EXPECT_TRUE(completions_.empty()) << "a middle chapter does not complete the book";
  // Index 2 is the last chapter and 58000 is past its 57000 mark, so this flush reports the book
  // as complete, and reports it once.
  player_->indexNow = 2;
  player_->positionNow = 58000ms;
  vn::test::await(session_->flushNow());
  ASSERT_EQ(completions_.size(), 1u);
  EXPECT_EQ(completions_[0], std::make_pair(QStringLiteral("b"), QStringLiteral("The Book")));
}

TEST_F(PlayerSaveTest, APauseMarksTheBookAndSavesAtOnce) {
  addBook("b", 180000, 0, separate(3));
  load("b");
  // Drops what the load uploaded, so that whatever arrives below comes from the pause.
  uploads_.clear();
  player_->positionNow = 12000ms;
  // Stays below the 5000 ms of the save timer, so the upload below cannot be a timer tick. It also
  // moves the clock off its start, which shows that the marker holds the moment of the pause.
  clock_->advance(1500ms);
  engineState(false);
  ASSERT_TRUE(waitFor([&] { return !uploads_.empty(); }));
  EXPECT_EQ(pausedAt("b"), kStartMs + 1500);
  EXPECT_EQ(uploads_.back(), (ProgressUpload{"b", 12000, 180000, false, true})) << "immediate: not playing";
  EXPECT_EQ(chapterRows("b")[0].lastPositionMs, 12000);
  ASSERT_TRUE(waitFor([&] { return !state().transport.playing; }));
}

TEST_F(PlayerSaveTest, TheTimerSavesEveryFiveSecondsWhilePlaying) {
  addBook("b", 180000, 0, separate(3));
  load("b");
  uploads_.clear();
  player_->positionNow = 4000ms;
  // 4999 ms and then 1 ms more bracket the tick at exactly 5000 ms. The timer runs on the test
  // clock, so it moves only with advance().
  clock_->advance(4999ms);
  settle();
  EXPECT_TRUE(uploads_.empty());
  clock_->advance(1ms);
  ASSERT_TRUE(waitFor([&] { return uploads_.size() == 1; }));
  EXPECT_EQ(uploads_[0], (ProgressUpload{"b", 4000, 180000, false, false})) << "not immediate while playing";
  // The position is read when the tick comes: the second upload carries 9000, set after the first
  // tick.
  player_->positionNow = 9000ms;
  clock_->advance(5000ms);
  ASSERT_TRUE(waitFor([&] { return uploads_.size() == 2; }));
  EXPECT_EQ(uploads_[1].positionMs, 9000);
}

TEST_F(PlayerSaveTest, AFailedTimerSaveReachesTheUncaughtHookAndTheTimerGoesOn) {
  addBook("b", 180000, 0, separate(3));
  load("b");
  // The trigger makes SQLite refuse every update of a chapter row, so the save fails with a real
  // database error and the timer itself is left alone.
  vn::test::await(db_->customStatement(QStringLiteral(
      "CREATE TRIGGER no_saves BEFORE UPDATE ON book_chapters BEGIN SELECT RAISE(ABORT, 'disk full'); END")));
  player_->positionNow = 3000ms;
  clock_->advance(5000ms);
  // Wait for the failure before dropping the trigger; otherwise the first save might still go
  // through and the test would not see a failed tick.
  ASSERT_TRUE(waitFor([&] { return logged("platform", "disk full"); }));
  vn::test::await(db_->customStatement(QStringLiteral("DROP TRIGGER no_saves")));
  clock_->advance(5000ms);
  // The engine has stood at 3000 ms all along, so finding it in the row proves that a tick after
  // the failed one wrote it.
  ASSERT_TRUE(waitFor([&] { return chapterRows("b")[0].lastPositionMs == 3000; })) << "the next tick saved";
}

// The engine drops the book: no sound device could be opened, reported on
// its streams once playing, or by the play request of the load itself.
TEST_F(PlayerSaveTest, AnEngineThatLosesTheBookKeepsTheListenersPlaceAndTheNextLoadOpensItAgain) {
  // One exception object serves both cases: reported through fail() while playing, or thrown at
  // the load's play request through playFailure.
  const auto lost = std::make_exception_ptr(audio::AudioOutputError("No sound device could be opened"));
  // An engine without sources: idle, no current item, position 0. That 0 is what must not be
  // saved, since it would replace the stored 90000.
  const auto empty = [](vn::test::FakeAudioPlayer& p) {
    p.playingNow = false;
    p.stateNow = ProcessingState::idle;
    p.indexNow.reset();
    p.positionNow = 0ms;
  };
  struct Case {
    const char* name;
    bool whilePlaying;  // else at the load's play request
  };
  // The case name doubles as the book id, so each case has its own rows and starts from an
  // untouched place.
  for (const Case c : {Case{"while playing", true}, Case{"at the play request", false}}) {
    SCOPED_TRACE(c.name);
    addBook(c.name, 180000, 90000, separate(3));
    if (!c.whilePlaying) {
      // Here the engine empties itself while it takes the sources, so the play request that
      // follows in the same load meets the failure.
      player_->whileSettingSources = [empty, lost](vn::test::FakeAudioPlayer& p) -> QCoro::Task<void> {
        empty(p);
        p.playFailure = lost;
        p.publish();
        co_return;
      };
    }
    load(c.name);
    // Taken after the load, so the comparison further down shows only what the timer or the flush
    // changed.
    const std::vector<db::BookChapter> saved = chapterRows(c.name);
    if (c.whilePlaying) {
      ASSERT_TRUE(state().ready);
      // The empty state is published before the error, so for a moment the session sees position 0
      // with no reason given. It must not take that for the listener's place.
      empty(*player_);
      player_->publish();
      player_->fail(lost);
    }
    ASSERT_TRUE(waitFor([&] { return state().error != nullptr; }));
    EXPECT_FALSE(state().ready) << "the engine holds nothing, so the next load must open the book";
    EXPECT_FALSE(state().transport.playing);
    EXPECT_EQ(state().bookId, c.name);
    // 90000 is 60000 + 30000: chapter 1 at 30000 ms, the place the book was loaded at.
    EXPECT_EQ(state().activeChapterOrdinal, 1);
    EXPECT_EQ(state().chapterPosition, 30000ms) << "the place shown is the listener's";
    EXPECT_TRUE(logged(c.whilePlaying ? "player-engine" : "player-play"));

    // Neither the timer nor a flush writes the empty engine's start over the place.
    clock_->advance(5000ms);
    settle();
    vn::test::await(session_->flushNow());
    EXPECT_EQ(bookRow(c.name).lastPositionMs, 90000);
    for (size_t i = 0; i < saved.size(); ++i) EXPECT_EQ(chapterRows(c.name)[i].lastPositionMs, saved[i].lastPositionMs);

    // Both failures have to be lifted, or the load below would run into them again.
    player_->whileSettingSources = {};
    player_->playFailure = nullptr;
    const auto opened = std::count(player_->calls.begin(), player_->calls.end(), "setAudioSources");
    load(c.name);
    // One more setAudioSources proves a full load. Had the book still counted as open, the same
    // call could have passed for a jump within it.
    EXPECT_EQ(std::count(player_->calls.begin(), player_->calls.end(), "setAudioSources"), opened + 1);
    EXPECT_TRUE(state().ready);
    EXPECT_EQ(state().error, nullptr);
    EXPECT_EQ(player_->indexNow, 1);
    EXPECT_EQ(player_->positionNow, 30000ms);
  }
}

TEST_F(PlayerSaveTest, TheEndOfTheLastItemCompletesTheBook) {
  // The stored place 60000 is exactly where the second file begins, so the book opens in item 1,
  // its last.
  addBook("b", 120000, 60000, separate(2));
  load("b");
  ASSERT_EQ(player_->indexNow, 1);
  player_->positionNow = 40000ms;  // short of 95 %: the engine says it ended
  engineState(true, ProcessingState::completed);
  ASSERT_TRUE(waitFor([&] { return !completions_.empty(); }));
  const auto rows = chapterRows("b");
  EXPECT_TRUE(rows[1].completedAt);
  // The place stays at 40000 and is not moved up to the chapter's length: marking a chapter
  // complete does not change where it was left.
  EXPECT_EQ(rows[1].lastPositionMs, 40000);
  EXPECT_EQ(completions_[0].second, "The Book");
  ASSERT_TRUE(waitFor([&] { return state().transport.completed; }));
}

TEST_F(PlayerSaveTest, AFinishedBookHeardAgainAwayFromItsEndIsInProgressAgain) {
  addBook("b", 120000, 120000, separate(2));
  load("b");
  struct Case {
    const char* what;
    bool playing;
    ProcessingState engine;
    int index;
    Ms position;
    bool stillFinished;
  };
  // The finish is taken back only when the book is playing, the engine has not completed and the
  // place lies before the last 5 %. The first three cases each break at least one of these; the
  // last meets them all.
  const Case cases[] = {
      {"sought back while paused", false, ProcessingState::ready, 0, 30000ms, true},
      {"the engine stopped at the end", true, ProcessingState::completed, 1, 60000ms, true},
      {"playing the last 5 %", true, ProcessingState::ready, 1, 58000ms, true},
      {"playing after seeking back", true, ProcessingState::ready, 0, 30000ms, false},
  };
  for (const Case& c : cases) {
    // Set anew for each case, so no case depends on what the one before it left in the row.
    vn::test::await(dao_->markFinished("b"));
    player_->playingNow = c.playing;
    player_->stateNow = c.engine;
    player_->indexNow = c.index;
    player_->positionNow = c.position;
    vn::test::await(session_->flushNow());
    const db::Book row = bookRow("b");
    EXPECT_EQ(row.finishedAt.has_value(), c.stillFinished) << c.what;
    // The place is written in every case, whether or not the finish stays: 1 * 60000 + 58000 =
    // 118000 for the third.
    EXPECT_EQ(row.lastPositionMs, c.index * 60000 + c.position.count()) << c.what << ": the place is kept";
  }
}

TEST_F(PlayerSaveTest, TheListeningPlaceIsTheEnginesOnlyWhileTheBookIsHeld) {
  addBook("s", 180000, 0, separate(3));
  addBook("e", 180000, 0, embedded(3));
  const auto place = [&] { return registry_->read(listeningPlaceProvider); };
  struct Case {
    const char* what;
    bool playing;
    ProcessingState engine;
    std::optional<int> index;
    Ms position;
    std::optional<QString> book;  // none: no place
    qint64 globalMs;
    int ordinal;
    qint64 localMs;
    // Sound is coming or about to come. It differs from playing, which is only the request: at the
    // end of the book the request still stands, yet nothing is heard. Buffering counts as heard.
    bool heard;
    bool finished;
  };
  // With separate files the engine's index is the chapter and its position is local, so global =
  // index * 60000 + position: 1 * 60000 + 20000 = 80000, and 2 * 60000 + 5000 = 125000.
  const Case separateCases[] = {
      {"playing", true, ProcessingState::ready, 1, 20000ms, "s", 80000, 1, 20000, true, false},
      {"paused", false, ProcessingState::ready, 2, 5000ms, "s", 125000, 2, 5000, false, false},
      {"buffering", true, ProcessingState::buffering, 0, 7000ms, "s", 7000, 0, 7000, true, false},
      {"at the end, still asked to play", true, ProcessingState::completed, 2, 60000ms, "s", 180000, 2, 60000, false,
       true},
      {"the engine lost its sources", false, ProcessingState::idle, std::nullopt, 0ms, std::nullopt, 0, 0, 0, false,
       false},
  };
  // With embedded chapters there is one source, so the index stays 0 and the engine's position is
  // already global. The chapter comes from the marks: 70000 is 10000 into chapter 1, and 150000 is
  // 30000 into chapter 2.
  const Case embeddedCases[] = {
      {"playing in the second chapter", true, ProcessingState::ready, 0, 70000ms, "e", 70000, 1, 10000, true, false},
      {"paused in the last", false, ProcessingState::ready, 0, 150000ms, "e", 150000, 2, 30000, false, false},
  };
  // The cases parameter is generic because the two arrays differ in length; taken by reference
  // they stay arrays, which the loop needs.
  const auto check = [&](const QString& bookId, const auto& cases) {
    load(bookId);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      player_->indexNow = c.index;
      player_->positionNow = c.position;
      engineState(c.playing, c.engine);
      settle();
      const ListeningPlace now = place();
      EXPECT_EQ(now.bookId, c.book);
      // With no book there is no place to compare; the zeros in that row are only fillers.
      if (!c.book) continue;
      EXPECT_EQ(now.positionMs, c.globalMs);
      EXPECT_EQ(now.chapterOrdinal, c.ordinal);
      EXPECT_EQ(now.chapterPositionMs, c.localMs);
      EXPECT_EQ(now.playing, c.heard);
      EXPECT_EQ(now.playRequested, c.playing);
      EXPECT_EQ(now.finished, c.finished);
      EXPECT_EQ(now.durationMs, 180000);
    }
  };
  check("s", separateCases);
  check("e", embeddedCases);

  // Discarding must empty the whole place, not just its book id, so it is compared with a default
  // one.
  vn::test::await(session_->discardBook("e"));
  EXPECT_EQ(place(), ListeningPlace{}) << "a discarded book leaves no place";
  addBook("t", 120000, 0, separate(2));
  load("e");
  std::vector<std::optional<QString>> books;
  QObject watching;
  // The watch starts while "e" is held. The first value it gets has to be "no place", so that the
  // old book's position is never shown as that of the new one.
  registry_->watch(listeningPlaceProvider, &watching, [&](const ListeningPlace& p) { books.push_back(p.bookId); });
  load("t");
  ASSERT_FALSE(books.empty());
  EXPECT_EQ(books.front(), std::nullopt) << "while the next book loads there is no place";
  EXPECT_EQ(place().bookId, "t");
}

TEST_F(PlayerSaveTest, SmartRewindFollowsThePause) {
  addBook("b", 180000, 0, separate(3));
  load("b");
  std::vector<SmartRewindEvent> events;
  registry_->watch(smartRewindEventProvider, &context_, [&](const std::optional<SmartRewindEvent>& e) {
    // The provider can also hold no event; only real ones are counted.
    if (e) events.push_back(*e);
  });
  struct Case {
    qint64 pauseMs;
    std::optional<qint64> landedMs;
  };
  // All start from 30000 ms. A pause of 2 s moves nothing, 30 s takes back 3000 (27000), 5 min
  // takes back 10000 (20000) and 2 h takes back 20000 (10000).
  for (const Case& c : {Case{2000, std::nullopt}, Case{30000, 27000}, Case{300000, 20000}, Case{7200000, 10000}}) {
    // Set again each time, since the case before may have rewound the engine.
    player_->positionNow = 30000ms;
    engineState(false);
    // The marker must be there before it is overwritten; a late write of the real pause time would
    // replace the backdated one.
    ASSERT_TRUE(waitFor([&] { return pausedAt("b").has_value(); }));
    // Backdating the marker makes the pause look pauseMs long without moving the clock, and so
    // without setting off timers that run on it.
    prefs_->setInt("paused_at_b", clock_->nowMs() - c.pauseMs);
    player_->seeks.clear();
    engineState(true);
    ASSERT_TRUE(waitFor([&] { return !pausedAt("b"); })) << "resuming removes the marker";
    settle();
    if (!c.landedMs) {
      EXPECT_TRUE(player_->seeks.empty()) << c.pauseMs;
      continue;
    }
    ASSERT_TRUE(waitFor([&] { return !player_->seeks.empty(); })) << c.pauseMs;
    EXPECT_EQ(player_->positionNow.count(), *c.landedMs) << c.pauseMs;
  }
  // Four pauses give three events: the one too short to rewind publishes nothing and uses up no
  // sequence number.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0], (SmartRewindEvent{"b", 27000, 1}));
  EXPECT_EQ(events[2].sequence, 3);
  // requestedMs is 30000 - 3000. verifiedMs is where the engine stood after the seek, and deltaMs
  // is the difference between the two.
  EXPECT_TRUE(logged("smart-rewind", "pauseMs=30000 rewindMs=3000 requestedMs=27000 verifiedMs=27000 deltaMs=0"));
}

TEST_F(PlayerSaveTest, APlaceTheListenerPickedIsNotRewound) {
  addBook("b", 180000, 0, separate(3));
  load("b");
  player_->positionNow = 30000ms;
  engineState(false);
  ASSERT_TRUE(waitFor([&] { return pausedAt("b").has_value(); }));
  // Five minutes would take back 10 s, so an empty seek list below can only come from the skip.
  prefs_->setInt("paused_at_b", clock_->nowMs() - 300000);
  session_->skipRewindOnNextPlay();  // a word of the reader, chosen while paused
  // Checked without waiting: the marker has to be gone when skipRewindOnNextPlay() returns,
  // because the play may follow at once.
  EXPECT_FALSE(pausedAt("b")) << "gone before the play it precedes";
  player_->seeks.clear();
  engineState(true);
  settle();
  EXPECT_TRUE(player_->seeks.empty());
  EXPECT_EQ(player_->positionNow, 30000ms);
}

TEST_F(PlayerSaveTest, SmallMovesAreSkippedAndTheStartIsTheFloor) {
  addBook("b", 180000, 0, separate(3));
  load("b");
  // Two hours ask for a rewind of 20 s, more than either starting position has before it, so both
  // plans end at 0 and differ only in how far they move.
  auto resumeAfterLongPause = [&](Ms at) {
    player_->positionNow = at;
    engineState(false);
    ASSERT_TRUE(waitFor([&] { return pausedAt("b").has_value(); }));
    prefs_->setInt("paused_at_b", clock_->nowMs() - 7200000);
    player_->seeks.clear();
    engineState(true);
    ASSERT_TRUE(waitFor([&] { return !pausedAt("b"); }));
    settle();
  };
  resumeAfterLongPause(400ms);
  EXPECT_TRUE(player_->seeks.empty()) << "a move of 400 ms is not worth it";
  // From 1000 ms the move to 0 is long enough to be made, and the target stops at 0 and does not
  // go negative.
  resumeAfterLongPause(1000ms);
  ASSERT_TRUE(waitFor([&] { return !player_->seeks.empty(); }));
  EXPECT_EQ(player_->positionNow, 0ms);
}

TEST_F(PlayerSaveTest, ARewindCrossesIntoTheChapterBefore) {
  // The place is 304000. Five minutes take back 10000, which leaves 294000 = 4 * 60000 + 54000, so
  // the seek has to name item 4 and not only a position.
  addBook("b", 360000, 5 * 60000 + 4000, separate(6));
  load("b");
  ASSERT_EQ(player_->indexNow, 5);
  engineState(false);
  ASSERT_TRUE(waitFor([&] { return pausedAt("b").has_value(); }));
  prefs_->setInt("paused_at_b", clock_->nowMs() - 300000);
  player_->seeks.clear();
  engineState(true);
  ASSERT_TRUE(waitFor([&] { return !player_->seeks.empty(); }));
  EXPECT_EQ(player_->seeks[0], std::make_pair(54000ms, std::optional<int>(4))) << "6 s before the end of chapter 5";
}

TEST_F(PlayerSaveTest, AChapterJumpForgetsThePause) {
  addBook("b", 180000, 0, separate(3));
  load("b");
  engineState(false);
  ASSERT_TRUE(waitFor([&] { return pausedAt("b").has_value(); }));
  // For a book that is already loaded this is a jump. The pause belonged to the place that was
  // left, and keeping its marker would rewind the chapter just picked at the next play.
  load("b", 2);
  ASSERT_TRUE(waitFor([&] { return player_->indexNow == 2; }));
  EXPECT_FALSE(pausedAt("b"));
}

}  // namespace
}  // namespace vn::player::test
