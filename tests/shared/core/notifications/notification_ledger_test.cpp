// The ledger over a real preference file, and the rule environment's gate
// over a real library file: what is recorded, counted, pruned and remembered,
// and what a message that was not shown leaves behind (nothing).
#include "shared/core/notifications/notification_ledger.h"

#include "shared/core/db/app_database.h"
#include "shared/core/db/daos/notification_log_dao.h"
#include "shared/core/notifications/quiet_hours.h"
#include "shared/core/notifications/rule_env.h"
#include "shared/core/prefs/preference_store.h"
#include "shared/core/util/clock/manual_clock.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/new_library_file.h"
#include "tests/support/scoped_time_zone.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vn::notifications {
namespace {

using test::await;

// Follows a notification from the rule's request to the records it leaves. The ledger tests write
// and read fires, day counts and copy memory in a preference file, and the gate tests put a
// RuleEnv on top with a fake sender, a settable clock and a real log table. fireOnce first checks
// whether the message may go out, then sends it, and records it only if the sender reports it as
// shown. Since days and quiet hours are local, the fixture fixes the time zone before anything
// else.
QDateTime local(int y, int m, int d, int h = 12, int min = 0) { return QDateTime(QDate(y, m, d), QTime(h, min)); }

// The order of the members matters: the zone is in force before the others are built and until
// they are gone, and the folder must exist before the store opens a file in it.
struct LedgerTest : ::testing::Test {
  test::ScopedTimeZone zone{test::kBerlinTz};
  QTemporaryDir dir;
  std::shared_ptr<prefs::PreferenceStore> store = prefs::PreferenceStore::openFile(dir.filePath("preferences.json"));
  NotificationLedger ledger{store};
};

TEST_F(LedgerTest, FiresAreKeyedByRuleAndOccasionAndCountedByLocalDay) {
  EXPECT_EQ(NotificationLedger::dayKey(local(2025, 3, 7)), "2025-03-07");
  // 23:30 on 30 March in Berlin is still that local day, though UTC is not.
  EXPECT_EQ(NotificationLedger::dayKey(local(2025, 3, 30, 23, 30)), "2025-03-30");

  await(ledger.markFired("streak_at_risk", "2025-03-07", local(2025, 3, 7, 20, 30)));
  // The key names the occasion and need not match the day of the fire. This one is keyed to the
  // 5th but counts for the 7th, the day it was fired.
  await(ledger.markFired("welcome_back_2d", "2025-3-5", local(2025, 3, 7, 21, 0)));
  await(ledger.markFired("unplayed_b1", "2025-03-09", local(2025, 3, 9, 10, 0)));
  EXPECT_EQ(store->getInt("notif_ledger.fired.streak_at_risk.2025-03-07"),
            local(2025, 3, 7, 20, 30).toMSecsSinceEpoch());
  EXPECT_TRUE(ledger.hasFired("welcome_back_2d", "2025-3-5")) << "a key part may hold dashes";
  EXPECT_FALSE(ledger.hasFired("welcome_back_7d", "2025-3-5"));
  // Counts the whole local day and not just the time up to the moment given: asked at 08:00, it
  // includes the fires at 20:30 and 21:00.
  EXPECT_EQ(ledger.firedCountOn(local(2025, 3, 7, 8, 0)), 2);
  EXPECT_EQ(ledger.firedCountOn(local(2025, 3, 8)), 0);

  await(ledger.markFired("unplayed_b1", "2025-03-16", local(2025, 3, 16, 9, 0)));
  // This rule's name begins with the other one's and its fire is later. A lookup by bare prefix
  // would return the 20th for unplayed_b1 instead of the 16th.
  await(ledger.markFired("unplayed_b10", "2025-03-20", local(2025, 3, 20, 9, 0)));
  EXPECT_EQ(ledger.lastFired("unplayed_b1"), local(2025, 3, 16, 9, 0)) << "the latest over all keys, no other rule";
  EXPECT_EQ(ledger.lastFired("weekly_goal_pace"), std::nullopt);

  // The file must be fully written before a second store reads it; otherwise the reopened ledger
  // could miss the last fires.
  store->waitForWrites();
  auto reopened = prefs::PreferenceStore::openFile(dir.filePath("preferences.json"));
  EXPECT_TRUE(NotificationLedger(reopened).hasFired("streak_at_risk", "2025-03-07")) << "the ledger survives a restart";
}

TEST_F(LedgerTest, PruneDropsOldFiresAndCountsButNeverTheCopyMemory) {
  // Sets the edge for counts: on 1 June, 17 April is 45 days back and is dropped, while 18 April
  // is 44 days back and stays.
  await(store->setInt("notif_ledger.count.2025-04-17", 1));
  await(store->setInt("notif_ledger.count.2025-04-18", 1));
  await(store->setInt("notif_ledger.count.someday", 1));
  await(store->setInt("notif_ledger.fired.streak_lost.2025-01-02:9", local(2025, 1, 5).toMSecsSinceEpoch()));
  await(store->setInt("notif_ledger.fired.streak_at_risk.2025-05-30", local(2025, 5, 30, 20, 30).toMSecsSinceEpoch()));
  await(store->setStringList("notif_ledger.copy.evening", {"3", "1", "0"}));
  // A key outside the ledger's prefix, there to show that pruning leaves other preferences in the
  // same store alone.
  await(store->setInt("notif_quiet_start", 22));

  await(ledger.prune(local(2025, 6, 1, 12, 0)));
  const QStringList kept = store->keys();
  EXPECT_FALSE(kept.contains("notif_ledger.count.2025-04-17"));
  EXPECT_TRUE(kept.contains("notif_ledger.count.2025-04-18"));
  EXPECT_TRUE(kept.contains("notif_ledger.count.someday")) << "a day that does not parse is kept";
  EXPECT_FALSE(kept.contains("notif_ledger.fired.streak_lost.2025-01-02:9"));
  EXPECT_TRUE(kept.contains("notif_ledger.fired.streak_at_risk.2025-05-30"));
  EXPECT_TRUE(kept.contains("notif_ledger.copy.evening"));
  EXPECT_TRUE(kept.contains("notif_quiet_start"));
}

TEST_F(LedgerTest, TheCopyMemoryKeepsTheLastThreePicksNewestFirst) {
  EXPECT_TRUE(ledger.recentCopy("evening").empty());
  await(store->setStringList("notif_ledger.copy.evening", {"4", "1", "0"}));
  // Index 2 goes to the front and the oldest pick, 0, falls off the end. The store holds the
  // indexes as strings, and recentCopy turns them back into numbers.
  await(ledger.rememberCopy("evening", 2));
  EXPECT_EQ(store->getStringList("notif_ledger.copy.evening"), (QStringList{"2", "4", "1"}));
  EXPECT_EQ(ledger.recentCopy("evening"), (std::vector<int>{2, 4, 1}));
  await(ledger.rememberCopy("streak_lost", 5));
  // Pools have separate memories, and a pool with fewer than three picks has a shorter list.
  EXPECT_EQ(ledger.recentCopy("streak_lost"), (std::vector<int>{5}));
}

TEST(QuietHoursRule, FollowsStartAndEndAcrossMidnight) {
  struct Case {
    int start, end, hour;
    bool quiet;
  };
  // The start hour is quiet and the end hour is not. With 22 to 8 the range wraps past midnight,
  // so 23 and 7 are quiet but 8 is free; with 9 to 17, 9 is quiet and 17 is free. Equal hours make
  // an empty range, not a full day.
  for (const Case& c : std::vector<Case>{{22, 8, 23, true}, {22, 8, 7, true}, {22, 8, 8, false}, {22, 8, 21, false},
                                         {9, 17, 9, true}, {9, 17, 16, true}, {9, 17, 17, false}, {5, 5, 5, false}}) {
    EXPECT_EQ(isQuietHour(c.hour, c.start, c.end), c.quiet) << c.start << "-" << c.end << " at " << c.hour;
  }
}

// Adds the gate to the ledger fixture. The clock starts at 21:00, outside quiet hours, so a first
// message is held back only by what the test sets up.
struct GateTest : LedgerTest {
  std::shared_ptr<db::AppDatabase> db = vn::test::openNewLibrary(dir.filePath("varnolet.sqlite"));
  std::shared_ptr<clock::ManualClock> clock =
      std::make_shared<clock::ManualClock>(local(2025, 3, 7, 21, 0).toMSecsSinceEpoch());
  std::vector<RuleMessage> sent;
  // Decides whether the fake sender reports the message as shown.
  bool show = true;
  RuleEnv env;

