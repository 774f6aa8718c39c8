// The analytics cells over the database and a new AnalyticsDao.
#include "shared/core/db/analytics_providers.h"

#include <QTimer>

#include "shared/core/db/database_provider.h"
#include "shared/core/db/watch_stream.h"
#include "shared/core/diagnostics/error_hooks.h"

namespace vn::db {

using services::FutureNotifier;
using services::futureAfter;
using services::Lifetime;
using services::Ref;

namespace {

const QString kDailyWordsGoal = QStringLiteral("words_daily");

// Runs `call(dao)`, holding the object (and through it the database) until it ends.
template <class T, class Call>
QCoro::Task<T> whileHeld(std::shared_ptr<AnalyticsDao> dao, Call call) {
  co_return co_await call(*dao);
}

// A future cell of one query.
template <class T, class Call>
std::shared_ptr<FutureNotifier<T>> queried(Ref& ref, Call call) {
  return std::make_shared<FutureNotifier<T>>(whileHeld<T>(ref.read(analyticsDaoProvider), std::move(call)));
}

// A future cell of one query that needs the streak threshold, once it is known.
template <class T, class Call>
std::shared_ptr<FutureNotifier<T>> queriedWithThreshold(Ref& ref, Call call) {
  std::shared_ptr<AnalyticsDao> dao = ref.read(analyticsDaoProvider);
  return futureAfter<T>(ref.watch(streakThresholdMsProvider), [dao, call](qint64 thresholdMs) {
    return whileHeld<T>(dao, [call, thresholdMs](AnalyticsDao& d) { return call(d, thresholdMs); });
  });
}

// Asks the database for the streak again and, when it differs from the
// one the cell holds, builds the cell again: holders see the new figure, and
// an unchanged one is not rebuilt (and not shown as loading) for nothing.
QCoro::Task<void> recheckStreak(services::Registry* registry, std::shared_ptr<AnalyticsDao> dao,
                                std::shared_ptr<bool> alive);

// After each write to the sessions or the streak's own row, the streak is
// checked again, so a session that starts or ends one reaches the sidebar and
// every other holder at once, not at the next start.
void followStreakWrites(Ref& ref) {
  std::shared_ptr<AppDatabase> db = ref.read(databaseProvider);
  std::shared_ptr<AnalyticsDao> dao = ref.read(analyticsDaoProvider);
  services::Registry* registry = &ref.registry();
  auto alive = std::make_shared<bool>(true);
  auto queued = std::make_shared<bool>(false);
  const QStringList tables{QStringLiteral("listening_sessions"), QStringLiteral("streak_snapshot")};
  const int token = db->changes().subscribe([registry, dao, tables, alive, queued](const TableUpdates& updates) {
    if (*queued || !touchesAny(updates, tables)) return;
    *queued = true;
    // Once the write has reached every listener: a rebuilt cell changes the
    // hub's list of them.
    QTimer::singleShot(0, [registry, dao, alive, queued] {
      *queued = false;
      if (*alive) diagnostics::runDetached(recheckStreak(registry, dao, alive));
    });
  });
  std::weak_ptr<AppDatabase> held = db;
  ref.onDispose([held, token, alive] {
    *alive = false;
    if (auto d = held.lock()) d->changes().unsubscribe(token);
  });
}

// The current streak length, once the streak state is known.
std::shared_ptr<FutureNotifier<int>> currentStreak(Ref& ref) {
  return futureAfter<int>(ref.watch(streakStateProvider), [](const analytics::StreakState& s) { return s.current; });
}

}  // namespace

const services::Provider<std::shared_ptr<AnalyticsDao>> analyticsDaoProvider{
    "analyticsDaoProvider", [](Ref& ref) {
      std::shared_ptr<AppDatabase> db = ref.watch(databaseProvider);
      return std::shared_ptr<AnalyticsDao>(new AnalyticsDao(*db), [db](AnalyticsDao* dao) { delete dao; });
    }};

const services::NotifierProvider<FutureNotifier<std::vector<UserGoal>>> goalsProvider{
    "goalsProvider",
    [](Ref& ref) { return queried<std::vector<UserGoal>>(ref, [](AnalyticsDao& dao) { return dao.getGoals(); }); },
    Lifetime::autoDispose};

const services::NotifierProvider<CountNotifier> streakThresholdMsProvider{
    "streakThresholdMsProvider",
    [](Ref& ref) {
      return futureAfter<qint64>(ref.watch(goalsProvider), [](const std::vector<UserGoal>& goals) {
        for (const UserGoal& goal : goals) {
          if (goal.type == kDailyWordsGoal) return analytics::streakThresholdMs(goal.targetValue);
        }
        return analytics::streakThresholdMs(std::nullopt);
      });
    },
    Lifetime::autoDispose};

const services::NotifierProvider<FutureNotifier<analytics::StreakState>> streakStateProvider{
    "streakStateProvider",
    [](Ref& ref) {
      followStreakWrites(ref);
      return queriedWithThreshold<analytics::StreakState>(ref, [](AnalyticsDao& dao, qint64 thresholdMs) {
        StreakQuery query;
        query.thresholdMs = thresholdMs;
        return dao.getStreakState(query);
      });
    },
    Lifetime::autoDispose};

const services::NotifierProvider<FutureNotifier<int>> thresholdStreakProvider{"thresholdStreakProvider", currentStreak,
                                                                             Lifetime::autoDispose};

const services::NotifierProvider<FutureNotifier<int>>& listeningStreakProvider = thresholdStreakProvider;

const services::NotifierProvider<FutureNotifier<int>> streakProvider{"streakProvider", currentStreak,
                                                                    Lifetime::autoDispose};

const services::NotifierProvider<FutureNotifier<std::vector<analytics::DayMark>>> thisWeekActivityProvider{
    "thisWeekActivityProvider",
    [](Ref& ref) {
      return queriedWithThreshold<std::vector<analytics::DayMark>>(
          ref, [](AnalyticsDao& dao, qint64 thresholdMs) { return dao.getThisWeekMarks(thresholdMs); });
    },
    Lifetime::autoDispose};

const services::NotifierProvider<CountNotifier> wordsTodayProvider{
    "wordsTodayProvider", [](Ref& ref) { return queried<qint64>(ref, [](AnalyticsDao& dao) { return dao.getWordsToday(); }); },
    Lifetime::autoDispose};

const services::NotifierProvider<CountNotifier> wordsThisWeekProvider{
    "wordsThisWeekProvider",
    [](Ref& ref) { return queried<qint64>(ref, [](AnalyticsDao& dao) { return dao.getWordsThisWeek(); }); },
    Lifetime::autoDispose};

const services::NotifierProvider<CountNotifier> wordsThisMonthProvider{
    "wordsThisMonthProvider",
    [](Ref& ref) { return queried<qint64>(ref, [](AnalyticsDao& dao) { return dao.getWordsThisMonth(); }); },
    Lifetime::autoDispose};

const services::NotifierProvider<CountNotifier> totalListeningDaysProvider{
    "totalListeningDaysProvider",
    [](Ref& ref) { return queried<qint64>(ref, [](AnalyticsDao& dao) { return dao.getTotalListeningDays(); }); },
    Lifetime::autoDispose};

const services::NotifierProvider<services::StreamNotifier<qint64>> totalPlayedMsProvider{
    "totalPlayedMsProvider",
    [](Ref& ref) {
      AnalyticsDao dao(*ref.watch(databaseProvider));
      return std::make_shared<services::StreamNotifier<qint64>>(streamOf(dao.watchTotalPlayedMs()));
    },
    Lifetime::autoDispose};

namespace {

QCoro::Task<void> recheckStreak(services::Registry* registry, std::shared_ptr<AnalyticsDao> dao,
                                std::shared_ptr<bool> alive) {
  const auto held = registry->read(streakStateProvider);
  const auto threshold = registry->read(streakThresholdMsProvider);
  if (!held.hasValue() || !threshold.hasValue()) co_return;
  StreakQuery query;
  query.thresholdMs = *threshold.value;
  const analytics::StreakState fresh = co_await dao->getStreakState(query);
  if (!*alive) co_return;
  const auto now = registry->read(streakStateProvider);
  if (now.hasValue() && *now.value != fresh) registry->invalidate(streakStateProvider);
}

}  // namespace

}  // namespace vn::db
