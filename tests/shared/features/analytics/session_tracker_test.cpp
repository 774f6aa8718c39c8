// The listening recorder: the rows a stretch of listening leaves, how pauses,
// seeks, speed, the read-along view and the app's lifecycle shape a session,
// and what a failed write keeps.
#include "tests/shared/features/analytics/session_tracker_fixture.h"

#include "shared/core/db/daos/analytics_dao.h"
#include "tests/support/data_folder/app_log_lines.h"

namespace vn::analytics::test {
namespace {

using lifecycle::AppLifecycleState;

// Session and event times are stored in whole seconds. Expected times in milliseconds are cut down
// the same way before they are compared.
qint64 secs(qint64 ms) { return ms / 1000; }

class SessionTracker : public SessionTrackerFixture {};

TEST_F(SessionTracker, PlayAndPauseWriteTheSessionItsPositionsAndTheDay) {
  loadBook();
  play();
  ASSERT_TRUE(tracker->openSessionId());
  EXPECT_EQ(postedOf<events::SessionStarted>().size(), 1u);
  // Thirty samples of 5 s. At normal speed from position 0, book time and elapsed time are the
  // same number, which the checks below rely on.
  playFor(150'000);
  pause();

  const auto all = sessions();
  ASSERT_EQ(all.size(), 1u);
  const db::ResultRow& row = all.front();
  EXPECT_EQ(integer(row, "total_played_ms"), 150'000);
  EXPECT_EQ(integer(row, "threshold_reached"), 1);
  EXPECT_EQ(integer(row, "pause_count"), 1);
  EXPECT_EQ(integer(row, "start_position_ms"), 0);
  EXPECT_EQ(integer(row, "end_position_ms"), 150'000);
  EXPECT_EQ(integer(row, "started_at"), secs(startMs()));
  EXPECT_EQ(integer(row, "ended_at"), secs(startMs() + 150'000));
  // The time in each view adds up to the played time: all 150 s go to the cover and none to
  // reading along.
  EXPECT_EQ(integer(row, "cover_ms"), 150'000) << "the read-along view was hidden";
  EXPECT_EQ(integer(row, "read_along_ms"), 0);

  // One event per minute of book time, stamped when it was reached, and one at the pause.
  const auto events = rows(QStringLiteral("SELECT * FROM progress_events ORDER BY id"));
  ASSERT_EQ(events.size(), 3u);
  // The first two are full minutes, the last is where the pause came. The same numbers serve as
  // offsets from the start time.
  const qint64 positions[] = {60'000, 120'000, 150'000};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(integer(events[i], "position_ms"), positions[i]);
    EXPECT_EQ(integer(events[i], "recorded_at"), secs(startMs() + positions[i]));
    EXPECT_EQ(integer(events[i], "total_duration_ms"), 3'600'000);
  }
  // 150 s at 150 words a minute; 2.5 minutes round to 3.
  const auto day = rows(QStringLiteral("SELECT * FROM daily_word_stats WHERE date = '2024-06-03'"));
  ASSERT_EQ(day.size(), 1u);
  EXPECT_EQ(integer(day.front(), "words_read"), 375);
  EXPECT_EQ(integer(day.front(), "minutes_listened"), 3);
  EXPECT_EQ(count(QStringLiteral("SELECT session_count AS n FROM activity_hours WHERE hour_of_day = 9")), 1);
  EXPECT_TRUE(postedOf<events::SessionEnded>().empty()) << "a pause keeps the session open";

  // A short pause resumes the same session; the pause adds nothing.
  wait(599'000);
  // The wait was 599 s, one second short of the gap that closes a session, so this play goes on
  // with the same row.
  play();
  playFor(30'000);
  pause();
  EXPECT_EQ(sessions().size(), 1u);
  // 150 s and 30 s of playing; the 599 s between them are not listening.
  EXPECT_EQ(integer(sessions().front(), "total_played_ms"), 180'000);
  EXPECT_EQ(integer(sessions().front(), "pause_count"), 2);
  const auto dayAfter = rows(QStringLiteral("SELECT * FROM daily_word_stats"));
  // The first tick after the long pause writes at once (a minute since the
  // last write), so 5 s and 25 s are estimated apart: 12.5 and 62.5 round up.
  EXPECT_EQ(integer(dayAfter.front(), "words_read"), 375 + 13 + 63);
  // 180 s are exactly 3 minutes, and 3 were already stored when 2.5 was rounded up, so the last
  // delta is 0.
  EXPECT_EQ(integer(dayAfter.front(), "minutes_listened"), 3) << "minutes are added as deltas";

  // Ending posts the event and runs the refresh once. Neither of the two pauses did that.
  await(tracker->endOpenSession());
  const auto ended = postedOf<events::SessionEnded>();
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_TRUE(ended.front().thresholdReached);
  EXPECT_EQ(refreshes, 1);
  EXPECT_FALSE(tracker->openSessionId());
  EXPECT_EQ(integer(sessions().front(), "ended_at"), secs(startMs() + 150'000 + 599'000 + 30'000))
      << "closing while paused ends the session at the pause";
}

TEST_F(SessionTracker, APauseOfTenMinutesEndsTheSessionAtThePause) {
  loadBook();
  play();
  playFor(20'000);
  pause();
  // The wait is exactly the limit, which is enough. No play or other event is needed to close the
  // session.
  wait(600'000);  // the gap timer fires
  EXPECT_FALSE(tracker->openSessionId());
  ASSERT_EQ(postedOf<events::SessionEnded>().size(), 1u);
  // 20 s of listening are too short for the threshold that the 150 s of the test before reached.
  EXPECT_FALSE(postedOf<events::SessionEnded>().front().thresholdReached);
  // The end is 20 s after the start, not 620 s: the time spent waiting does not belong to the
  // session.
  EXPECT_EQ(integer(sessions().front(), "ended_at"), secs(startMs() + 20'000));
  play();
  EXPECT_EQ(sessions().size(), 2u) << "playing again opens a new session";
}

TEST_F(SessionTracker, AnIgnoredPauseWithinTwoSecondsIsNotCounted) {
  struct Case {
    qint64 afterMs;
    qint64 counted;
  } cases[] = {{2'000, 0}, {3'000, 1}};
  for (const Case& c : cases) {
    // A book of its own for each case ends the session before it, so the pause count starts from 0
    // again.
    loadBook(QStringLiteral("book-") + QString::number(c.afterMs));
    play();
    playFor(5'000);
    // From here the next pause is forgiven for 2 s. One that comes at exactly 2,000 ms is not
    // counted, one at 3,000 ms is.
    tracker->ignoreNextPause();
    playback->position += c.afterMs;
    // The clock moves without a separate settle, so the pause follows directly after the time that
    // is being tested.
    clock->advance(std::chrono::milliseconds(c.afterMs));
    pause();
    EXPECT_EQ(tracker->state().pauseCount, c.counted) << c.afterMs;
    // The deadline went with that halt: the next pause counts.
    play();
    playFor(5'000);
    pause();
    // The first case ends at 1 and the second at 2, so one call forgives one pause at most.
    EXPECT_EQ(tracker->state().pauseCount, c.counted + 1) << c.afterMs;
  }
}

TEST_F(SessionTracker, ASeekBackCountsUnlessItIsTheSmartRewind) {
  loadBook();
  play();
  playFor(60'000);
  // The rewind lands at 57,500; a jump to 55,000 is 2,500 from it: the same move.
  rewinds->publish(QStringLiteral("book-1"), 57'500);
  // Settled before the jump, so that the recorder already knows the rewind when the move arrives.
  settle();
  playback->jump(60'000, 55'000);
  settle();
  EXPECT_EQ(tracker->state().seekBackCount, 0);
  // 2,501 away is the user's own.
  rewinds->publish(QStringLiteral("book-1"), 57'501);
  settle();
  // The target is 55,000 and the rewind said 57,501. The distance of 2,501 is one more than
  // allowed, so the move counts.
  playback->jump(56'000, 55'000);
  settle();
  EXPECT_EQ(tracker->state().seekBackCount, 1);
  // A rewind that arrives after its jump takes the count back.
  playback->jump(50'000, 40'000);
  settle();
  EXPECT_EQ(tracker->state().seekBackCount, 2);
  // The jump landed at 40,000 and was counted as the user's. This rewind is 1,000 from it and
  // within 10 s, so the count drops from 2 to 1.
  rewinds->publish(QStringLiteral("book-1"), 41'000);
  settle();
  EXPECT_EQ(tracker->state().seekBackCount, 1);
  // Too late: more than 10 s after the jump.
  playback->jump(40'000, 30'000);
  settle();
  // The rewind below names the exact target of the jump, so the age of 10,001 ms is what keeps the
  // count at 2.
  wait(10'001);
  rewinds->publish(QStringLiteral("book-1"), 30'000);
  settle();
  EXPECT_EQ(tracker->state().seekBackCount, 2);
}

TEST_F(SessionTracker, SpeedChangesAndRunAheadPositionsCreditWallTimeAtTheSpeed) {
  loadBook();
  play();
  // Changed before any time has passed, so the whole session runs at 1.5.
  playback->changeSpeed(1.5);
  settle();
  playFor(5'000);  // +7,500 at 1.5
  EXPECT_EQ(tracker->state().playedMs, 7'500);
  // A position that ran 30 s ahead without a jump still credits 7,500, and
  // the heard stretch is taken to lie just before the new position.
  playback->position += 30'000;
  clock->advance(std::chrono::milliseconds(5'000));
  settle();
  // The expected advance is 5,000 x 1.5 = 7,500, and 30,000 is far more than 2 s beyond it. The
  // credit is 7,500 again, for 15,000 in all.
  EXPECT_EQ(tracker->state().playedMs, 15'000);
  EXPECT_DOUBLE_EQ(tracker->state().speed, 1.5);
  // The pause writes the day's words: 15 s of book time are a quarter of a minute, 37.5 words,
  // rounded up to 38. The 10 s of wall time would give just 25.
  pause();
  // 15 s heard at 150 words a minute.
  EXPECT_EQ(integer(rows(QStringLiteral("SELECT words_read FROM daily_word_stats")).front(), "words_read"), 38);
  EXPECT_DOUBLE_EQ(std::get<double>(sessions().front().value(QStringLiteral("playback_speed"))), 1.5);
}

TEST_F(SessionTracker, ReadAlongTimeCountsOnlyInTheForeground) {
  loadBook();
  play();
  // The view is set and settled before time passes, so the whole first stretch counts as reading
  // along.
  mode->set(audio::PlayerMode::lyrics);
  settle();
  playFor(10'000);
  // The lyrics view stays selected, but nobody can follow it in a hidden window. The next 10 s
  // therefore go to the cover.
  tracker->onAppLifecycleChanged(AppLifecycleState::hidden);
  settle();
  playFor(10'000);
  EXPECT_TRUE(tracker->openSessionId()) << "playing goes on in the background";
  pause();
  const auto row = sessions().front();
  EXPECT_EQ(integer(row, "read_along_ms"), 10'000);
  EXPECT_EQ(integer(row, "lyrics_ms"), 10'000);
  EXPECT_EQ(integer(row, "cover_ms"), 10'000);
  // The day's row takes the foreground time as well, not the full 20 s that were played.
  EXPECT_EQ(integer(rows(QStringLiteral("SELECT read_along_ms FROM daily_word_stats")).front(), "read_along_ms"), 10'000);
}

TEST_F(SessionTracker, GoingToTheBackgroundWhilePausedEndsTheSessionAtThePause) {
  loadBook();
  play();
  playFor(30'000);
  pause();
  // 40 s are far below the ten-minute gap, so what closes the session is going to the background
  // and not the timer.
  wait(40'000);
  tracker->onAppLifecycleChanged(AppLifecycleState::hidden);
  settle();
  EXPECT_FALSE(tracker->openSessionId());
  // The end is the pause at 30 s, not the moment of hiding at 70 s.
  EXPECT_EQ(integer(sessions().front(), "ended_at"), secs(startMs() + 30'000));
}

TEST_F(SessionTracker, ChangingTheBookEndsTheSessionAndStartsAnother) {
  loadBook(QStringLiteral("a"));
  play();
  playFor(20'000);
  // Playback never stops here and play() is not called again. The new book alone closes the first
  // session and opens the second.
  loadBook(QStringLiteral("b"));
  const auto all = sessions();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].value(QStringLiteral("book_id")), db::SqlValue(QStringLiteral("a")));
  // 20 s are less than the minute between regular writes, so this total comes from the write made
  // on closing.
  EXPECT_EQ(integer(all[0], "total_played_ms"), 20'000);
  EXPECT_EQ(all[1].value(QStringLiteral("book_id")), db::SqlValue(QStringLiteral("b")));
  // Just the session of "a" has ended; that of "b" is still open.
  EXPECT_EQ(postedOf<events::SessionEnded>().size(), 1u);
}

TEST_F(SessionTracker, ASessionThatEndsWithNothingPlayedRefreshesNothing) {
  loadBook();
  play();
  // Going idle ends the session at once, where a pause would keep it open.
  playback->stop();
  settle();
  EXPECT_EQ(postedOf<events::SessionEnded>().size(), 1u);
  // The end is still announced, but with no played time there is nothing new for the statistics to
  // show.
  EXPECT_EQ(refreshes, 0);
}

TEST_F(SessionTracker, AFailedWriteKeepsItsWordsMinutesAndEventsForTheNext) {
  loadBook();
  play();
  playFor(65'000);  // one flush went through at 60 s
  // The next write fails inside its transaction.
  await(db->customStatement(QStringLiteral("ALTER TABLE progress_events RENAME TO progress_events_away")));
  // The write due at 120 s falls into this stretch and fails, while playback goes on to 125 s.
  playFor(60'000);
  const auto logged = vn::test::appLogLines(folder.path());
  const bool reported = std::any_of(logged.begin(), logged.end(), [](const nlohmann::json& line) {
    // The default covers log lines without this field, which would otherwise throw.
    return line.value("feature", std::string()) == "session-recorder";
  });
  EXPECT_TRUE(reported) << vn::test::appLogText(folder.path()).toStdString();
  await(db->customStatement(QStringLiteral("ALTER TABLE progress_events_away RENAME TO progress_events")));
  // With the table back, the pause writes again and takes along what the failed write had kept.
  pause();
  EXPECT_EQ(integer(sessions().front(), "total_played_ms"), 125'000);
  // The event at 60 s came from the first write, the one at 120 s was kept from the failed one,
  // and the one at 125 s is the pause.
  EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS n FROM progress_events")), 3);
  const auto day = rows(QStringLiteral("SELECT * FROM daily_word_stats")).front();
  EXPECT_EQ(integer(day, "words_read"), 313) << "125 s at 150 words a minute, counted once";
  // 125 s are a little over 2 minutes and round down. Adding the kept minutes twice would give 3.
  EXPECT_EQ(integer(day, "minutes_listened"), 2);
}

// Tells whether some line of the app log in this folder carries the given feature name. Lines
// without one compare as empty text and are passed over.
bool loggedUnder(const QString& folder, const std::string& feature) {
  const auto logged = vn::test::appLogLines(folder);
  return std::any_of(logged.begin(), logged.end(),
                     [&](const nlohmann::json& line) { return line.value("feature", std::string()) == feature; });
}

TEST_F(SessionTracker, AStartThatFailsLeavesNoSessionAndTheNextPlayTriesAgain) {
  loadBook();
  // Renaming the table makes the insert of the session row fail, and the start with it.
  await(db->customStatement(QStringLiteral("ALTER TABLE listening_sessions RENAME TO listening_sessions_away")));
  play();
  EXPECT_FALSE(tracker->openSessionId());
  EXPECT_TRUE(postedOf<events::SessionStarted>().empty());
  EXPECT_TRUE(loggedUnder(folder.path(), "session-recorder")) << vn::test::appLogText(folder.path()).toStdString();
  await(db->customStatement(QStringLiteral("ALTER TABLE listening_sessions_away RENAME TO listening_sessions")));
  // The fake still reports playing for this minute, but without an open session nothing is
  // recorded.
  playFor(60'000);
  EXPECT_TRUE(rows(QStringLiteral("SELECT * FROM daily_word_stats")).empty()) << "no ticker ran for the failed start";
  // A second play() alone would emit nothing, because the flag is already true. The pause sets it
  // back so that the next play is a real change.
  pause();
  play();
  ASSERT_TRUE(tracker->openSessionId()) << "the next play starts the session";
  EXPECT_EQ(postedOf<events::SessionStarted>().size(), 1u);
  playFor(10'000);
  pause();
  ASSERT_EQ(sessions().size(), 1u);
  // The total covers the 10 s after the successful start. The minute that played without a session
  // is not added later.
  EXPECT_EQ(integer(sessions().front(), "total_played_ms"), 10'000);
}

TEST_F(SessionTracker, AnEndWhoseLastWriteFailsStillEndsTheSessionWithWhatWasWritten) {
  loadBook();
  play();
  playFor(65'000);  // one flush went through at 60 s
  await(db->customStatement(QStringLiteral("ALTER TABLE progress_events RENAME TO progress_events_away")));
  // The last 5 s are still unwritten, and writing them fails inside the end itself. Waiting for
  // the call must not throw.
  await(tracker->endOpenSession());
  // A failure while ending is logged under its own name, apart from that of the regular writes.
  EXPECT_TRUE(loggedUnder(folder.path(), "session-recorder-end")) << vn::test::appLogText(folder.path()).toStdString();
  EXPECT_FALSE(tracker->openSessionId());
  EXPECT_EQ(postedOf<events::SessionEnded>().size(), 1u);
  await(db->customStatement(QStringLiteral("ALTER TABLE progress_events_away RENAME TO progress_events")));
  ASSERT_EQ(sessions().size(), 1u);
  // 60 of the 65 s were stored. The session is closed all the same, so the remaining 5 s have no
  // later write to go with.
  EXPECT_EQ(integer(sessions().front(), "total_played_ms"), 60'000) << "what the last good write left";
}

TEST_F(SessionTracker, ASessionPastMidnightCountsEverythingOnTheDayItStarted) {
  // Set before the book is loaded, so the session starts two minutes before midnight and the 240 s
  // end at 00:02.
  clock->set(QDateTime(QDate(2024, 6, 3), QTime(23, 58), Qt::LocalTime).toMSecsSinceEpoch());
  loadBook();
  play();
  playFor(240'000);
  pause();
  const auto days = rows(QStringLiteral("SELECT * FROM daily_word_stats ORDER BY date"));
  // The writes after midnight go to the row of 3 June too. Splitting by the calendar would leave a
  // second row here.
  ASSERT_EQ(days.size(), 1u);
  EXPECT_EQ(days.front().value(QStringLiteral("date")), db::SqlValue(QStringLiteral("2024-06-03")));
  EXPECT_EQ(integer(days.front(), "words_read"), 600) << "4 minutes at 150 words a minute";
  EXPECT_EQ(integer(days.front(), "minutes_listened"), 4);
}

// A chapter that fills its own file: it starts at 0 there and ends at its length.
db::BookChapter fileChapter(int index, qint64 durationMs) {
  db::BookChapter c;
  c.bookId = QStringLiteral("book-1");
  c.chapterIndex = index;
  c.durationMs = durationMs;
  c.endMs = durationMs;
  return c;
}

// Words starting every `everyMs` from 0 up to (not including) `untilMs`.
std::vector<WordSpan> spoken(qint64 everyMs, qint64 untilMs) {
  std::vector<WordSpan> out;
  // Each word lasts half the interval. With 1,000 and 60,000 the starts run from 0 to 59,000,
  // which makes 60 words.
  for (qint64 at = 0; at < untilMs; at += everyMs) out.emplace_back(at, at + everyMs / 2);
  return out;
}

TEST_F(SessionTracker, WordsReadAreCountedPerChapterAndPastTheLastChapterAgainstIt) {
  // Two files of a minute each; the second one's transcript runs on 10 s
  // past its stated length.
  words->remember(QStringLiteral("book-1"), 0, spoken(1'000, 60'000));
  // 35 words start between 0 and 68,000, and the last five of them at 60,000 or later, beyond the
  // chapter's stated minute.
  words->remember(QStringLiteral("book-1"), 1, spoken(2'000, 70'000));
  loadBook(QStringLiteral("book-1"), 120'000, {fileChapter(0, 60'000), fileChapter(1, 60'000)});
  struct Case {
    const char* name;
    qint64 from;
    qint64 heard;
    qint64 words;
  };
  // The day's row adds up over both cases, so the expected total does too: 45 after the first and
  // 55 after the second.
  qint64 total = 0;
  // The first case hears the words from 30 to 59 s of file one, 30 of them, and those from 0 to 28
  // s of file two, 15 of them. The second starts 50 s into file two and runs to 70 s, hearing the
  // ten words from 50 to 68 s, though the book ends at 120,000.
  for (const Case& c : {Case{"30 s of the first and 30 s of the second", 30'000, 60'000, 30 + 15},
                        Case{"from 50 s of the second on past its end", 110'000, 20'000, 10}}) {
    SCOPED_TRACE(c.name);
    if (playback->position != c.from) {
      // The move is announced as a jump so that the recorder learns of it. The skipped part must
      // not be taken for listening.
      playback->jump(playback->position, c.from);
      settle();
    }
    play();
    playFor(c.heard);
    pause();
    total += c.words;
    EXPECT_EQ(integer(rows(QStringLiteral("SELECT words_read FROM daily_word_stats")).front(), "words_read"), total);
  }
}

TEST_F(SessionTracker, RepairClosesOnlySessionsOlderThanTwoMinutes) {
  db::AnalyticsDao dao(*db);
  // Rows are inserted without an end and without a tracker, like sessions that were never closed.
  // The age is counted back from the time that is passed to the repair.
  const auto open = [&](const QString& id, qint64 agoMs, qint64 playedMs) {
    db::ListeningSessionsCompanion::InsertOptions options;
    options.totalPlayedMs = playedMs;
    await(dao.createSession(db::ListeningSessionsCompanion::insert(
        id, QStringLiteral("b"), QDateTime::fromMSecsSinceEpoch(startMs() - agoMs), options)));
  };
  open(QStringLiteral("old-played"), 121'000, 60'000);
  open(QStringLiteral("old-empty"), 121'000, 0);
  // 119 s is under the two-minute limit, so this row stays even though it has no played time,
  // while 121 s is over it.
  open(QStringLiteral("young"), 119'000, 0);
  // The count covers both outcomes: one session is closed and one is removed.
  EXPECT_EQ(await(SessionTrackerNotifier::repairOrphans(dao, startMs())), 2);
  const auto left = rows(QStringLiteral("SELECT id, ended_at FROM listening_sessions ORDER BY id"));
  // "old-empty" is gone: without played time there is no listening to keep.
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].value(QStringLiteral("id")), db::SqlValue(QStringLiteral("old-played")));
  // The end is worked out as the start plus the played time: 121 s ago plus 60 s is 61 s ago, not
  // the time of the repair.
  EXPECT_EQ(integer(left[0], "ended_at"), secs(startMs() - 121'000 + 60'000));
  EXPECT_EQ(left[1].value(QStringLiteral("id")), db::SqlValue(QStringLiteral("young")));
}

}  // namespace
}  // namespace vn::analytics::test
