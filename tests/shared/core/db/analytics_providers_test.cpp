// The analytics cells over an in-memory database: the data access object,
// goals and threshold, the streak under its three names and following new
// sessions, the week strip and the counts, the watched total listened time,
// and the error state of a failing query. The cells read the wall clock, so
// the data lies on days around today and the checks hold on either side of a
// midnight passing during the test.
#include "shared/core/db/analytics_providers.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/db/date_str.h"
#include "tests/shared/core/db/activity_test_support.h"

namespace vn::db {
namespace {

using test::await;
using test::local;

class AnalyticsCells : public ::testing::Test {
 protected:
  test::ScopedTimeZone zone{vn::test::kBerlinTz};
  std::shared_ptr<AppDatabase> db{test::memoryDatabase()};
  services::Registry registry{{databaseProvider.overrideWithValue(db)}};
  QObject watcher;
  AnalyticsDao dao{*db};

  void SetUp() override {
    await(db->customStatement(QStringLiteral("UPDATE streak_snapshot SET rest_days_since = NULL")));
  }
  // Keeps the cell alive and waits until it has settled.
  template <class P>
  auto settled(const P& provider) {
    registry.watch(provider, &watcher, [](const auto&) {});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !registry.read(provider).isLoading(); }, 5000)) << provider.name();
    return registry.read(provider);
  }
  void listenOn(const QDate& day, qint64 playedMs = 180'000) {
    ListeningSessionsCompanion::InsertOptions options;
    options.totalPlayedMs = playedMs;
    await(dao.createSession(ListeningSessionsCompanion::insert(day.toString(Qt::ISODate), QStringLiteral("b"),
                                                               local(day), options)));
  }
  void setDailyWordsGoal(double target) {
    UserGoalsCompanion goal;
    goal.type = QStringLiteral("words_daily");
    goal.targetValue = target;
    goal.updatedAt = QDateTime::currentDateTime();
    await(db->insertOnConflictUpdate(db->userGoals(), goal));
  }
  static QDate today() { return QDate::currentDate(); }
};

TEST_F(AnalyticsCells, TheDataAccessObjectWorksOnTheOverriddenDatabase) {
  const auto first = registry.read(analyticsDaoProvider);
  EXPECT_EQ(registry.read(analyticsDaoProvider), first);
  listenOn(today().addDays(-1));
  EXPECT_EQ(await(first->getTotalListeningDays()), 1);
  EXPECT_EQ(settled(totalListeningDaysProvider), services::AsyncValue<qint64>::data(1));
  registry.invalidate(databaseProvider);
  EXPECT_NE(registry.read(analyticsDaoProvider), first);
}

