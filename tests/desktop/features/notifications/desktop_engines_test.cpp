// The engines' milestone notifications over a real in-memory database, the
// real event bus and a recording notifier: once per run, suppressed in the
// quiet hours and while the window has the focus, always logged.
#include "desktop/features/notifications/desktop_engines.h"

#include "desktop/platform/notifications/desktop_notifier.h"
#include "shared/core/db/app_database.h"
#include "shared/core/db/connection/connection.h"
#include "shared/core/prefs/preference_store.h"
#include "tests/support/await_task.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

namespace vn::notifications {
namespace {

TEST(QuietHours, FollowTheStartAndEndAcrossMidnight) {
  struct Case {
    int start, end, hour;
    bool quiet;
  };
  for (const Case& c : std::vector<Case>{{22, 8, 22, true}, {22, 8, 23, true}, {22, 8, 0, true}, {22, 8, 7, true},
                                         {22, 8, 8, false}, {22, 8, 21, false}, {9, 17, 9, true}, {9, 17, 17, false},
                                         {9, 17, 8, false}, {8, 8, 8, false}, {8, 8, 3, false}}) {
    EXPECT_EQ(isQuietHour(c.hour, c.start, c.end), c.quiet) << c.start << "-" << c.end << " at " << c.hour;
  }
}

struct EnginesTest : ::testing::Test {
  std::shared_ptr<db::AppDatabase> db =
      std::make_shared<db::AppDatabase>(std::make_unique<db::InlineConnection>(QStringLiteral(":memory:")));
  std::shared_ptr<prefs::PreferenceStore> prefs = prefs::PreferenceStore::inMemory();
  std::shared_ptr<NoopNotifier> notifier = std::make_shared<NoopNotifier>();
  std::shared_ptr<events::AppEventBus> bus = std::make_shared<events::AppEventBus>();
  QDateTime now = QDateTime(QDate(2026, 3, 4), QTime(12, 0));
  bool focused = false;
  std::unique_ptr<DesktopEngines> engines;

  void SetUp() override {
    engines = std::make_unique<DesktopEngines>(DesktopEngines::Parts{
        db, prefs, notifier, bus, [this] { return now; }, [this] { return focused; }});
    engines->start();
  }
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
  crossed("books_5", 1);
  crossed("first_book", 2);  // a milestone that is no badge: the stored title
  EXPECT_EQ(logRows().size(), 2u) << "books_5 once per run";
  EXPECT_EQ(logRows()[1][3], QStringLiteral("First Book"));
  const auto earned = test::await(db->customSelect(QStringLiteral("SELECT code FROM earned_milestones ORDER BY code")));
  EXPECT_EQ(earned.size(), 2u) << "crossing records the milestone";
}

TEST_F(EnginesTest, QuietHoursAndTheFocusedWindowSuppressTheToastButNotTheRow) {
  now.setTime(QTime(23, 30));
  crossed("hours_1", 1);
  now.setTime(QTime(15, 0));
  focused = true;
  crossed("hours_10", 2);
  EXPECT_TRUE(notifier->shown().empty());
  test::await(prefs->setInt(QStringLiteral("notif_quiet_start"), 9));
  test::await(prefs->setInt(QStringLiteral("notif_quiet_end"), 9));
  focused = false;
  crossed("hours_50", 3);
  EXPECT_EQ(notifier->shown().size(), 1u) << "equal quiet hours are never quiet";
}

TEST_F(EnginesTest, SwitchedOffOrUnknownMilestonesSendNothing) {
  test::await(prefs->setBool(QStringLiteral("notif_milestone_enabled"), false));
  bus->add(events::MilestoneCrossed{QStringLiteral("books_1")});
  ASSERT_TRUE(test::waitUntil([&] {
    return !test::await(db->customSelect(QStringLiteral("SELECT 1 FROM earned_milestones"))).empty();
  }));
  test::await(prefs->setBool(QStringLiteral("notif_milestone_enabled"), true));
  test::await(engines->onMilestone(QStringLiteral("no_such_code")));
  EXPECT_TRUE(logRows().empty());
  EXPECT_TRUE(notifier->shown().empty());
}

}  // namespace
}  // namespace vn::notifications
