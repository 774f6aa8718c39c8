// The daily reminders over a real library file, the real notifier and a
// played notifications service, on a hand-driven clock: when each is due,
// what holds it back, how it is settled, and the habit hour it comes at.
#include "desktop/features/notifications/reminder_scheduler.h"

#include "desktop/features/notifications/habit_hour.h"
#include "desktop/services/notifications/notification_log_repository.h"
#include "desktop/features/notifications/reminder_prefs.h"
#include "shared/core/db/daos/notification_log_dao.h"
#include "tests/desktop/features/notifications/notification_world.h"

namespace vn::notifications {
namespace {

using test::await;
using Kinds = std::vector<ReminderKind>;

// Ten past the hour is used for each start, so only day and hour matter to the cases.
std::vector<QDateTime> startsAt(std::initializer_list<std::pair<QDate, int>> daysAndHours) {
  std::vector<QDateTime> starts;
  for (const auto& [day, hour] : daysAndHours) starts.emplace_back(day, QTime(hour, 10));
  return starts;
}

TEST(HabitHourRule, InfersTheBusiestHourAndMovesRemindersOutOfQuietHours) {
  test::ScopedTimeZone zone{test::kBerlinTz};
  const QDate monday(2025, 3, 10);
  const QDate saturday(2025, 3, 15);
  // Below five starts a fixed hour is used instead: 18 on weekdays, and 15 at weekends as the next
  // check shows.
  EXPECT_EQ(HabitHour::infer(startsAt({{monday, 9}, {monday, 9}, {monday, 9}, {monday, 9}}), false), 18)
      << "fewer than five starts";
  EXPECT_EQ(HabitHour::infer({}, true), 15);
  // Five weekday starts, three at 18 and two at 19, and a single one at 10 on Saturday. Judged
  // alone, that Saturday start would say nothing reliable, so the weekend answer comes from all
  // six.
  const auto evenings = startsAt({{monday, 18}, {monday, 18}, {monday, 19}, {monday.addDays(1), 19},
                                  {monday.addDays(2), 18}, {saturday, 10}});
  EXPECT_EQ(HabitHour::infer(evenings, false), 18);
  EXPECT_EQ(HabitHour::infer(evenings, true), 18) << "one weekend start: both kinds of day together";
  // Neighbours wrap round midnight: 23 and 1 lift 0 above a lone 12.
  EXPECT_EQ(HabitHour::infer(startsAt({{monday, 23}, {monday, 1}, {monday, 0}, {monday, 12}, {monday, 5}}), false),
            0);
  // Equal scores: the earliest hour wins.
  EXPECT_EQ(HabitHour::infer(startsAt({{monday, 9}, {monday, 9}, {monday, 14}, {monday, 14}, {monday, 20}}), false),
            9);

  struct Case {
    std::optional<int> hour;
    std::vector<QDateTime> starts;
    QDateTime expected;
  };
  const auto sevens = startsAt({{monday, 7}, {monday, 7}, {monday, 7}, {monday, 7}, {monday, 7}});
  // A chosen hour is used as it is, while an inferred one comes half an hour early: 18 becomes
  // 17:30. Times in quiet hours, here 22 to 8, move within the same day: 23 goes back to 21:30,
  // half an hour before they begin, and 0 goes forward to 8:00, when they end.
  for (const Case& c : std::vector<Case>{
           {9, {}, QDateTime(monday, QTime(9, 0))},
           {std::nullopt, evenings, QDateTime(monday, QTime(17, 30))},
           {23, {}, QDateTime(monday, QTime(21, 30))},
           {std::nullopt, sevens, QDateTime(monday, QTime(8, 0))},  // 06:30 is quiet
           {0, {}, QDateTime(monday, QTime(8, 0))},
       }) {
    EXPECT_EQ(HabitHour::nextReminder(monday, c.hour, 22, 8, c.starts), c.expected)
        << c.expected.toString().toStdString();
  }
}

// Adds the scheduler with its database-backed environment. Settlements live in the preference file
// and sent reminders in the log, so the tests read both to tell a held reminder from a settled
// one.
struct SchedulerTest : NotificationWorld {
  std::shared_ptr<SqlNotificationLogRepository> log =
      std::make_shared<SqlNotificationLogRepository>(std::make_shared<db::NotificationLogDao>(*db));
  std::shared_ptr<DbReminderEnv> env;
  std::unique_ptr<ReminderScheduler> scheduler;
  // Counts the calls of the scheduler's resume callback.
  int resumes = 0;