  void SetUp() override {
    // A second ledger object on the same store, so fires recorded through the environment persist
    // in the same preference file.
    env.ledger = std::make_shared<NotificationLedger>(store);
    env.log = std::make_shared<db::NotificationLogDao>(*db, clock);
    // Reads the manual clock at the time of the call, so a later clock->set moves the gate's time
    // as well.
    env.clock = [this] { return QDateTime::fromMSecsSinceEpoch(clock->nowMs()); };
    // The lambda is a coroutine that uses its captured pointer, so the closure must live until the
    // task ends. Keeping it in env, a member of the fixture, ensures that.
    env.send = [this](RuleMessage message) -> QCoro::Task<std::optional<NotificationSent>> {
      // Recorded before the decision, so sent counts attempts, including those that were not
      // shown.
      sent.push_back(message);
      if (!show) co_return std::nullopt;
      co_return NotificationSent{message.title, message.body, QStringLiteral("en")};
    };
  }
  RuleMessage message(const QString& rule) {
    return {QStringLiteral("streak"), rule, QStringLiteral("Still time"), QStringLiteral("Listen."),
            QStringLiteral("streak::today")};
  }
  std::vector<QStringList> logRows() {
    std::vector<QStringList> rows;
    for (const auto& row : await(db->customSelect(QStringLiteral(
             "SELECT channel, rule_code, sent_title, sent_body, sent_locale, payload FROM notification_log ORDER BY id")))) {
      QStringList cells;
      // A cell that doesn't hold a string becomes an empty one, so a null payload and an empty
      // payload look alike here.
      for (const auto& v : row.values()) cells << (std::holds_alternative<QString>(v) ? std::get<QString>(v) : QString());
      rows.push_back(cells);
    }
    return rows;
  }
};

TEST_F(GateTest, FireOnceSendsRecordsCountsAndLogsOnlyWhatWasShown) {
  // A message that isn't shown must leave no fire, no log row and no use of the daily cap, or the
  // rule could not try again later that day.
  show = false;
  EXPECT_FALSE(await(env.fireOnce(message("streak_at_risk"), "2025-03-07")));
  EXPECT_EQ(sent.size(), 1u);
  EXPECT_FALSE(env.ledger->hasFired("streak_at_risk", "2025-03-07")) << "not shown: tried again later";
  EXPECT_TRUE(logRows().empty());
  EXPECT_TRUE(env.canPushNow());

  show = true;
  EXPECT_TRUE(await(env.fireOnce(message("streak_at_risk"), "2025-03-07")));
  EXPECT_TRUE(env.ledger->hasFired("streak_at_risk", "2025-03-07"));
  ASSERT_EQ(logRows().size(), 1u);
  EXPECT_EQ(logRows()[0],
            (QStringList{"streak", "streak_at_risk", "Still time", "Listen.", "en", "streak::today"}));

  EXPECT_FALSE(await(env.fireOnce(message("streak_at_risk"), "2025-03-07"))) << "fired for this key";
  EXPECT_FALSE(env.canPushNow()) << "the daily cap of one is reached";
  // A different rule and key, so only the cap can stop it.
  EXPECT_FALSE(await(env.fireOnce(message("streak_lost"), "2025-03-01:5"))) << "capped for the rest of the day";
  // The two are the failed attempt and the shown one. The blocked calls were turned away before
  // reaching the sender.
  EXPECT_EQ(sent.size(), 2u);

  clock->set(local(2025, 3, 8, 8, 0).toMSecsSinceEpoch());
  EXPECT_TRUE(env.canPushNow()) << "a new local day";
  // Steps back one minute on the same new day, where nothing has fired yet, so only quiet hours
  // can refuse.
  clock->set(local(2025, 3, 8, 7, 59).toMSecsSinceEpoch());
  EXPECT_FALSE(env.canPushNow()) << "quiet until 08:00";
  // The clock still reads 07:59, so the current hour equals both limits and the message may still
  // go out.
  env.quietStart = env.quietEnd = 7;
  EXPECT_TRUE(env.canPushNow()) << "equal hours are never quiet";
}

TEST(WholeDays, CountLocalCalendarDaysAcrossSummerTime) {
  test::ScopedTimeZone zone{test::kBerlinTz};
  // Berlin moves to summer time on 30 March 2025: 47 hours make two days.
  EXPECT_EQ(wholeDaysBetween(local(2025, 3, 29, 20, 0), local(2025, 3, 31, 20, 0)), 2);
  // One minute short of the second full day, so only one counts: the time of day matters as well
  // as the date.
  EXPECT_EQ(wholeDaysBetween(local(2025, 3, 29, 20, 0), local(2025, 3, 31, 19, 59)), 1);
  EXPECT_EQ(wholeDaysBetween(local(2025, 10, 25, 20, 0), local(2025, 10, 26, 20, 0)), 1) << "25 hours";
  // An end before the start gives 0, not a negative number.
  EXPECT_EQ(wholeDaysBetween(local(2025, 3, 9, 0, 0), local(2025, 3, 7, 0, 0)), 0);
}

}  // namespace
}  // namespace vn::notifications
