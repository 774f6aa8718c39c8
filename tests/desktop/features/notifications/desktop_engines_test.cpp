// The engines' milestone notifications over a real in-memory database, the
// real event bus and a recording notifier: once per run, suppressed in the
// quiet hours and while the window has the focus, always logged.
#include "desktop/features/notifications/desktop_engines.h"

#include "desktop/platform/notifications/desktop_notifier.h"
#include "shared/core/db/app_database.h"
#include "shared/core/notifications/quiet_hours.h"
#include "shared/core/prefs/preference_store.h"
#include "shared/core/util/clock/manual_clock.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/new_library_file.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

namespace vn::notifications {
namespace {

// Drives the milestone engines through the event bus and reads the outcome from the notifier and
// the database. The quiet hour rule is first checked alone as a table; the other tests share a
// fixture that starts the engines on an in-memory library, with a clock and a focus flag the test
// can change. Handling is asynchronous, so a test puts an event on the bus and polls the log table
// until the expected row is there. The row is what can be waited for, because a suppressed
// notification still writes one.
TEST(QuietHours, FollowTheStartAndEndAcrossMidnight) {
  struct Case {
    int start, end, hour;
    bool quiet;
  };
  // The start hour is quiet and the end hour is not: 22 to 8 covers 22, 23, 0 and 7 but not 8. A
  // start later than the end wraps past midnight, and equal hours give an empty range.
  for (const Case& c : std::vector<Case>{{22, 8, 22, true}, {22, 8, 23, true}, {22, 8, 0, true}, {22, 8, 7, true},
                                         {22, 8, 8, false}, {22, 8, 21, false}, {9, 17, 9, true}, {9, 17, 17, false},
                                         {9, 17, 8, false}, {8, 8, 8, false}, {8, 8, 3, false}}) {
    EXPECT_EQ(isQuietHour(c.hour, c.start, c.end), c.quiet) << c.start << "-" << c.end << " at " << c.hour;
  }
}

struct EnginesTest : ::testing::Test {
  std::shared_ptr<db::AppDatabase> db = vn::test::openMemoryLibrary();
  std::shared_ptr<prefs::PreferenceStore> prefs = prefs::PreferenceStore::inMemory();
  std::shared_ptr<NoopNotifier> notifier = std::make_shared<NoopNotifier>();
  std::shared_ptr<events::AppEventBus> bus = std::make_shared<events::AppEventBus>();
  std::shared_ptr<clock::ManualClock> clock =
      std::make_shared<clock::ManualClock>(QDateTime(QDate(2026, 3, 4), QTime(12, 0)).toMSecsSinceEpoch());
  // The engines get a lambda that reads this through the fixture, so a change takes effect at the
  // next check.
  bool focused = false;
  // Declared last and therefore destroyed first, while the flag and the objects handed to it still
  // exist.
  std::unique_ptr<DesktopEngines> engines;

