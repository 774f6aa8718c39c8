// The companion's lifecycle: away time from focus, minimising and the
// application's lifecycle; the blink clock's rests; the 30-minute refresh.
#include "desktop/features/companion/companion_lifecycle.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include "desktop/data/repositories/app_providers.h"
#include "desktop/features/companion/companion_moment.h"
#include "shared/core/db/app_database.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/lifecycle/blink_clock.h"
#include "shared/core/prefs/preference_store.h"
#include "shared/core/prefs/shared_prefs_provider.h"
#include "tests/support/data_folder/new_library_file.h"

#include <QTemporaryDir>

namespace vn::desktopcompanion {
namespace {

// Checks how CompanionLifecycle joins window focus, window state and the application's lifecycle
// into one away time, and what happens on return: a fresh companion moment after half an hour or
// more, and a blink clock that pauses and resumes. The fixture's registry takes its time from now,
// so blur, focus and minimize set now first and then cause the event. Long absences therefore pass
// without any waiting.
QDateTime at(int hour, int minute, int second = 0) { return {QDate(2026, 3, 2), QTime(hour, minute, second)}; }

struct LifecycleFixture : ::testing::Test {
  std::shared_ptr<lifecycle::ManualAppLifecycle> app = std::make_shared<lifecycle::ManualAppLifecycle>();
  QDateTime now = at(9, 0);
  // The moments are picked from an empty library file in a temp folder.
  QTemporaryDir dir;
  std::shared_ptr<db::AppDatabase> database = vn::test::openNewLibrary(dir.filePath("library.sqlite"));
  // The clock callback reads now on every call, so a test moves time by assigning it. The registry
  // is built from app and database and must stay declared after them, because members are
  // initialised in order of declaration.
  services::Registry registry{{lifecycle::appLifecycleProvider.overrideWithValue(app),
                               repositories::clockProvider.overrideWithValue([this] { return now; }),
                               db::databaseProvider.overrideWithValue(database),
                               prefs::sharedPrefsProvider.overrideWithValue(prefs::PreferenceStore::inMemory())}};
  QWidget window;
  CompanionLifecycle* lifecycle = nullptr;

  void SetUp() override {
    lifecycle = new CompanionLifecycle(registry, new QWidget, &window);
    window.resize(200, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  void send(QEvent::Type type) {
    QEvent e(type);
    // Delivered before sendEvent returns, so the handler sees the time that was just put into now.
    QApplication::sendEvent(&window, &e);
  }
  void blur(const QDateTime& when) {
    now = when;
    send(QEvent::WindowDeactivate);
  }
  void focus(const QDateTime& when) {
    now = when;
    send(QEvent::WindowActivate);
  }
  void minimize(const QDateTime& when, bool minimized) {
    now = when;
    window.setWindowState(minimized ? Qt::WindowMinimized : Qt::WindowNoState);
  }
  // The computation behind the current moment: a fresh pick is another one
  // (holding the earlier one keeps the two apart).
  std::shared_ptr<MomentNotifier> pick() { return registry.notifier(companionMomentProvider); }
  bool seen() { return registry.read(companionMomentSeenProvider); }
  std::shared_ptr<lifecycle::BlinkClock> blink() { return registry.notifier(lifecycle::blinkClockProvider); }
};

// The limit is inclusive and exact to the millisecond: 30 minutes refreshes, one millisecond less
// does not.
TEST(CompanionMoment, ARefreshNeedsThirtyMinutes) {
  EXPECT_FALSE(shouldRefreshMoment(at(10, 0), at(10, 29, 59)));
  EXPECT_TRUE(shouldRefreshMoment(at(10, 0), at(10, 30)));
  EXPECT_FALSE(shouldRefreshMoment(at(10, 0), at(10, 0).addMSecs(30 * 60 * 1000 - 1)));
}

TEST_F(LifecycleFixture, ComingBackAfterHalfAnHourPicksAFreshUnseenMoment) {
  const auto first = pick();
  // Marked as seen beforehand, so the false at the end can be put down to the fresh pick.
  registry.notifier(companionMomentSeenProvider)->set(true);
  blur(at(10, 0));
  EXPECT_EQ(lifecycle->awaySince(), at(10, 0));
  focus(at(10, 29, 59));
  EXPECT_FALSE(lifecycle->awaySince().has_value());
  EXPECT_EQ(pick(), first) << "29:59 away is not enough";
  EXPECT_TRUE(seen());

  blur(at(11, 0));
  focus(at(11, 30));
  EXPECT_NE(pick(), first) << "the companion picks again";
  EXPECT_FALSE(seen()) << "and the new moment is unseen";
}

TEST_F(LifecycleFixture, AwayTimeRunsFromTheFirstEventThatFindsTheUserAway) {
  const auto first = pick();
  blur(at(10, 0));
  minimize(at(10, 10), true);
  minimize(at(10, 40), false);
  // Away time still counts from the blur at 10:00, not from the minimising at 10:10 or the restore
  // at 10:40. No pick happens at 10:40 although 40 minutes have passed, because the window has no
  // focus yet. The focus at 10:45 ends the absence.
  EXPECT_EQ(lifecycle->awaySince(), at(10, 0)) << "still blurred after the restore";
  EXPECT_EQ(pick(), first);
  focus(at(10, 45));
  const auto second = pick();
  EXPECT_NE(second, first);
  // The focus before this one already ended the absence, so there is no away time left to measure
  // and the moment stays.
  focus(at(10, 46));
  EXPECT_EQ(pick(), second) << "one refresh";
}

TEST_F(LifecycleFixture, TheBlinkClockRestsWhileTheWindowIsBlurredOrMinimised) {
  ASSERT_FALSE(blink()->paused());
  minimize(at(10, 0), true);
  EXPECT_TRUE(blink()->paused()) << "minimising pauses it even with focus";
  blur(at(10, 1));
  // Undoing one cause is not enough: the clock resumes only when the window is both restored and
  // focused, which the focus at 10:03 completes.
  minimize(at(10, 2), false);
  EXPECT_TRUE(blink()->paused()) << "restored but blurred";
  focus(at(10, 3));
  EXPECT_FALSE(blink()->paused());
  EXPECT_TRUE(blink()->running());
}

TEST_F(LifecycleFixture, AHiddenApplicationCountsAsAwayWithoutPausingTheClock) {
  now = at(10, 0);
  app->set(lifecycle::AppLifecycleState::hidden);
  EXPECT_FALSE(lifecycle->attended());
  EXPECT_EQ(lifecycle->awaySince(), at(10, 0));
  // The hidden state starts the away time, but the clock keeps going, since the window itself is
  // neither blurred nor minimised.
  EXPECT_FALSE(blink()->paused());
  const auto first = pick();
  now = at(10, 40);
  app->set(lifecycle::AppLifecycleState::resumed);
  EXPECT_TRUE(lifecycle->attended());
  // From 10:00 to 10:40 is over the limit, so resuming the application refreshes the moment just
  // as regaining focus does.
  EXPECT_NE(pick(), first);
}

}  // namespace
}  // namespace vn::desktopcompanion
