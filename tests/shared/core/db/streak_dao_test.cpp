// StreakDao and MilestoneDao: the stored streak row, the milestones a bump
// crosses, their recording in one transaction with the row, and the order of
// overlapping bumps.
#include "shared/core/db/daos/milestone_dao.h"
#include "shared/core/db/daos/streak_dao.h"
#include "tests/shared/core/db/activity_test_support.h"

namespace vn::db {

// GoogleTest finds this by argument-dependent lookup when a comparison fails, so it must stay in
// the namespace of StreakBumpResult; inside the unnamed namespace below it would not be found. One
// code prints as "{ streak_3 }", no codes as "{ }".
void PrintTo(const StreakBumpResult& r, std::ostream* os) {
  *os << "{";
  for (const QString& code : r.milestoneCodes) *os << " " << code.toStdString();
  *os << " }";
}

namespace {

using test::ActivityFixture;
using test::await;
using test::daysFrom;
using test::local;

// Both DAOs work on the same database and clock, so milestones recorded during a bump and those
// earned through MilestoneDao end up in the same table.
class StreakBumps : public ActivityFixture {
 protected:
  StreakDao streaks{*db, clock};
  MilestoneDao milestones{*db, clock};

  void SetUp() override {
    // No rest days, so every missed day breaks a streak.
    exec(QStringLiteral("UPDATE streak_snapshot SET rest_days_since = NULL"));
  }
  // Updates the existing row and inserts nothing, so it has no effect once the row is deleted. The
  // empty Where matches every row, and columns not set here, such as rest_days_since, keep their
  // values.
  void storeStreak(qint64 current, qint64 longest) {
    StreakSnapshotCompanion row;
    row.currentStreak = current;
    row.longestStreak = longest;
    await(db->update(db->streakSnapshot(), row, Where{}));
  }
  // A run of `length` active days ending today.
  void listenForDays(int length) { listenOn(daysFrom(today().addDays(1 - length), today())); }
  QDate today() const { return fixedNow().date(); }
  // Dereferences without a check, so call it only while the row exists. Where the row may be gone,
  // the tests call getSnapshot() directly.
  StreakSnapshotData snapshot() { return *await(streaks.getSnapshot()); }
  // Codes are sorted as text, not by length of streak: streak_14 comes before streak_3, which
  // comes before streak_7. Expected lists must be written in that order.
  std::vector<QString> earned() {
    std::vector<QString> codes;
    for (const EarnedMilestone& m : await(db->select(db->earnedMilestones(), Query{Where{}, QStringLiteral("\"code\"")}))) {
      codes.push_back(m.code);
    }
    return codes;
  }
  // Builds the expected bump result. Called without codes it means that the bump announced
  // nothing.
  static StreakBumpResult result(std::vector<QString> codes = {}) { return StreakBumpResult{std::move(codes)}; }
};

TEST_F(StreakBumps, AFirstBumpCreatesTheRowBeforeComputing) {
  // Removes the row the database starts with, so that the bump has to create it.
  exec(QStringLiteral("DELETE FROM streak_snapshot"));
  EXPECT_FALSE(await(streaks.getSnapshot()));
  EXPECT_FALSE(await(streaks.restDaysSince()));
  EXPECT_EQ(await(streaks.bumpIfNeeded()), result());
  const StreakSnapshotData row = snapshot();
  EXPECT_EQ(row.id, 1);
  // The new row counts rest days from the moment it was created, not from some earlier date.
  EXPECT_EQ(row.restDaysSince, fixedNow());
  EXPECT_EQ(row.updatedAt, fixedNow());
  // No sessions exist, so both streaks stay 0 and lastActiveDate stays empty, although the row
  // itself was written.
  EXPECT_EQ(row.currentStreak, 0);
  EXPECT_EQ(row.longestStreak, 0);
  EXPECT_EQ(row.freezesAvailable, 2);
  EXPECT_EQ(row.lastActiveDate, std::nullopt);
  EXPECT_EQ(await(streaks.restDaysSince()), fixedNow());
}

// One case: the streak stored before the bump, the number of active days ending today, the codes
// the bump returns, and the codes found in the earned table afterwards.
struct Crossing {
  qint64 previous;
  int days;
  std::vector<QString> announced;
  std::vector<QString> recorded;
};

// Adds the parameter to the ordinary fixture, so each case gets a new fixture with its own SetUp
// and the same helpers.
class StreakCrossings : public StreakBumps, public ::testing::WithParamInterface<Crossing> {};

TEST_P(StreakCrossings, ReportTheHighestMilestoneAndRecordTheOthers) {
  const Crossing& c = GetParam();
  storeStreak(c.previous, c.previous);
  listenForDays(c.days);
  // The highest milestone crossed is returned but not stored; the lower ones are stored but not
  // returned. Going from 6 to 14 crosses 7 and 14, so streak_14 is announced and streak_7 is
  // recorded.
  EXPECT_EQ(await(streaks.bumpIfNeeded()), result(c.announced));
  EXPECT_EQ(earned(), c.recorded);
  const StreakSnapshotData row = snapshot();
  EXPECT_EQ(row.currentStreak, c.days);
  EXPECT_EQ(row.longestStreak, c.days);
  EXPECT_EQ(row.lastActiveDate, fixedNow());
  EXPECT_EQ(row.updatedAt, fixedNow());
}

// From 0 to 30 crosses 3, 7, 14 and 30: one is announced and three recorded. From 3 to 6 crosses
// nothing, because a milestone equal to the stored streak counts as already reached. The recorded
// lists follow the text order of earned().
INSTANTIATE_TEST_SUITE_P(
    Lengths, StreakCrossings,
    ::testing::Values(Crossing{2, 3, {QStringLiteral("streak_3")}, {}},
                      Crossing{6, 14, {QStringLiteral("streak_14")}, {QStringLiteral("streak_7")}},
                      Crossing{0, 30, {QStringLiteral("streak_30")},
                               {QStringLiteral("streak_14"), QStringLiteral("streak_3"), QStringLiteral("streak_7")}},
                      Crossing{3, 6, {}, {}}, Crossing{99, 100, {QStringLiteral("streak_100")}, {}}));

TEST_F(StreakBumps, AnUnchangedStreakOnAnActiveDayStillMovesTheRow) {
  storeStreak(100, 120);
  // Day 99 before today up to today gives 100 days, equal to the stored streak, so no milestone is
  // crossed but today is still noted as active.
  listenForDays(100);
  EXPECT_EQ(await(streaks.bumpIfNeeded()), result());
  const StreakSnapshotData row = snapshot();
  EXPECT_EQ(row.currentStreak, 100);
  EXPECT_EQ(row.longestStreak, 120);  // never lowered
  EXPECT_EQ(row.lastActiveDate, fixedNow());
  EXPECT_EQ(row.updatedAt, fixedNow());
}

TEST_F(StreakBumps, AnInactiveDayWithoutAGainWritesNothing) {
  storeStreak(5, 5);
  const StreakSnapshotData before = snapshot();
  // Without sessions the computed streak is below the stored 5, and a lower value on an inactive
  // day is not written. The whole row is compared to show that no column changed.
  EXPECT_EQ(await(streaks.bumpIfNeeded()), result());
  EXPECT_EQ(snapshot(), before);
  // A run up to yesterday that is longer than stored: written, without last_active_date.
  storeStreak(1, 1);
  // Three days, ending yesterday. The missing session today does not break the run yet, so the
  // streak goes from 1 to 3 and crosses streak_3.
  listenOn(daysFrom(today().addDays(-3), today().addDays(-1)));
  EXPECT_EQ(await(streaks.bumpIfNeeded()), result({QStringLiteral("streak_3")}));
  EXPECT_EQ(snapshot().currentStreak, 3);
  EXPECT_EQ(snapshot().lastActiveDate, std::nullopt);
}

TEST_F(StreakBumps, TheGivenNowIsTheDayJudged) {
  listenForDays(3);
  const QDateTime yesterdayEvening = local(today().addDays(-1), QTime(21, 0));
  // Judged from yesterday evening, today's session lies in the future, so 2 days count rather than
  // 3. Counting today would have announced streak_3.
  EXPECT_EQ(await(streaks.bumpIfNeeded(yesterdayEvening)), result());  // two days by then
  EXPECT_EQ(snapshot().currentStreak, 2);
  // The row takes the time passed in, not the clock's time.
  EXPECT_EQ(snapshot().lastActiveDate, yesterdayEvening);
}

TEST_F(StreakBumps, AFailedMilestoneLeavesRowAndMilestonesAsTheyWere) {
  storeStreak(2, 2);
  listenForDays(14);
  // From 2 to 14 the bump has to record streak_3 and streak_7. The trigger refuses only the second
  // of these, so a failure strikes in the middle of the work.
  exec(QStringLiteral("CREATE TRIGGER refuse_week BEFORE INSERT ON earned_milestones WHEN NEW.code = 'streak_7' "
                      "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  EXPECT_THROW(await(streaks.bumpIfNeeded()), SqliteException);
  // The row must stay at 2 as well. If it had moved to 14, a later bump would compare 14 with 14
  // and the milestones would never be crossed.
  EXPECT_EQ(snapshot().currentStreak, 2);
  EXPECT_TRUE(earned().empty());  // streak_3 went back with the rest
  // Once recording works again, the same milestones are crossed again.
  exec(QStringLiteral("DROP TRIGGER refuse_week"));
  EXPECT_EQ(await(streaks.bumpIfNeeded()), result({QStringLiteral("streak_14")}));
  EXPECT_EQ(earned(), (std::vector<QString>{QStringLiteral("streak_3"), QStringLiteral("streak_7")}));
  EXPECT_EQ(snapshot().currentStreak, 14);
}

TEST_F(StreakBumps, AFailedRowUpdateRecordsNoMilestone) {
  storeStreak(2, 2);
  listenForDays(7);
  // Created after storeStreak(), which updates the same table and would otherwise be refused too.
  // From 2 to 7 streak_3 is due to be recorded, and it must not remain when the row update fails.
  exec(QStringLiteral("CREATE TRIGGER refuse_row BEFORE UPDATE ON streak_snapshot BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  EXPECT_THROW(await(streaks.bumpIfNeeded()), SqliteException);
  EXPECT_TRUE(earned().empty());
  EXPECT_EQ(snapshot().currentStreak, 2);
}

TEST_F(StreakBumps, OverlappingBumpsRunOneAfterTheOther) {
  // On a worker connection every statement waits for the worker, so two
  // bumps started together would interleave if nothing ordered them.
  auto worker = std::make_unique<AppDatabase>(std::make_unique<WorkerConnection>([] { return QStringLiteral(":memory:"); }));
  // The worker has an in-memory database of its own, so what SetUp did to the fixture's database
  // has to be repeated here.
  await(worker->customStatement(QStringLiteral("UPDATE streak_snapshot SET current_streak = 2, rest_days_since = NULL")));
  // The fixture's helpers write to its own database, so the sessions are created through a DAO on
  // the worker.
  AnalyticsDao sessions(*worker, clock);
  for (const QDate& d : daysFrom(today().addDays(-2), today())) {
    ListeningSessionsCompanion::InsertOptions options;
    options.totalPlayedMs = 180'000;
    await(sessions.createSession(
        ListeningSessionsCompanion::insert(d.toString(Qt::ISODate), QStringLiteral("b"), local(d), options)));
  }
  StreakDao one(*worker, clock);
  // Ordering kept inside a single StreakDao would not cover this object, so it has to hold for the
  // database as a whole.
  StreakDao other(*worker, clock);  // a second object over the same database
  // A QCoro task starts running when it is called, not when it is awaited, so both bumps are under
  // way before the first await below.
  QCoro::Task<StreakBumpResult> first = one.bumpIfNeeded();
  QCoro::Task<StreakBumpResult> second = other.bumpIfNeeded();
  EXPECT_EQ(await(std::move(first)), result({QStringLiteral("streak_3")}));
  // The second bump compares 3 with 3 and crosses nothing. Had both read the stored 2, streak_3
  // would be announced twice.
  EXPECT_EQ(await(std::move(second)), result());  // it read the row the first one wrote
  EXPECT_EQ(await(one.getSnapshot())->currentStreak, 3);
  await(worker->close());
}

TEST_F(StreakBumps, MilestonesAreEarnedOnce) {
  EXPECT_TRUE(await(milestones.earnIfNotAlready(QStringLiteral("first_book"))));
  // Moves the clock so that a second write would leave a different earnedAt. fixedNow() remains
  // the starting time.
  clock->advance(std::chrono::minutes(5));
  EXPECT_FALSE(await(milestones.earnIfNotAlready(QStringLiteral("first_book"))));
  const auto rows = await(db->select(db->earnedMilestones()));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows.front().earnedAt, fixedNow());  // the first record stays
}

TEST_F(StreakBumps, MilestonesComeFromTheSeededCatalogue) {
  // Reads the definition of a milestone, which exists whether or not it has been earned. An
  // unknown code gives an empty result.
  const auto week = await(milestones.getMilestone(QStringLiteral("streak_7")));
  ASSERT_TRUE(week);
  EXPECT_EQ(week->title, QStringLiteral("Week Warrior"));
  EXPECT_EQ(week->iconKey, QStringLiteral("streak"));
  EXPECT_FALSE(await(milestones.getMilestone(QStringLiteral("streak_8"))));
}

TEST_F(StreakBumps, TheDatabaseGettersWorkOnTheSameRows) {
  EXPECT_TRUE(await(db->milestoneDao().earnIfNotAlready(QStringLiteral("streak_3"))));
  // Already earned through the database's getter, so the fixture's separate object must see it and
  // return false.
  EXPECT_FALSE(await(milestones.earnIfNotAlready(QStringLiteral("streak_3"))));
  EXPECT_EQ(await(db->streakDao().getSnapshot()), await(streaks.getSnapshot()));
}

}  // namespace
}  // namespace vn::db