  void SetUp() override {
    NotificationWorld::SetUp();
    setNow(at(2025, 3, 10, 8, 0));  // a Monday
    env = std::make_shared<DbReminderEnv>(DbReminderEnv::Parts{db, notifier, log, [this] { return focused; }});
    scheduler = std::make_unique<ReminderScheduler>(prefs, env, clock, [this] { ++resumes; });
    // A position above zero makes this a book already begun, which the reading reminder can name.
    book("b1", "Emma", at(2025, 1, 1), 5000);
  }
  // Returns the kinds that were really shown; a reminder that is held, settled unfired or refused
  // is missing from the list.
  Kinds evaluateAt(const QDateTime& time) {
    setNow(time);
    return await(scheduler->evaluate());
  }
  // Empty when the key was never written, which the tests read as "not settled yet".
  std::optional<QString> text(const char* key) { return prefs->getString(QString::fromLatin1(key)); }
  std::optional<qint64> number(const char* key) { return prefs->getInt(QString::fromLatin1(key)); }
  // A weekday habit at `hour` o'clock: five starts within the last weeks.
  void habitAt(int hour) {
    // Goes back in whole weeks, so the starts all fall on Mondays, from 3 March back to 3
    // February. Five is just enough for the hour to be inferred.
    for (int i = 1; i <= 5; ++i) session("b1", QDateTime(QDate(2025, 3, 10).addDays(-7 * i), QTime(hour, 5)));
  }
};

TEST_F(SchedulerTest, TheChosenHourBringsTheReadingReminderAndSettlesIt) {
  setInt("notif_reminder_hour", 9);
  EXPECT_EQ(evaluateAt(at(2025, 3, 10, 8, 59, 30)), Kinds{});
  EXPECT_EQ(evaluateAt(at(2025, 3, 10, 9, 0, 10)), Kinds{ReminderKind::reading});
  ASSERT_EQ(shown().size(), 1u);
  EXPECT_EQ(shown()[0], (std::pair<QString, QString>("Your listening time", "Pick up \"Emma\" where you left off.")));
  EXPECT_EQ(logRows(), (std::vector<QStringList>{{"reading_reminder", "reading", "Your listening time",
                                                   "Pick up \"Emma\" where you left off.", "en", "book::b1"}}));
  EXPECT_EQ(text(kReadingDayKey), "2025-03-10");
  // Records the moment of the evaluation, ten seconds past the hour, and not the time the reminder
  // was due.
  EXPECT_EQ(number(kReadingFiredKey), at(2025, 3, 10, 9, 0, 10).toMSecsSinceEpoch());
  EXPECT_EQ(evaluateAt(at(2025, 3, 10, 9, 30)), Kinds{}) << "settled for today";

  // A new scheduler over the same preferences has no memory of its own, so its silence must come
  // from the stored day.
  scheduler = std::make_unique<ReminderScheduler>(prefs, env, clock, [] {});
  EXPECT_EQ(evaluateAt(at(2025, 3, 10, 9, 40)), Kinds{}) << "the settlement survives a restart";
  EXPECT_EQ(evaluateAt(at(2025, 3, 11, 9, 0)), Kinds{ReminderKind::reading}) << "a new day";
}

TEST_F(SchedulerTest, AFocusedWindowHoldsTheReminderUntilItsWindowPasses) {
  setInt("notif_reminder_hour", 9);
  focused = true;
  // The window is 90 minutes long and its end belongs to it: at 10:30 sharp the reminder is still
  // open, and half a minute later it is closed.
  for (const QTime& t : {QTime(9, 0), QTime(9, 45), QTime(10, 30)}) {
    EXPECT_EQ(evaluateAt(QDateTime(QDate(2025, 3, 10), t)), Kinds{}) << t.toString().toStdString();
    EXPECT_EQ(text(kReadingDayKey), std::nullopt) << "still open at " << t.toString().toStdString();
  }
  EXPECT_EQ(evaluateAt(at(2025, 3, 10, 10, 30, 30)), Kinds{});
  EXPECT_EQ(text(kReadingDayKey), "2025-03-10") << "settled unfired once 90 minutes passed";
  // The day without a firing time is how a missed reminder differs from one that went out.
  EXPECT_EQ(number(kReadingFiredKey), std::nullopt);
  focused = false;
  EXPECT_EQ(evaluateAt(at(2025, 3, 10, 10, 31)), Kinds{});
  EXPECT_TRUE(server.notifies().isEmpty());
}

TEST_F(SchedulerTest, TheInferredHourGivesWayToTheRhythmReminderWithinAnHour) {
  // Puts the reading reminder at 17:30, only 24 minutes after the rhythm reminder at 17:06, so the
  // reading one is dropped for the day.
  habitAt(18);
  EXPECT_EQ(await(scheduler->dueToday(ReminderKind::reading, at(2025, 3, 10, 12, 0))), std::nullopt);
  EXPECT_EQ(await(scheduler->dueToday(ReminderKind::rhythm, at(2025, 3, 10, 12, 0))), at(2025, 3, 10, 17, 6));
  EXPECT_EQ(evaluateAt(at(2025, 3, 10, 17, 6)), Kinds{ReminderKind::rhythm});
  EXPECT_EQ(shown()[0], (std::pair<QString, QString>("Your evening escape",
                                                     "The workday is done. Your next chapter is ready.")));
  EXPECT_EQ(logRows()[0][1], "rhythm");
  EXPECT_EQ(logRows()[0][5], "book::b1");

  // Without the rhythm reminder there is nothing to give way to, and the reading reminder returns
  // at 17:30.
  setBool(kRhythmKey, false);
  EXPECT_EQ(await(scheduler->dueToday(ReminderKind::reading, at(2025, 3, 11, 12, 0))), at(2025, 3, 11, 17, 30));
  EXPECT_EQ(evaluateAt(at(2025, 3, 11, 17, 30)), Kinds{ReminderKind::reading});
}

TEST_F(SchedulerTest, TheDayMaskAndTheSwitchDecideWhetherAnyComes) {
  // One bit for each weekday, Monday being the lowest: 1 + 2 + 4 + 8 + 16 = 31. Saturday the 15th
  // is left out, and Friday the 14th keeps its reminder.
  setInt(kDayMaskKey, 31);  // Monday to Friday
  EXPECT_EQ(await(scheduler->dueToday(ReminderKind::rhythm, at(2025, 3, 15, 12, 0))), std::nullopt);
  EXPECT_EQ(await(scheduler->dueToday(ReminderKind::rhythm, at(2025, 3, 14, 12, 0))), at(2025, 3, 14, 17, 6));
  setInt(kDayMaskKey, 127);
  // With all seven bits set Saturday is back, at the weekend time of 15:00 instead of 17:06.
  EXPECT_EQ(await(scheduler->dueToday(ReminderKind::rhythm, at(2025, 3, 15, 12, 0))), at(2025, 3, 15, 15, 0));

  setBool("smart_notifications_enabled", false);
  EXPECT_EQ(evaluateAt(at(2025, 3, 10, 17, 10)), Kinds{});
  // The main switch holds the reminder without settling its day.
  EXPECT_EQ(text(kRhythmDayKey), std::nullopt);

  ReminderPrefsNotifier reminderPrefs(prefs);
  // Days are numbered from Monday as 1. Six toggles take 1, 2, 4, 8, 32 and 64 from 127 and leave
  // 16, Friday alone; a seventh would empty the mask, so it is refused.
  await(reminderPrefs.toggleDay(1));
  await(reminderPrefs.toggleDay(2));
  await(reminderPrefs.toggleDay(3));
  await(reminderPrefs.toggleDay(4));
  await(reminderPrefs.toggleDay(6));
  await(reminderPrefs.toggleDay(7));
  EXPECT_EQ(number(kDayMaskKey), 16);
  await(reminderPrefs.toggleDay(5));
  EXPECT_EQ(number(kDayMaskKey), 16) << "the last day stays on";
  EXPECT_EQ(reminderPrefs.state().dayMask, 16);
}

TEST_F(SchedulerTest, ARhythmReminderHeldByTheFocusPushesTheReadingReminderBack) {
  habitAt(20);  // the reading reminder is due at 19:30
  focused = true;
  EXPECT_EQ(evaluateAt(at(2025, 3, 10, 17, 6)), Kinds{});
  focused = false;
  // 84 minutes after it was due, and so just inside the rhythm reminder's window of 90.
  EXPECT_EQ(evaluateAt(at(2025, 3, 10, 18, 30)), Kinds{ReminderKind::rhythm});
  // Due now, but only an hour after the last reminder. It is held and not settled, and its own
  // window runs to 21:00, so it can still come at 20:00, when the 90 minutes are full.
  EXPECT_EQ(evaluateAt(at(2025, 3, 10, 19, 30)), Kinds{}) << "90 minutes after the last one";
  EXPECT_EQ(evaluateAt(at(2025, 3, 10, 19, 59, 30)), Kinds{});
  EXPECT_EQ(evaluateAt(at(2025, 3, 10, 20, 0)), Kinds{ReminderKind::reading});
}

TEST_F(SchedulerTest, QuietHoursKeepAReminderOpenAndAnUnshownOneStaysSettled) {
  setInt("notif_quiet_start", 17);
  setInt("notif_quiet_end", 18);
  // 17:06 lies in the quiet hour. The reminder is held rather than moved, and at 18:00 its window
  // is still open.
  EXPECT_EQ(evaluateAt(at(2025, 3, 10, 17, 6)), Kinds{});
  EXPECT_EQ(text(kRhythmDayKey), std::nullopt);
  server.refuseNotify = true;
  EXPECT_EQ(evaluateAt(at(2025, 3, 10, 18, 0)), Kinds{});
  EXPECT_EQ(server.notifies().size(), 1);
  EXPECT_EQ(text(kRhythmDayKey), "2025-03-10");
  // Settling comes before sending, so a refusal can't lead to the same reminder being sent again
  // and again during the window.
  EXPECT_TRUE(number(kRhythmFiredKey).has_value()) << "settled as fired before it went out";
  EXPECT_TRUE(logRows().empty()) << "only a shown reminder is logged";
  server.refuseNotify = false;
  EXPECT_EQ(evaluateAt(at(2025, 3, 10, 18, 5)), Kinds{});
  EXPECT_EQ(server.notifies().size(), 1) << "not retried today";
}

TEST_F(SchedulerTest, WithoutABookOnlyTheRhythmReminderComesAndWelcomesTheUser) {
  // Takes away the book that `SetUp` added, before any evaluation has seen it.
  exec("DELETE FROM books");
  setInt("notif_reminder_hour", 10);
  EXPECT_EQ(evaluateAt(at(2025, 3, 15, 10, 0)), Kinds{});
  EXPECT_EQ(text(kReadingDayKey), "2025-03-15") << "no book to name: settled unfired";
  // Saturday's rhythm reminder needs no book, but it greets the user with another text and an
  // empty payload.
  EXPECT_EQ(evaluateAt(at(2025, 3, 15, 15, 0)), Kinds{ReminderKind::rhythm});
  EXPECT_EQ(shown()[0], (std::pair<QString, QString>("Welcome to Varnolet", "Add your first audiobook to get started.")));
  EXPECT_EQ(logRows()[0][5], "");

  book("b1", "Emma", at(2025, 1, 1));
  // On Sunday at 15:00 the reading reminder's window, from 10:00 to 11:30, is already over, so
  // only the rhythm one comes, with its usual weekend text.
  EXPECT_EQ(evaluateAt(at(2025, 3, 16, 15, 0)), Kinds{ReminderKind::rhythm});
  EXPECT_EQ(shown()[1], (std::pair<QString, QString>("Weekend escape", "A slow afternoon is a good time for a chapter.")));
}

TEST_F(SchedulerTest, NoReminderWhileListeningAndNoneAfterListeningToday) {
  // The event alone marks listening as under way; no session row is written.
  scheduler->onEvent(events::SessionStarted{"s1", "b1"});
  EXPECT_EQ(evaluateAt(at(2025, 3, 10, 17, 10)), Kinds{});
  EXPECT_EQ(text(kRhythmDayKey), std::nullopt) << "held, not settled";
  // Sets the last active day directly, which is what tells the scheduler that the user has
  // listened today.
  exec(QStringLiteral("UPDATE streak_snapshot SET current_streak = 1, last_active_date = %1 WHERE id = 1")
           .arg(at(2025, 3, 10, 17, 15).toSecsSinceEpoch()));
  // The clock must be set before the event, because the end of a session makes the scheduler
  // evaluate by itself. At 17:20 the window is open, so the settlement comes from the listening
  // and not from lateness.
  setNow(at(2025, 3, 10, 17, 20));
  scheduler->onEvent(events::SessionEnded{"s1", "b1", true});
  ASSERT_TRUE(test::waitUntil([&] { return text(kRhythmDayKey) == QStringLiteral("2025-03-10"); }));
  EXPECT_EQ(number(kRhythmFiredKey), std::nullopt) << "the user listened today";
  EXPECT_TRUE(server.notifies().isEmpty());
}

TEST_F(SchedulerTest, APauseOrAClockThatWentBackIsToldAsAResume) {
  evaluateAt(at(2025, 3, 10, 16, 0, 0));
  evaluateAt(at(2025, 3, 10, 16, 0, 30));
  // Three minutes is the longest gap that passes as ordinary delay; the next one, of 181 seconds,
  // counts as a pause.
  evaluateAt(at(2025, 3, 10, 16, 3, 30));  // 180 s: late, but no pause
  EXPECT_EQ(resumes, 0);
  evaluateAt(at(2025, 3, 10, 16, 6, 31));
  EXPECT_EQ(resumes, 1);
  // The machine slept through the rhythm reminder's window.
  EXPECT_EQ(evaluateAt(at(2025, 3, 10, 18, 40)), Kinds{});
  EXPECT_EQ(resumes, 2);
  EXPECT_EQ(text(kRhythmDayKey), "2025-03-10");
  EXPECT_EQ(number(kRhythmFiredKey), std::nullopt);
  evaluateAt(at(2025, 3, 10, 18, 0));
  EXPECT_EQ(resumes, 3) << "the clock went back";
  EXPECT_TRUE(server.notifies().isEmpty());
}

TEST_F(SchedulerTest, TheTimerEvaluatesEveryThirtySecondsAndAnOverlappingCallIsDropped) {
  setNow(at(2025, 3, 10, 17, 5, 0));
  scheduler->start();
  // The first interval ends at 17:05:30, before the reminder is due, and the second exactly at
  // 17:06:00.
  clock->advance(std::chrono::seconds(30));
  settle();
  EXPECT_TRUE(server.notifies().isEmpty());
  clock->advance(std::chrono::seconds(30));  // 17:06:00
  ASSERT_TRUE(shownCount(1));
  // Waits for the log row too, so that the timer's evaluation has done its work before the
  // overlapping calls are tried.
  ASSERT_TRUE(test::waitUntil([&] { return logRows().size() == 1; }));

  setNow(at(2025, 3, 11, 17, 6));
  // The coroutine starts at once and stops at its first wait, so it is still unfinished when the
  // second call is made. That call returns an empty list instead of queueing, and the first goes
  // on to show the reminder.
  QCoro::Task<Kinds> first = scheduler->evaluate();  // waits for the library
  EXPECT_EQ(await(scheduler->evaluate()), Kinds{}) << "dropped while one runs";
  EXPECT_EQ(await(std::move(first)), Kinds{ReminderKind::rhythm});
  scheduler->dispose();
  // An hour would hold 120 evaluations if the timer were still running.
  clock->advance(std::chrono::hours(1));
  EXPECT_EQ(clock->activeTimers(), 0);
}

}  // namespace
}  // namespace vn::notifications
