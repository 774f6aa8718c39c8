// The live streak the streak rules decide on: the run it names, whether it
// broke, and what it reads from a real library file.
#include "shared/core/notifications/live_streak.h"

#include "shared/core/db/app_database.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/new_library_file.h"
#include "tests/support/scoped_time_zone.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vn::notifications {
namespace {

// Checks how a streak is derived from listened time per day, first from hand-made totals and then
// from rows in a library file. The compute tests use this threshold, and runTo gives its days
// exactly that much unless told otherwise, so they also show that reaching the threshold is
// enough. The loading test goes through the database instead, where the threshold follows from the
// stored goal. Times are built as local times, so the tests that compute or load a streak set the
// zone first.
constexpr qint64 kThreshold = 180'000;

QDateTime at(int m, int d, int h = 12) { return QDateTime(QDate(2025, m, d), QTime(h, 0)); }

// `length` listened days up to 2025-03-`lastDay`, each with `ms`.
analytics::DayTotals runTo(int lastDay, int length, qint64 ms = kThreshold) {
  analytics::DayTotals totals;
  // Counts back from the last day and keys the totals by ISO date. runTo(7, 12) fills 2025-03-07
  // back to 2025-02-24.
  for (int i = 0; i < length; ++i) totals[QDate(2025, 3, lastDay).addDays(-i).toString(Qt::ISODate)] = ms;
  return totals;
}

TEST(LiveStreak, NamesTheRunAndTellsWhenItBroke) {
  test::ScopedTimeZone zone{test::kBerlinTz};
  struct Case {
    const char* what;
    analytics::DayTotals days;
    QDateTime now;
    std::optional<QDateTime> restSince;
    int current;
    bool todayDone;
    // The last kept day and the run length joined by a colon, or "none:0" when no day counts.
    QString runId;
    bool lost;
  };
  // A run is still current when its last day is today or yesterday, because today can still be
  // completed. With the last day on the 7th and now on the 9th, the 8th was missed: current falls
  // to 0, while the id keeps the old run. Bridged rest days move the last day from the 7th to the
  // 9th, but the length stays 7.
  const std::vector<Case> cases{
      {"nothing listened", {}, at(3, 9), {}, 0, false, "none:0", false},
      {"too little to count", runTo(8, 2, kThreshold - 1), at(3, 9), {}, 0, false, "none:0", false},
      {"12 days kept today", runTo(7, 12), at(3, 7), {}, 12, true, "2025-03-07:12", false},
      {"5 days, broke the day before yesterday", runTo(7, 5), at(3, 9), {}, 0, false, "2025-03-07:5", true},
      {"a one-day streak is never lost", runTo(7, 1), at(3, 9), {}, 0, false, "2025-03-07:1", false},
      {"last kept yesterday: still running", runTo(8, 5), at(3, 9), {}, 5, false, "2025-03-08:5", false},
      // Two rest tokens bridge the 8th and 9th; the 10th breaks the run.
      {"rest days carry the last day", runTo(7, 7), at(3, 11), at(3, 1), 0, false, "2025-03-09:7", true},
  };
  for (const Case& c : cases) {
    const LiveStreak streak = LiveStreak::compute(c.days, c.now, c.restSince, kThreshold);
    EXPECT_EQ(streak.current, c.current) << c.what;
    EXPECT_EQ(streak.todayDone, c.todayDone) << c.what;
    EXPECT_EQ(streak.lastRunId(), c.runId) << c.what;
    EXPECT_EQ(streak.lostAt(c.now), c.lost) << c.what;
  }
}

TEST(LiveStreak, LostNeedsTwoCalendarDaysSinceItsLastDay) {
  // Built by hand as current, todayDone, last run length and last day, so lostAt is tested apart
  // from compute.
  const LiveStreak broken{0, false, 5, QDate(2025, 3, 7)};
  EXPECT_FALSE(broken.lostAt(at(3, 8, 23))) << "yesterday";
  // Calendar dates decide, not elapsed hours: one hour after the check above, the date difference
  // grows from one day to two and the run counts as lost.
  EXPECT_TRUE(broken.lostAt(at(3, 9, 0))) << "the day before yesterday, from midnight on";
  EXPECT_FALSE((LiveStreak{0, false, 1, QDate(2025, 3, 7)}.lostAt(at(3, 9)))) << "a one-day run";
  EXPECT_FALSE((LiveStreak{2, false, 2, QDate(2025, 3, 7)}.lostAt(at(3, 9)))) << "still running";
}

TEST(LiveStreak, LoadsTheGoalsThresholdTheSessionsAndTheRestDate) {
  test::ScopedTimeZone zone{test::kBerlinTz};
  // Declared before the database so that the folder is removed only after the database handle is
  // gone.
  QTemporaryDir dir;
  const auto db = vn::test::openNewLibrary(dir.filePath("varnolet.sqlite"));
  auto exec = [&](const QString& sql) { test::await(db->customStatement(sql)); };
  // 100 words a day: 40,000 ms make a day.
  exec("INSERT INTO user_goals(type, target_value, updated_at) VALUES('words_daily', 100, 0)");
  int n = 0;
  for (int d : {5, 6, 7}) {
    // The start is stored in epoch seconds but the played time in milliseconds. Each session meets
    // the 40,000 ms exactly, so the three days form one run ending on the 7th.
    exec(QStringLiteral("INSERT INTO listening_sessions(id, book_id, started_at, total_played_ms) "
                        "VALUES('s%1', 'b1', %2, 40000)")
             .arg(++n)
             .arg(at(3, d, 21).toSecsSinceEpoch()));
  }
  const LiveStreak streak = test::await(LiveStreak::load(*db, at(3, 9)));
  EXPECT_EQ(streak.lastRunId(), "2025-03-07:3");
  // The 8th has no session and is not bridged, so on the 9th the run of three is lost.
  EXPECT_TRUE(streak.lostAt(at(3, 9)));
}

}  // namespace
}  // namespace vn::notifications
