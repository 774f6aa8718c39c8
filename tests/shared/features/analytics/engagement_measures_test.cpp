// Measuring a day for the engagement model over a real library database, and
// the stored daily snapshot.
#include <gtest/gtest.h>

#include "shared/core/util/clock/manual_clock.h"
#include "shared/features/analytics/engagement_measures.h"
#include "shared/core/db/app_database.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/new_library_file.h"
#include "tests/support/scoped_time_zone.h"

namespace vn::analytics {
namespace {

using vn::test::await;

constexpr qint64 kMinute = 60'000;

// Each test gets its own in-memory library, and a clock that stands still unless it is advanced,
// so repeated measurements see the same "now".
class EngagementMeasuresTest : public ::testing::Test {
 protected:
  // Wednesday 12 June 2024, 15:00 in Berlin.
  static const QDate kToday;
  // Whole seconds, as started_at and the other time columns take them, while durations are in
  // milliseconds. Noon keeps a session well away from midnight, and at offset 0 it still lies
  // before the clock's 15:00.
  static qint64 secsAt(int offset, QTime time = QTime(12, 0)) {
    return QDateTime(kToday.addDays(-offset), time, Qt::LocalTime).toSecsSinceEpoch();
  }

  void exec(const QString& sql) { await(db->customStatement(sql)); }
  // The counter keeps ids distinct within a test. The book needs no row of its own: "b1" never
  // gets one here.
  void session(int offset, qint64 playedMs, qint64 readAlongMs = 0, double speed = 1.0,
               const QString& book = QStringLiteral("b1"), QTime time = QTime(12, 0)) {
    exec(QStringLiteral("INSERT INTO listening_sessions(id, book_id, started_at, total_played_ms, read_along_ms, "
                        "playback_speed) VALUES('s%1', '%2', %3, %4, %5, %6)")
             .arg(++sessions_).arg(book).arg(secsAt(offset, time)).arg(playedMs).arg(readAlongMs).arg(speed));
  }
  void book(const QString& id, qint64 durationMs) {
    exec(QStringLiteral("INSERT INTO books(id, title, audio_path, duration_ms, added_at) VALUES('%1', 't', 'a.mp3', %2, 0)")
             .arg(id).arg(durationMs));
  }
  EngagementDetails measure(bool dayEnded = false) { return await(measures.load(kToday, dayEnded)); }