TEST_F(AnalyticsCells, TheThresholdFollowsGoalsOnlyWhenTheyAreReadAgain) {
  EXPECT_EQ(settled(streakThresholdMsProvider).value, 180'000);  // no goal
  setDailyWordsGoal(4500);
  EXPECT_EQ(settled(streakThresholdMsProvider).value, 180'000);
  registry.invalidate(goalsProvider);
  EXPECT_EQ(settled(streakThresholdMsProvider).value, 1'800'000);
  EXPECT_EQ(settled(goalsProvider).value->size(), 1u);
}

TEST_F(AnalyticsCells, TheStreakHasThreeNamesAndTwoCells) {
  // Three days up to today: a run of three today, and still three tomorrow
  // while tomorrow is open.
  for (int back = 2; back >= 0; --back) listenOn(today().addDays(-back));
  EXPECT_EQ(settled(thresholdStreakProvider).value, 3);
  EXPECT_EQ(settled(streakProvider).value, 3);
  EXPECT_EQ(settled(streakStateProvider).value->current, 3);
  EXPECT_EQ(&listeningStreakProvider, &thresholdStreakProvider);
  EXPECT_EQ(registry.read(listeningStreakProvider).value, 3);

  // A higher goal reaches every streak cell once goals are read again.
  setDailyWordsGoal(4500);
  registry.invalidate(goalsProvider);
  EXPECT_EQ(settled(thresholdStreakProvider).value, 0);
  EXPECT_EQ(settled(streakProvider).value, 0);
  EXPECT_EQ(registry.read(listeningStreakProvider).value, 0);
}

TEST_F(AnalyticsCells, InvalidatingOneNameInvalidatesTheOther) {
  listenOn(today());
  EXPECT_EQ(settled(thresholdStreakProvider).value, 1);
  int rebuilt = 0;
  registry.watch(thresholdStreakProvider, &watcher, [&](const services::AsyncValue<int>&) { ++rebuilt; });
  registry.invalidate(listeningStreakProvider);
  EXPECT_EQ(rebuilt, 1);
  EXPECT_EQ(registry.read(thresholdStreakProvider).value, 1);
  // Invalidated together with the state it reads, it sees new sessions.
  listenOn(today().addDays(-1));
  registry.invalidate(streakStateProvider);
  EXPECT_TRUE(QTest::qWaitFor([&] { return registry.read(listeningStreakProvider).value == 2; }, 5000));
}

TEST_F(AnalyticsCells, ASessionWrittenLaterReachesTheStreakWithoutAReadAgain) {
  EXPECT_EQ(settled(thresholdStreakProvider).value, 0);
  listenOn(today());
  EXPECT_TRUE(QTest::qWaitFor([&] { return registry.read(thresholdStreakProvider).value == 1; }, 5000))
      << "the first session of a streak shows at once";
  listenOn(today().addDays(-1));
  EXPECT_TRUE(QTest::qWaitFor([&] { return registry.read(streakProvider).value == 2; }, 5000));
  EXPECT_EQ(settled(streakStateProvider).value->current, 2);
}

TEST_F(AnalyticsCells, WeekMarksAndWordCounts) {
  const auto marks = settled(thisWeekActivityProvider);
  ASSERT_TRUE(marks.value);
  EXPECT_EQ(*marks.value, std::vector<analytics::DayMark>(7, analytics::DayMark::none));
  // The same words today and tomorrow, so a midnight during the test changes nothing.
  for (const QDate& day : {today(), today().addDays(1)}) {
    await(dao.addToDailyWords(dateStr(local(day)), {120, 0, 0, 0}));
  }
  EXPECT_EQ(settled(wordsTodayProvider).value, 120);
  EXPECT_GE(*settled(wordsThisWeekProvider).value, 120);
  EXPECT_GE(*settled(wordsThisMonthProvider).value, 120);
}

TEST_F(AnalyticsCells, TheTotalListenedTimeFollowsTheSessionsTable) {
  std::vector<qint64> seen;
  registry.watch(totalPlayedMsProvider, &watcher, [&](const services::AsyncValue<qint64>& v) {
    if (v.hasValue()) seen.push_back(*v.value);
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return registry.read(totalPlayedMsProvider).hasValue(); }, 5000));
  EXPECT_EQ(registry.read(totalPlayedMsProvider).value, 0);
  listenOn(today().addDays(-1), 1'500);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !seen.empty() && seen.back() == 1'500; }, 5000));
  listenOn(today(), 2'500);
  EXPECT_TRUE(QTest::qWaitFor([&] { return seen.back() == 4'000; }, 5000));
  EXPECT_EQ(registry.read(totalPlayedMsProvider).value, 4'000);
}

TEST_F(AnalyticsCells, TheTotalListenedTimeIsDroppedWithItsLastWatcher) {
  auto context = std::make_unique<QObject>();
  registry.watch(totalPlayedMsProvider, context.get(), [](const auto&) {});
  ASSERT_TRUE(QTest::qWaitFor([&] { return registry.read(totalPlayedMsProvider).hasValue(); }, 5000));
  context.reset();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !registry.exists(totalPlayedMsProvider); }, 5000));
}

TEST_F(AnalyticsCells, AFailingQueryIsTheCellsError) {
  await(db->close());
  EXPECT_TRUE(settled(goalsProvider).hasError());
  EXPECT_TRUE(settled(streakThresholdMsProvider).hasError());
  EXPECT_TRUE(settled(thresholdStreakProvider).hasError());
  EXPECT_TRUE(settled(wordsTodayProvider).hasError());
  EXPECT_TRUE(settled(totalPlayedMsProvider).hasError());
}

}  // namespace
}  // namespace vn::db
