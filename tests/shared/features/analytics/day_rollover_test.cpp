// The day rollover, the refresh tick and the recorder's guarded start.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "shared/features/analytics/analytics_refresh_tick.h"
#include "shared/features/analytics/day_rollover.h"
#include "shared/features/analytics/recorder_start.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/app_log_lines.h"
#include "tests/support/data_folder/scoped_app_log.h"
#include "tests/support/scoped_time_zone.h"

namespace vn::analytics {
namespace {

using vn::test::await;

// A clock the test sets to any time, backwards too.
class SetClock final : public clock::Clock {
 public:
  qint64 nowMs() const override { return now; }
  // No timer is handed out, so this clock only suits code that reads the time and never waits on
  // it.
  std::unique_ptr<clock::ClockTimer> createTimer() override { return nullptr; }
  qint64 now = 0;
};

// Reads the hour in the process's local zone, so a ScopedTimeZone has to be in place before the
// first call; in Berlin, at(30, 23) is 22:00 UTC.
qint64 at(int day, int hour) {
  return QDateTime(QDate(2024, 3, day), QTime(hour, 0), Qt::LocalTime).toMSecsSinceEpoch();
}

// The first call gives false because the date is still the one the watcher was made on. A true
// answer uses the change up, so asking again on the same date gives false.
TEST(DayRollover, ADateChangeIsReportedOnceEitherWay) {
  vn::test::ScopedTimeZone zone{vn::test::kBerlinTz};
  auto clock = std::make_shared<SetClock>();
  clock->now = at(30, 23);
  DayRolloverWatcher watcher(clock);
  EXPECT_FALSE(watcher.takeDayChange());
  clock->now = at(31, 1);  // across midnight and the change to summer time
  EXPECT_TRUE(watcher.takeDayChange());
  EXPECT_FALSE(watcher.takeDayChange()) << "once per change";
  clock->now = at(30, 12);
  EXPECT_TRUE(watcher.takeDayChange()) << "a clock set back a day counts";
}

TEST(DayRollover, TheRefreshBumpsTheTickOnlyOnANewDay) {
  vn::test::ScopedTimeZone zone{vn::test::kBerlinTz};
  auto clock = std::make_shared<SetClock>();
  clock->now = at(4, 10);
  auto watcher = std::make_shared<DayRolloverWatcher>(clock);
  // refreshIfNewDay finds its watcher through the registry, so the override is what puts the date
  // under this test's control.
  services::Registry registry({dayRolloverWatcherProvider.overrideWithValue(watcher)});
  refreshIfNewDay(registry);
  EXPECT_EQ(registry.read(analyticsRefreshTickProvider), 0);
  // Going from the 4th to the 7th is one change, not three: the first refresh takes it and bumps
  // the tick to 1, the second finds nothing left.
  clock->now = at(7, 9);  // three days later
  refreshIfNewDay(registry);
  refreshIfNewDay(registry);
  EXPECT_EQ(registry.read(analyticsRefreshTickProvider), 1);
}

// The three bumps return 0, 1 and 2 and leave the state at 3.
TEST(AnalyticsRefreshTick, ABumpReturnsTheValueBeforeIt) {
  AnalyticsRefreshTick tick;
  tick.bump();
  tick.bump();
  EXPECT_EQ(tick.bump(), 2);
  EXPECT_EQ(tick.state(), 3);
}

TEST(RecorderStart, TheRepairComesFirstAndFailuresAreLoggedNotThrown) {
  QTemporaryDir folder;
  vn::test::ScopedAppLog log(folder.path());
  std::vector<std::string> calls;
  // The co_return is never reached, but it makes the lambda a coroutine, so the exception is kept
  // in the task and surfaces when that is awaited, not at the call.
  const auto repair = [&]() -> QCoro::Task<void> {
    calls.push_back("repair");
    throw std::runtime_error("no sessions table");
    co_return;
  };
  // A plain function, unlike the repair: it throws straight out of the call.
  const auto failingStart = [&] {
    calls.push_back("start");
    throw std::runtime_error("no player");
  };
  // True although both steps threw: the result tells that the start was tried, not that it
  // succeeded.
  EXPECT_TRUE(await(startRecorderThenEngines([] { return true; }, repair, failingStart)));
  EXPECT_EQ(calls, (std::vector<std::string>{"repair", "start"}));
  calls.clear();
  EXPECT_FALSE(await(startRecorderThenEngines([] { return false; }, repair, failingStart)));
  EXPECT_EQ(calls, (std::vector<std::string>{"repair"})) << "no longer wanted: nothing starts";
  // The log has to be on disk before its lines are read. The first run leaves two, the second only
  // the repair's.
  diagnostics::AppLog::waitForWrites();
  std::vector<std::string> features;
  for (const auto& line : vn::test::appLogLines(folder.path())) features.push_back(line.value("feature", ""));
  EXPECT_EQ(features, (std::vector<std::string>{"session-orphans", "session-recorder-start", "session-orphans"}));
}

}  // namespace
}  // namespace vn::analytics
