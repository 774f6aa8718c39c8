// The tick rules and the event-driven notifications of the engines, over a
// real library file, the real notifier and a played notifications service:
// when each speaks, what it says, what it records, and when it stays silent.
#include "desktop/features/notifications/desktop_engines.h"

#include "desktop/features/notifications/book_completed_rule.h"
#include "desktop/features/notifications/streak_rules.h"
#include "desktop/features/notifications/weekly_goal_rule.h"
#include "desktop/features/notifications/welcome_back_rule.h"
#include "desktop/features/notifications/yearly_wrap_rule.h"
#include "shared/core/notifications/copy_pool.h"
#include "tests/desktop/features/notifications/notification_world.h"

#include <QSignalSpy>

namespace vn::notifications {
namespace {

using test::await;

// Holds the engines over the world's store, notifier, bus and clock. The focus is asked for
// through a lambda at the time it matters, so a test can flip `focused` between ticks, and the
// delay of the finished-book note is pinned to three minutes instead of a random one.
struct RulesTest : NotificationWorld {
  // A member of the derived fixture, so it is destroyed before the database, bus and clock that
  // belong to the base.
  std::unique_ptr<DesktopEngines> engines;

  void SetUp() override {
    NotificationWorld::SetUp();
    setNow(at(2025, 3, 11, 12, 0));  // a Tuesday
    engines = std::make_unique<DesktopEngines>(DesktopEngines::Parts{
        db, prefs, notifier, bus, clock, [this] { return focused; }, [] { return std::chrono::minutes(3); }});
  }
  // Runs one tick to its end without `start()`, so no timer takes part. The time may lie before
  // the previous tick, and some tests do step back.
  void tickAt(const QDateTime& time) {
    setNow(time);
    await(engines->tick());
  }
  // Looks only for the presence of the ledger key, not its value. The key's last part differs by
  // rule: a day, a date with a streak length, or a year.
  bool fired(const QString& rule, const QString& key) {
    return prefs->containsKey(QStringLiteral("notif_ledger.fired.") + rule + u'.' + key);
  }
  // The tests don't know which variant of a pool was picked, so each one is filled with the same
  // values and compared with the title shown.
  static bool titleIn(const QString& title, const CopyVariants& pool, const CopyValues& values) {
    for (const CopyText& v : pool) {
      if (CopyPool::fill(v, values).title == title) return true;
    }
    return false;
  }
};

TEST(StreakAtRiskTimes, EveningIsHalfPastEightOrHalfAnHourBeforeQuietHours) {
  const QDateTime day(QDate(2025, 3, 11), QTime(9, 0));
  // The earlier of 20:30 and half an hour before quiet hours wins: 22 would give 21:30, so 20:30
  // stays, while 19 gives 18:30. For 0 the half hour before would fall on the previous day, so
  // 20:30 stands; 1 gives 00:30 on the same date.
  for (const auto& [quietStart, evening] : std::vector<std::pair<int, QTime>>{
           {22, {20, 30}}, {19, {18, 30}}, {20, {19, 30}}, {21, {20, 30}}, {0, {20, 30}}, {23, {20, 30}}, {1, {0, 30}}}) {
    EXPECT_EQ(StreakAtRiskRule::eveningTime(day, quietStart), QDateTime(day.date(), evening)) << quietStart;
  }
  // A milestone is returned only when it is exactly one day away: 6 leads to 7 and 99 to 100, but
  // 7 has none at 8.
  EXPECT_EQ(StreakAtRiskRule::nextMilestone(6), 7);
  EXPECT_EQ(StreakAtRiskRule::nextMilestone(99), 100);
  EXPECT_EQ(StreakAtRiskRule::nextMilestone(7), std::nullopt);
}

TEST_F(RulesTest, AStreakAtRiskIsNudgedOnceInTheEvening) {
  // Today has no session, so the streak of five still stands but ends unless the user listens
  // before midnight. The last session ended about 25 hours before the ticks, too recent for a
  // welcome-back note.
  listenedDays(QDate(2025, 3, 10), 5);  // Thursday to Monday
  tickAt(at(2025, 3, 11, 20, 29));
  EXPECT_TRUE(server.notifies().isEmpty());
  tickAt(at(2025, 3, 11, 20, 30));
  ASSERT_EQ(server.notifies().size(), 1);
  // Both placeholders are supplied because a variant may use the bare number, the counted phrase,
  // or neither.
  const CopyValues five{{"n", "5"}, {"days", "5 days"}};
  EXPECT_TRUE(titleIn(shown()[0].first, pools::evening(), five)) << shown()[0].first.toStdString();
  ASSERT_EQ(logRows().size(), 1u);
  EXPECT_EQ(logRows()[0][0], "streak");
  EXPECT_EQ(logRows()[0][1], "streak_at_risk");
  EXPECT_EQ(logRows()[0][3], shown()[0].second);
  EXPECT_EQ(logRows()[0][4], "en");
  EXPECT_EQ(logRows()[0][5], "streak::today");
  EXPECT_TRUE(fired("streak_at_risk", "2025-03-11"));
  // A shown nudge also counts towards the day's total, which is kept under a key of its own for
  // each date.
  EXPECT_EQ(prefs->getInt("notif_ledger.count.2025-03-11"), 1);
  tickAt(at(2025, 3, 11, 21, 15));
  EXPECT_EQ(server.notifies().size(), 1) << "once a day";
}

TEST_F(RulesTest, ADayBeforeAMilestoneTheNudgeNamesIt) {
  // Listening today would make the sixth day a seventh, so the milestone note takes the place of
  // the ordinary streak nudge.
  listenedDays(QDate(2025, 3, 10), 6);
  tickAt(at(2025, 3, 11, 20, 45));
  ASSERT_EQ(logRows().size(), 1u);
  EXPECT_EQ(logRows()[0][1], "milestone_near");
  EXPECT_TRUE(titleIn(logRows()[0][2], pools::milestoneNear(), {{"n", "6"}, {"days", "6 days"}, {"next", "7"}}));
  EXPECT_TRUE(fired("milestone_near", "2025-03-11"));
  setInt("notif_ledger.count.2025-03-11", 0);  // even with the cap lifted, either code blocks both
  tickAt(at(2025, 3, 11, 21, 0));
  EXPECT_EQ(logRows().size(), 1u);
}

TEST_F(RulesTest, EarlierQuietHoursMoveTheStreakCheckAndAWeekendUsesItsOwnPool) {
  // Quiet hours from 19 put the check at 18:30 instead of 20:30, and the ticks at 18:29 and 18:30
  // on Saturday stand on either side of it.
  setInt("notif_quiet_start", 19);
  setInt("notif_quiet_end", 7);
  listenedDays(QDate(2025, 3, 14), 3);  // to Friday
  tickAt(at(2025, 3, 15, 18, 29));
  EXPECT_TRUE(logRows().empty());
  tickAt(at(2025, 3, 15, 18, 30));
  ASSERT_EQ(logRows().size(), 1u);
  EXPECT_TRUE(titleIn(logRows()[0][2], pools::eveningWeekend(), {{"n", "3"}, {"days", "3 days"}}));
}

TEST_F(RulesTest, ABrokenStreakIsToldOnceWithinFourDays) {
  // An absence of three or five days would also earn a welcome-back note, so that rule is switched
  // off to leave the streak note alone in the log.
  setBool("notif_inactivity_enabled", false);
  for (const auto& [brokeDaysAgo, tells] : std::vector<std::pair<int, bool>>{{3, true}, {5, false}}) {
    // Each case needs a streak of its own. The log is kept, which is why the checks compare with
    // the row count taken before the tick.
    exec("DELETE FROM listening_sessions");
    const QDate today(2025, 3, 11);
    listenedDays(today.addDays(-brokeDaysAgo), 9);
    const size_t before = logRows().size();
    tickAt(at(2025, 3, 11, 10, 0));
    EXPECT_EQ(logRows().size(), before + (tells ? 1 : 0)) << brokeDaysAgo << " days ago";
    if (!tells) continue;
    const QStringList row = logRows().back();
    EXPECT_EQ(row[1], "streak_lost");
    EXPECT_EQ(row[5], "streak::lost");
    EXPECT_TRUE(titleIn(row[2], pools::streakLost(), {{"n", "9"}}));
    // The ledger key joins the last day listened and the streak's length, here 2025-03-08:9. The
    // five-day case would have another key, so its silence comes from its age and not from this
    // entry.
    EXPECT_TRUE(fired("streak_lost", today.addDays(-3).toString(Qt::ISODate) + ":9"));
    // With the day's count back at zero, the daily cap can't be what keeps the second tick silent.
    setInt("notif_ledger.count.2025-03-11", 0);
    tickAt(at(2025, 3, 11, 11, 0));
    EXPECT_EQ(logRows().size(), before + 1) << "told once";
  }
}

TEST_F(RulesTest, AnAbsenceBringsTheTwoDayThenTheOneWeekNoteUnderItsSessionsDate) {
  session("b1", at(2025, 3, 7, 19, 50));  // ends 20:00
  tickAt(at(2025, 3, 9, 19, 59));
  EXPECT_TRUE(logRows().empty()) << "not yet two whole days";
  // Now 49 hours have passed since the session ended; the tick before came at 47 hours and 59
  // minutes.
  tickAt(at(2025, 3, 9, 21, 0));
  ASSERT_EQ(logRows().size(), 1u);
  EXPECT_EQ(logRows()[0][0], "inactivity");
  EXPECT_EQ(logRows()[0][1], "welcome_back_2d");
  EXPECT_EQ(logRows()[0][5], "");
  // The key is the date of the last session, not of the note, and is written without leading
  // zeros, unlike the streak keys.
  EXPECT_TRUE(fired("welcome_back_2d", "2025-3-7"));
  // Three days away is still the same absence, so the two-day note is not repeated and the next
  // step waits for seven days.
  tickAt(at(2025, 3, 10, 21, 0));
  EXPECT_EQ(logRows().size(), 1u);
  tickAt(at(2025, 3, 14, 21, 0));
  ASSERT_EQ(logRows().size(), 2u);
  EXPECT_EQ(logRows()[1][1], "welcome_back_7d");
  EXPECT_TRUE(fired("welcome_back_7d", "2025-3-7"));

  session("b1", at(2025, 3, 15, 9, 50));  // a session in between: a new absence
  // The new session ended at 10:00 on the 15th, so this is exactly 48 hours later: the limit
  // itself counts as two days. The new date gives a fresh ledger key, so the two-day note may come
  // again.
  tickAt(at(2025, 3, 17, 10, 0));
  ASSERT_EQ(logRows().size(), 3u);
  EXPECT_TRUE(fired("welcome_back_2d", "2025-3-15"));
}

TEST_F(RulesTest, AfterThreeWeeksTheNoteNamesTheLastBookAndAWholeDayCountsByTheCalendar) {
  book("b1", "Emma", at(2025, 1, 1));
  // Ends at 20:00, the same wall-clock time as the tick. Counting whole 24-hour spans would find
  // only 20 days in those 503 hours, and the three-week note would not be due.
  session("b1", at(2025, 3, 10, 19, 50));
  // Three weeks on, across the change to summer time (30 March): 503 hours.
  tickAt(at(2025, 3, 31, 20, 0));
  ASSERT_EQ(logRows().size(), 1u);
  EXPECT_EQ(logRows()[0][1], "welcome_back_21d");
  EXPECT_TRUE(titleIn(logRows()[0][2], pools::welcomeBack21dWithTitle(), {{"title", "Emma"}}));
}

TEST_F(RulesTest, ABrokenStreakIsToldBeforeTheWelcomeBack) {
  // Turning off streak notes doesn't hand the turn to the welcome-back rule: while a lost streak
  // is still recent enough to be told, that rule stays silent, although the absence is over two
  // days.
  setBool("notif_streak_risk_enabled", false);
  listenedDays(QDate(2025, 3, 8), 5);  // broke three days ago
  tickAt(at(2025, 3, 11, 21, 0));
  EXPECT_TRUE(logRows().empty()) << "the streak-lost note would go first";
  setBool("notif_streak_risk_enabled", true);
  tickAt(at(2025, 3, 11, 21, 5));
  ASSERT_EQ(logRows().size(), 1u);
  EXPECT_EQ(logRows()[0][1], "streak_lost");
  // Once the lost streak is in the ledger it no longer stands in the way, and the welcome-back
  // note follows on the next day.
  tickAt(at(2025, 3, 12, 21, 0));
  ASSERT_EQ(logRows().size(), 2u);
  EXPECT_EQ(logRows()[1][1], "welcome_back_2d");
}

TEST_F(RulesTest, OnlyTheFirstUnplayedBookIsRemindedOfAndAtMostOnceAWeek) {
  // Two books added at the same moment: "Emma" comes first, and the second has to wait behind it
  // even while the first is resting.
  book("b1", "Emma", at(2025, 3, 8, 11, 0));
  book("b2", "Persuasion", at(2025, 3, 8, 11, 0));
  // 47 and a half hours old at the first tick, so not yet a candidate.
  book("b3", "Recent", at(2025, 3, 9, 12, 30));  // not yet 48 hours
  tickAt(at(2025, 3, 11, 12, 0));
  ASSERT_EQ(shown().size(), 1u);
  EXPECT_EQ(shown()[0], (std::pair<QString, QString>("Still here for you 🎧", "\"Emma\" is ready whenever you are.")));
  ASSERT_EQ(logRows().size(), 1u);
  EXPECT_EQ(logRows()[0], (QStringList{"unplayed_import", "unplayed_b1", "Still here for you 🎧",
                                       "\"Emma\" is ready whenever you are.", "en", "book::b1"}));
  // Six days after the reminder; the next tick, at exactly seven, is the first that may repeat it.
  tickAt(at(2025, 3, 17, 12, 0));
  EXPECT_EQ(shown().size(), 1u) << "Emma waits a week, and Persuasion is not tried meanwhile";
  tickAt(at(2025, 3, 18, 12, 0));
  EXPECT_EQ(shown().size(), 2u);
  EXPECT_EQ(logRows().back()[1], "unplayed_b1");

  // A session makes the first book a played one, so the second moves up to be next in line.
  session("b1", at(2025, 3, 18, 13, 0));
  // The total is set by hand to stand for two notifications already sent that day. It belongs to
  // the 19th alone, so the tick on the 20th starts from nothing.
  setInt("notif_ledger.count.2025-03-19", 2);
  tickAt(at(2025, 3, 19, 12, 0));
  EXPECT_EQ(shown().size(), 2u) << "two counted notifications today";
  tickAt(at(2025, 3, 20, 12, 0));
  EXPECT_EQ(logRows().back()[1], "unplayed_b2");
}

TEST(WeeklyGoalWeeks, IsoWeekHasNoCorrectionAtTheTurnOfTheYear) {
  // Monday the 10th and Sunday the 16th share week 11, and Monday the 17th opens week 12. For 1
  // January 2021, a Friday, 0 is expected, where the ISO calendar has week 53 of the year before.
  for (const auto& [day, week] : std::vector<std::pair<QDate, int>>{
           {{2025, 3, 14}, 11}, {{2025, 3, 10}, 11}, {{2025, 3, 16}, 11}, {{2025, 3, 17}, 12}, {{2021, 1, 1}, 0}}) {
    EXPECT_EQ(WeeklyGoalRule::isoWeek(QDateTime(day, QTime(12, 0))), week) << day.toString().toStdString();
  }
}

TEST_F(RulesTest, TheWeeklyGoalIsCheckedOnceOnFridayEvening) {
  setBool("notif_inactivity_enabled", false);
  // The fraction is cut off, not rounded: 3.7 is shown as 3 books in the text below.
  goal("books_weekly", 3.7);
  book("b1", "Emma", at(2025, 1, 1));
  // An old session keeps the book from counting as unplayed, and the inactivity switch above
  // silences the note that so long an absence would bring.
  session("b1", at(2025, 1, 2));
  finished("b1", at(2025, 3, 11, 9, 0));
  tickAt(at(2025, 3, 13, 18, 0));  // Thursday
  tickAt(at(2025, 3, 14, 16, 59));
  // 21:00 on Friday is already too late, and 16:59 too early. None of these ticks may mark the
  // week as done, or the one at 17:00 would stay silent.
  tickAt(at(2025, 3, 14, 21, 0));
  EXPECT_TRUE(logRows().empty());
  tickAt(at(2025, 3, 14, 17, 0));
  ASSERT_EQ(logRows().size(), 1u);
  EXPECT_EQ(logRows()[0], (QStringList{"goals", "weekly_goal_pace", "Weekly Goal Check-in 📖",
                                       "You have finished 1 of 3 books this week. Every one counts.", "en", ""}));
  tickAt(at(2025, 3, 14, 20, 30));
  EXPECT_EQ(logRows().size(), 1u) << "once an ISO week";

  // The following Friday lies in week 12, so the ledger entry of week 11 doesn't block it. A check
  // held back by the focus leaves no entry, which is what lets the tick an hour later succeed.
  focused = true;
  tickAt(at(2025, 3, 21, 17, 0));
  EXPECT_EQ(logRows().size(), 1u) << "held back while the window has the focus";
  focused = false;
  tickAt(at(2025, 3, 21, 18, 0));
  EXPECT_EQ(logRows().size(), 2u) << "and tried again at the next tick";
}

TEST_F(RulesTest, TheYearlyWrapComesOnceAtChristmasAndCountsEvenWhenHeldBack) {
  // With no goal and nothing finished the year before, five books still give "under": without a
  // target there is nothing to meet.
  EXPECT_EQ(YearlyWrapRule::summaryJson(2024, 5, 0, 0),
            R"({"year":2024,"variant":"under","gradientId":1,"thisYear":5,"lastYear":0,"target":0})");
  // Three books reach a goal of three but stay below last year's five, so the result is "met".
  // Further down, two books against a goal of two and one book last year give "above_prev", so
  // beating last year outranks meeting the goal.
  EXPECT_EQ(YearlyWrapRule::variant(3, 5, 3), "met");

  setBool("notif_inactivity_enabled", false);
  tickAt(at(2025, 12, 25, 12, 0));
  EXPECT_TRUE(logRows().empty()) << "no book finished this year";
  // A year without a finished book is not marked as done, so a later tick can still bring the
  // wrap.
  EXPECT_FALSE(fired("yearly_wrap", "2025"));
  book("b1", "Emma", at(2024, 1, 1));
  book("b2", "Persuasion", at(2024, 1, 1));
  book("b3", "Sanditon", at(2024, 1, 1));
  // Sessions make the three books played, or the unplayed-book reminder would add rows of its own.
  session("b1", at(2024, 1, 2));
  session("b2", at(2024, 1, 2));
  session("b3", at(2024, 1, 2));
  // One book falls in 2024 and two in 2025, which gives the lastYear of 1 and thisYear of 2 in the
  // summary.
  finished("b1", at(2024, 6, 1));
  finished("b2", at(2025, 2, 1));
  finished("b3", at(2025, 12, 20));
  goal("books_yearly", 2);
  tickAt(at(2025, 12, 31, 12, 0));
  EXPECT_TRUE(logRows().empty()) << "31 December is too late";

  // The spy has to be connected before the action is sent, since a signal emitted earlier would be
  // lost to it.
  QSignalSpy taps(notifier.get(), &DesktopNotifier::tapped);
  tickAt(at(2025, 12, 25, 12, 0));
  ASSERT_EQ(logRows().size(), 1u);
  EXPECT_EQ(logRows()[0], (QStringList{"engagement", "yearly_wrap", "Reading Achievement 🎉",
                                       "You finished 2 books this year. Your goal was 2.", "en",
                                       R"({"year":2025,"variant":"above_prev","gradientId":2,"thisYear":2,"lastYear":1,"target":2})"}));
  ASSERT_EQ(server.notifies().size(), 1);
  const auto id = test::await(db->customSelect("SELECT id FROM notification_log"));
  // "default" is the action that the desktop notification protocol uses for a click on the
  // notification itself.
  ASSERT_TRUE(test::FakeNotificationServer::emitAction(host.connection(), 1, QStringLiteral("default")));
  ASSERT_TRUE(test::waitUntil([&] { return taps.count() == 1; }));
  // The tap carries the id of the log row, not the summary; the JSON stays in that row's payload.
  EXPECT_EQ(taps[0][0].toString(),
            QStringLiteral("yearly::") + QString::number(std::get<qint64>(id[0].value(QStringLiteral("id")))));

  // Clears the log, the goal and the ledger so that the same year can be played a second time.
  // Without the ledger's removal the year would already count as told.
  exec("DELETE FROM notification_log");
  exec("DELETE FROM user_goals");
  for (const QString& key : prefs->keys()) {
    if (key.startsWith("notif_ledger.")) await(prefs->remove(key));
  }
  focused = true;
  tickAt(at(2025, 12, 26, 12, 0));
  ASSERT_EQ(logRows().size(), 1u) << "held back, it is logged all the same";
  // With the goal deleted, the sentence about it is left out of the body.
  EXPECT_EQ(logRows()[0][3], "You finished 2 books this year.");
  // Still the one call from the first run: the wrap was logged without being sent. Unlike the
  // weekly check, it doesn't wait for the focus to go.
  EXPECT_EQ(server.notifies().size(), 1);
  focused = false;
  tickAt(at(2025, 12, 27, 12, 0));
  EXPECT_EQ(logRows().size(), 1u) << "the year is done";
}

TEST_F(RulesTest, AFinishedBookIsCongratulatedOnceAfterItsDelayEvenWithRulesOff) {
  // Switches off the ticking rules only; the congratulation answers an event and must come
  // regardless.
  setBool("smart_notifications_enabled", false);
  engines->start();
  bus->add(events::BookCompleted{"b1", "Emma"});
  // Lets the event reach the engines before the clock moves, or the delay would be counted from a
  // later time.
  settle();
  clock->advance(std::chrono::minutes(1));
  bus->add(events::BookCompleted{"b1", "Emma"});  // again within the delay: the wait starts over
  settle();
  // By now 3:59 have passed since the first event but only 2:59 since the second, so silence shows
  // that the wait was restarted. One more second completes the three minutes.
  clock->advance(std::chrono::minutes(2) + std::chrono::seconds(59));
  settle();
  EXPECT_TRUE(server.notifies().isEmpty());
  clock->advance(std::chrono::seconds(1));
  ASSERT_TRUE(shownCount(1));
  EXPECT_EQ(shown()[0], (std::pair<QString, QString>("Reading Achievement 🎉",
                                                     "🎉 Emma — complete. Another world explored.")));
  // The log row is awaited separately because it may be written after the service has received the
  // notification.
  ASSERT_TRUE(test::waitUntil([&] { return logRows().size() == 1; }));
  EXPECT_EQ(logRows()[0], (QStringList{"engagement", "book_completed", "Reading Achievement 🎉",
                                       "🎉 Emma — complete. Another world explored.", "en", "book:b1"}));
  // Well past any wait left over from the first event, which would otherwise bring a second note.
  clock->advance(std::chrono::minutes(10));
  settle();
  EXPECT_EQ(server.notifies().size(), 1);

  bus->add(events::BookCompleted{"b2", "Persuasion"});
  settle();
  engines->dispose();
  clock->advance(std::chrono::minutes(10));
  settle();
  EXPECT_EQ(server.notifies().size(), 1) << "a pending note goes with the engines";
  EXPECT_EQ(clock->activeTimers(), 0);
}

TEST(BookCompletedDelay, IsTwoToFiveWholeMinutes) {
  std::set<long> seen;
  // 200 draws make it practically certain that each of the four values turns up, so comparing
  // whole sets checks the range and that none is left out.
  for (int i = 0; i < 200; ++i) seen.insert(BookCompletedRule::randomDelay().count());
  EXPECT_EQ(seen, (std::set<long>{2, 3, 4, 5}));
}

TEST_F(RulesTest, TicksComeAt45SecondsThenEveryFifteenMinutesAndOnResume) {
  // Every tick offers the unplayed book; the service refuses, so nothing is
  // recorded and each tick asks again.
  server.refuseNotify = true;
  book("b1", "Emma", at(2025, 3, 1));
  engines->start();
  engines->start();  // a second start changes nothing
  clock->advance(std::chrono::seconds(44));
  settle();
  EXPECT_TRUE(server.notifies().isEmpty());
  clock->advance(std::chrono::seconds(1));
  ASSERT_TRUE(shownCount(1));
  // 45 + 854 = 899 seconds after the start. The regular interval runs from the start and not from
  // the first tick, so the second tick is due at 900 and not at 945.
  clock->advance(std::chrono::seconds(854));
  settle();
  EXPECT_EQ(server.notifies().size(), 1);
  clock->advance(std::chrono::seconds(1));  // 900 s after start
  ASSERT_TRUE(shownCount(2));
  bus->add(events::AppResumed{});
  ASSERT_TRUE(shownCount(3));
  clock->advance(std::chrono::seconds(900));
  ASSERT_TRUE(shownCount(4));
  EXPECT_TRUE(logRows().empty());

  setBool("smart_notifications_enabled", false);
  // Passes a regular tick and then sends a resume, so both ways into a tick are tried with the
  // rules off.
  clock->advance(std::chrono::seconds(900));
  bus->add(events::AppResumed{});
  settle();
  EXPECT_EQ(server.notifies().size(), 4) << "rules switched off";
}

TEST_F(RulesTest, EnginesDisposedWithinTheFirstDelayNeverTick) {
  book("b1", "Emma", at(2025, 3, 1));
  engines->start();
  clock->advance(std::chrono::seconds(30));
  // Fifteen seconds before the first tick is due. The two hours that follow would hold the first
  // and several regular ticks, and the resume event tests that the bus no longer reaches the
  // engines.
  engines->dispose();
  clock->advance(std::chrono::hours(2));
  bus->add(events::AppResumed{});
  settle();
  EXPECT_TRUE(server.notifies().isEmpty());
  EXPECT_EQ(clock->activeTimers(), 0);
}

TEST_F(RulesTest, AFailingTickEndsQuietlyAndTheNextStartsAfresh) {
  book("b1", "Emma", at(2025, 3, 1));
  // Takes away a table the rules read, so their queries fail. The book is due for a reminder, so
  // if the tick went on to later rules after the failure, a notification would appear.
  exec("ALTER TABLE listening_sessions RENAME TO sessions_away");
  EXPECT_NO_THROW(tickAt(at(2025, 3, 11, 21, 0)));
  EXPECT_TRUE(server.notifies().isEmpty()) << "the tick ended at its first rule";
  exec("ALTER TABLE sessions_away RENAME TO listening_sessions");
  // The failed tick must leave nothing behind that blocks the next one, such as a mark that a tick
  // is still running.
  tickAt(at(2025, 3, 11, 21, 15));
  EXPECT_EQ(server.notifies().size(), 1);
}

}  // namespace
}  // namespace vn::notifications