  void SetUp() override {
    engines = std::make_unique<DesktopEngines>(
        DesktopEngines::Parts{db, prefs, notifier, bus, clock, [this] { return focused; }, {}});
    // Has to come before a test adds events, since the engines react to what they hear on the bus.
    engines->start();
  }
  void setTime(QTime time) { clock->set(QDateTime(QDate(2026, 3, 4), time).toMSecsSinceEpoch()); }
  // Ids grow with insertion, so rows[0] is the oldest entry. A value that is not text, such as a
  // null payload, becomes an empty string.
  std::vector<QStringList> logRows() {
    std::vector<QStringList> rows;
    for (const auto& row : test::await(db->customSelect(QStringLiteral(
             "SELECT channel, rule_code, sent_title, sent_body, payload FROM notification_log ORDER BY id")))) {
      QStringList cells;
      for (const auto& v : row.values()) cells << (std::holds_alternative<QString>(v) ? std::get<QString>(v) : QString());
      rows.push_back(cells);
    }
    return rows;
  }
  void crossed(const char* code, size_t rowsAfter) {
    bus->add(events::MilestoneCrossed{QString::fromLatin1(code)});
    // Waits for at least this many rows. When they are there already it returns at once, so for an
    // event that should add none the count proves nothing by itself.
    ASSERT_TRUE(test::waitUntil([&] { return logRows().size() >= rowsAfter; })) << code;
  }
};

TEST_F(EnginesTest, AMilestoneNotifiesOncePerRunAndIsLogged) {
  crossed("books_5", 1);
  ASSERT_EQ(notifier->shown().size(), 1u);
  EXPECT_EQ(notifier->shown()[0], (std::pair<QString, QString>("New badge", "Five-Book Club. Finished 5 audiobooks.")));
  EXPECT_EQ(notifier->payloads()[0], std::optional<QString>("milestone::books_5"));
  EXPECT_EQ(logRows()[0], (QStringList{"milestone", "milestone", "New badge", "Five-Book Club. Finished 5 audiobooks.",
                                       "milestone::books_5"}));
  // Returns immediately, as one row exists. The proof comes with the next event: once first_book
  // has made the second row, a repeated books_5 would have shown up as a third.
  crossed("books_5", 1);
  crossed("first_book", 2);  // a milestone that is no badge: the stored title
  EXPECT_EQ(logRows().size(), 2u) << "books_5 once per run";
  EXPECT_EQ(logRows()[1][3], QStringLiteral("First Book"));
  const auto earned = test::await(db->customSelect(QStringLiteral("SELECT code FROM earned_milestones ORDER BY code")));
  EXPECT_EQ(earned.size(), 2u) << "crossing records the milestone";
}

TEST_F(EnginesTest, ASessionThatCrossesAWeekNotifiesItsCopyOnceThoughTheCrossingComesBack) {
  // One session of 600,000 ms, ten minutes, on each day from 4 March back to 26 February: seven
  // days in a row.
  for (int i = 0; i < 7; ++i) {
    const QDateTime started(QDate(2026, 3, 4).addDays(-i), QTime(10, 0));
    test::await(db->customStatement(QStringLiteral("INSERT INTO listening_sessions(id, book_id, started_at, "
                                                   "total_played_ms) VALUES('s%1', 'b1', %2, 600000)")
                                        .arg(i)
                                        .arg(started.toSecsSinceEpoch())));
  }
  std::vector<QString> crossings;
  auto heard = bus->listen([&](const events::AppEvent& e) {
    if (const auto* m = std::get_if<events::MilestoneCrossed>(&e)) crossings.push_back(m->code);
  });
  // Ending a session makes the engines put streak_7 on the bus, where they hear it again
  // themselves.
  bus->add(events::SessionEnded{"s0", "b1", true});
  ASSERT_TRUE(test::waitUntil([&] { return !crossings.empty() && !logRows().empty(); }));
  bus->add(events::MilestoneCrossed{QStringLiteral("books_5")});  // a marker behind the echo
  // The marker is behind the echo, so two rows in total mean that the echo added none.
  ASSERT_TRUE(test::waitUntil([&] { return logRows().size() == 2; }));
  EXPECT_EQ(crossings, (std::vector<QString>{"streak_7", "books_5"}));
  ASSERT_EQ(notifier->shown().size(), 2u);
  EXPECT_EQ(notifier->shown()[0].first, "One whole week 🔥");
  EXPECT_EQ(logRows()[0], (QStringList{"milestone", "milestone", "One whole week 🔥",
                                       "Seven days straight. Your future self is already thanking you for this.",
                                       "milestone::streak_7"}));
  EXPECT_EQ(logRows()[1][2], "New badge");
}

TEST_F(EnginesTest, QuietHoursAndTheFocusedWindowSuppressTheToastButNotTheRow) {
  // No quiet hours are stored, so the defaults apply: 23:30 lies inside them. At 15:00 they are
  // over, which leaves the focus as the sole reason for the second silence.
  setTime(QTime(23, 30));
  crossed("hours_1", 1);
  setTime(QTime(15, 0));
  focused = true;
  crossed("hours_10", 2);
  EXPECT_TRUE(notifier->shown().empty());
  test::await(prefs->setInt(QStringLiteral("notif_quiet_start"), 9));
  test::await(prefs->setInt(QStringLiteral("notif_quiet_end"), 9));
  focused = false;
  crossed("hours_50", 3);
  // The one toast belongs to hours_50; the two earlier crossings left only their log rows.
  EXPECT_EQ(notifier->shown().size(), 1u) << "equal quiet hours are never quiet";
}

TEST_F(EnginesTest, SwitchedOffOrUnknownMilestonesSendNothing) {
  test::await(prefs->setBool(QStringLiteral("notif_milestone_enabled"), false));
  bus->add(events::MilestoneCrossed{QStringLiteral("books_1")});
  // With the switch off no log row will come, so the recorded milestone serves as the sign that
  // the event was handled.
  ASSERT_TRUE(test::waitUntil([&] {
    return !test::await(db->customSelect(QStringLiteral("SELECT 1 FROM earned_milestones"))).empty();
  }));
  test::await(prefs->setBool(QStringLiteral("notif_milestone_enabled"), true));
  // Called directly and awaited, so the unknown code is fully dealt with before the checks for
  // absence.
  test::await(engines->onMilestone(QStringLiteral("no_such_code")));
  EXPECT_TRUE(logRows().empty());
  EXPECT_TRUE(notifier->shown().empty());
}

}  // namespace
}  // namespace vn::notifications