  // Members are built in the order declared, so the zone must stay above the clock, whose start is
  // a local time, and both the library and the clock above the measures that take them.
  vn::test::ScopedTimeZone zone{vn::test::kBerlinTz};
  std::shared_ptr<db::AppDatabase> db = 
      vn::test::openMemoryLibrary();
  std::shared_ptr<clock::ManualClock> clock = std::make_shared<clock::ManualClock>(
      QDateTime(kToday, QTime(15, 0), Qt::LocalTime).toMSecsSinceEpoch());
  EngagementMeasures measures{db, clock};
  int sessions_ = 0;
};

// A calendar date without a zone, so it can be built before a test has set one.
const QDate EngagementMeasuresTest::kToday(2024, 6, 12);

// The weekly target is seven daily ones: 21,000 is 7 × 3,000 and 31,500 is 7 × 4,500. The goal
// also moves the threshold, from 3 minutes to 30.
TEST_F(EngagementMeasuresTest, AnEmptyLibraryMeasuresZerosWithTheDefaults) {
  const EngagementDetails d = measure();
  EXPECT_EQ(d.weeklyWordTarget, 21'000);
  EXPECT_EQ(d.thresholdMs, 180'000);
  // Empty means there is nothing to judge, which is not the same as a share of zero; the result
  // below counts four drivers with both of these empty.
  EXPECT_FALSE(d.readAlongShare);
  EXPECT_FALSE(d.reflectionDays);
  EXPECT_EQ(d.listenedMsLast14Days, 0);
  const EngagementResult r = computeEngagement(d.toInputs());
  EXPECT_EQ(r.driverCount, 4);
  EXPECT_EQ(r.shown, 0);

  exec(QStringLiteral("INSERT INTO user_goals(type, target_value, updated_at) VALUES('words_daily', 4500, 0)"));
  EXPECT_EQ(measure().weeklyWordTarget, 31'500);
  EXPECT_EQ(measure().thresholdMs, 1'800'000);
}

TEST_F(EngagementMeasuresTest, ReadAlongShareNeedsTwentyMinutesAndCreditsAtMostThePlayedTime) {
  session(1, 10 * kMinute, 8 * kMinute, 1.5);  // 12 minutes of credit, capped at 10
  session(2, 10 * kMinute - 1'000);
  EXPECT_FALSE(measure().readAlongShare) << "19:59 in fourteen days";
  session(20, 30 * kMinute);  // outside fourteen days: not in the share
  EXPECT_FALSE(measure().readAlongShare);
  // This second brings the fourteen days to exactly 20:00, which is enough. The share is then 10
  // credited minutes of 20 played, 0.5.
  session(3, 1'000);
  const EngagementDetails d = measure();
  ASSERT_TRUE(d.readAlongShare);
  EXPECT_DOUBLE_EQ(*d.readAlongShare, 0.5);
  EXPECT_TRUE(d.hasReadAlong);
}

TEST_F(EngagementMeasuresTest, RhythmProgressAndWindowsCountLocalDays) {
  session(0, 30 * kMinute);
  session(3, 6 * kMinute);
  // Less than seven times 24 hours before the clock's 15:00, yet left out of the seven-day sum:
  // the window is made of whole local dates, 6 to 12 June.
  session(7, 9 * kMinute, 0, 1.0, QStringLiteral("b1"), QTime(23, 50));  // a week back: outside the seven days
  book(QStringLiteral("long"), 10 * 60 * kMinute);
  session(5, 12 * 60 * kMinute, 0, 1.0, QStringLiteral("long"));
  session(6, 5 * kMinute, 0, 1.0, QStringLiteral("no-row"));
  const EngagementDetails d = measure();
  EXPECT_EQ(d.listenedMsLast7Days, 36 * kMinute + 12 * 60 * kMinute + 5 * kMinute);
  // Days 0, 3, 5, 6 and 7 back, so this count reaches further than the seven-day sum above.
  EXPECT_EQ(d.activeDays, 5);
  EXPECT_EQ(d.fullDays, 2) << "30 minutes and 12 hours";
  // A day earns its minutes divided by 15, at most 1: 30 minutes give 1, 6 give 0.4, 9 give 0.6,
  // 12 hours give 1 and 5 give a third.
  EXPECT_NEAR(d.rhythmCredit, 1 + 0.4 + 0.6 + 1 + 5.0 / 15, 1e-12);
  EXPECT_DOUBLE_EQ(d.bookProgress, 1.0) << "12 hours of a 10-hour book; b1 and no-row have no duration";
  EXPECT_EQ(d.booksListened, 3);
  // Nothing was played yesterday, so the run is today alone.
  EXPECT_EQ(d.streak.current, 1) << "today is active";
}

TEST_F(EngagementMeasuresTest, ReflectionsCountDistinctDaysOfAnsweredCheckInsAndQuotes) {
  // The score goes into the SQL as it stands, without quotes, so "NULL" stores a real null: a
  // check-in that was asked but not answered.
  const auto checkIn = [&](const QString& id, int offset, const char* score) {
    exec(QStringLiteral("INSERT INTO comprehension_checkpoints(id, book_id, session_id, asked_at, section_start_ms, "
                        "section_end_ms, self_score) VALUES('%1', 'b', 's', %2, 0, 0, %3)")
             .arg(id).arg(secsAt(offset)).arg(QLatin1String(score)));
  };
  // Too old to count as a day, but enough to make the value 0 instead of empty.
  checkIn(QStringLiteral("c-old"), 45, "3");
  EXPECT_EQ(measure().reflectionDays, 0) << "a reflection 30 to 59 days back is a driver at 0";
  book(QStringLiteral("b"), 1);
  checkIn(QStringLiteral("c1"), 2, "4");
  checkIn(QStringLiteral("c-unanswered"), 3, "NULL");
  // The same date as c1, six hours later: the two make one reflection day but are still counted
  // apart, as one check-in and one quote.
  exec(QStringLiteral("INSERT INTO notes(id, book_id, start_ms, end_ms, quoted, created_at) VALUES('n1', 'b', 0, 1, 'q', %1)")
           .arg(secsAt(2, QTime(18, 0))));
  const EngagementDetails d = measure();
  EXPECT_EQ(d.reflectionDays, 1);
  EXPECT_EQ(d.checkInsAnswered, 1);
  EXPECT_EQ(d.quotesSaved, 1);
}

TEST_F(EngagementMeasuresTest, TodaysSnapshotUpdatesOneRowAndReportsTheEarlierModelsScore) {
  // Yesterday's row, marked version 1, is where the earlier model's 42 comes from.
  exec(QStringLiteral("INSERT INTO neuron_scores(date, plasticity_score, streak_component, words_component, "
                      "comprehension_component, consistency_component, score_version) VALUES('2024-06-11', 42, 0, 0, 0, 0, 1)"));
  session(0, 20 * kMinute);
  EngagementEngine engine(db, clock);
  const EngagementSnapshot first = await(engine.computeAndStoreToday());
  EXPECT_EQ(first.legacyScore, 42.0);
  EXPECT_TRUE(first.hasLegacyRows);
  // By now today has a row of its own with version 2; it must neither hide the 42 nor be joined by
  // a second row for the date.
  const EngagementSnapshot second = await(engine.computeAndStoreToday());
  EXPECT_EQ(second.legacyScore, 42.0) << "yesterday's row still has the earlier model";
  const auto rows = await(db->customSelect(QStringLiteral(
      "SELECT plasticity_score, score_version, branch_count, read_along_component FROM neuron_scores WHERE date = '2024-06-12'")));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows.front().value(QStringLiteral("score_version")), db::SqlValue(qint64{2}));
  EXPECT_EQ(rows.front().value(QStringLiteral("branch_count")), db::SqlValue(qint64{0}));
  EXPECT_EQ(rows.front().value(QStringLiteral("read_along_component")), db::SqlValue())
      << "no read-along driver: NULL";
  // The stored score is the raw one, not the shown one. std::get throws if the column does not
  // come back as a double.
  EXPECT_DOUBLE_EQ(std::get<double>(rows.front().value(QStringLiteral("plasticity_score"))), second.result.raw);

  // Four points, oldest first. The last can equal the stored result exactly because neither the
  // clock nor the sessions changed in between.
  const std::vector<EngagementResult> trend = await(engine.weeklyTrend());
  ASSERT_EQ(trend.size(), 4u);
  EXPECT_EQ(trend.back(), second.result) << "the last point is today";
}

}  // namespace
}  // namespace vn::analytics
