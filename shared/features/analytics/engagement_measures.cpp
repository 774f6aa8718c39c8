// Measuring a day for the engagement model, and today's stored snapshot.
#include "shared/features/analytics/engagement_measures.h"

#include "shared/core/db/app_database.h"
#include "shared/core/db/daos/analytics_dao.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/db/date_str.h"
#include "shared/core/db/typed/codec.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace vn::analytics {

namespace {

// Measures listening, words, book progress, rhythm, streak and reflections around one local day,
// runs the engagement model on the figures and writes today's outcome to the database.
// EngagementMeasures::load does the reading, one awaited query after another, and toInputs cuts
// the result down to what the model takes. EngagementEngine calls load once for today's snapshot,
// which is stored, and four times for the trend, which is not. Offsets count days back from the
// measured day, with 0 the day itself.
constexpr int kWindowDays = 60;
constexpr int kMonthDays = 30;
constexpr int kRhythmDays = 28;
constexpr int kFortnight = 14;
constexpr int kWeek = 7;
// 20 minutes. With less listening in the fortnight the read-along share stays absent, which also
// keeps its divisor above zero.
constexpr qint64 kReadAlongMinimumMs = 1'200'000;
constexpr double kFullDayMinutes = 15;
// Equals 3000 words a day; used for a missing goal or one that isn't positive.
constexpr qint64 kDefaultWeeklyWords = 21'000;
const QString kDailyWordsGoal = QStringLiteral("words_daily");

// Day bounds come from the calendar, not from adding 24 hours, so days of 23 or 25 hours around a
// clock change are covered in full.
qint64 midnightSecs(const QDate& day) { return QDateTime(day, QTime(0, 0), Qt::LocalTime).toSecsSinceEpoch(); }
// Noon stays clear of clock changes around midnight, which could shift the key to a neighbouring
// day.
QString keyOf(const QDate& day) { return db::dateStr(QDateTime(day, QTime(12, 0), Qt::LocalTime)); }

// Reads a number stored as integer or real; a real is cut toward zero (2.9 gives 2), and NULL or
// text gives 0.
qint64 integerOf(const db::SqlValue& v) {
  if (const qint64* i = std::get_if<qint64>(&v)) return *i;
  if (const double* d = std::get_if<double>(&v)) return static_cast<qint64>(*d);
  return 0;
}
double realOf(const db::SqlValue& v, double fallback) {
  if (const double* d = std::get_if<double>(&v)) return *d;
  if (const qint64* i = std::get_if<qint64>(&v)) return static_cast<double>(*i);
  return fallback;
}
QString textOf(const db::SqlValue& v) {
  if (const QString* s = std::get_if<QString>(&v)) return *s;
  return {};
}
// A stored time (whole seconds) as a local calendar date; a NULL fails.
QDate localDateOf(const db::SqlValue& v) {
  return db::Codec<QDateTime>::fromSql(v).toLocalTime().date();
}

}  // namespace

// Leaves out the display figures, such as booksListened, and takes just the current length from
// the streak. The two optionals stay absent if they were not measured, which is not the same as 0.
EngagementInputs EngagementDetails::toInputs() const {
  EngagementInputs in;
  in.wordsLast7Days = wordsLast7Days;
  in.weeklyWordTarget = weeklyWordTarget;
  in.readAlongShare = readAlongShare;
  in.bookProgress = bookProgress;
  in.rhythmCredit = rhythmCredit;
  in.streakDays = streak.current;
  in.reflectionDays = reflectionDays;
  return in;
}

EngagementMeasures::EngagementMeasures(std::shared_ptr<db::AppDatabase> db, std::shared_ptr<clock::Clock> clock)
    : db_(std::move(db)), clock_(std::move(clock)) {}

// The task works through this object after each suspension, so the object must outlive it;
// whileHeld sees to that for the engine. dayEnded goes to the streak query alone.
QCoro::Task<EngagementDetails> EngagementMeasures::load(QDate day, bool dayEnded) {
  db::AppDatabase& database = *db_;
  db::AnalyticsDao dao(database, clock_);
  EngagementDetails d;
  d.day = day;
  const qint64 fromSecs = midnightSecs(day.addDays(-(kWindowDays - 1)));
  const qint64 toSecs = midnightSecs(day.addDays(1));

  auto readingGoal = dao.getGoal(kDailyWordsGoal);
  const std::optional<db::UserGoal> goal = co_await std::move(readingGoal);
  const std::optional<double> target = goal ? std::optional<double>(goal->targetValue) : std::nullopt;
  d.weeklyWordTarget =
      target && *target > 0 ? static_cast<qint64>(std::llround(*target * kWeek)) : kDefaultWeeklyWords;
  d.thresholdMs = streakThresholdMs(target);

  auto readingWords = dao.getWordsForRange(keyOf(day.addDays(-(kWeek - 1))), keyOf(day));
  const auto words = co_await std::move(readingWords);
  for (const auto& [key, count] : words) d.wordsLast7Days += count;

  // A session belongs as a whole to the local day it started on, even if it ran past midnight.
  QString sessionsSql = QStringLiteral(
      "SELECT started_at, total_played_ms, read_along_ms, playback_speed, book_id FROM listening_sessions "
      "WHERE started_at >= ? AND started_at < ?");
  auto readingSessions = database.customSelect(std::move(sessionsSql), db::sqlArgs(fromSecs, toSecs));
  const auto sessions = co_await std::move(readingSessions);
  std::map<int, qint64> dayTotals;
  std::map<QString, qint64> bookTotals;
  double readAlongSum = 0;
  for (const db::ResultRow& row : sessions) {
    const qint64 offset = localDateOf(row.value(QStringLiteral("started_at"))).daysTo(day);
    if (offset < 0 || offset >= kWindowDays) continue;
    const qint64 played = integerOf(row.value(QStringLiteral("total_played_ms")));
    const qint64 readAlong = integerOf(row.value(QStringLiteral("read_along_ms")));
    // Looks at all 60 days, though the share counts 14: someone who read along 40 days ago and not
    // since gets a share of 0, not an absent one, given enough listening.
    if (readAlong > 0) d.hasReadAlong = true;
    if (offset < kFortnight) {
      d.listenedMsLast14Days += played;
      const double speed = realOf(row.value(QStringLiteral("playback_speed")), 1.0);
      // 10 minutes of read-along at speed 1.5 count as 15, but if the session played 12 they count
      // as 12. The cap per session keeps the share from passing 1.
      readAlongSum += std::min(static_cast<double>(readAlong) * speed, static_cast<double>(played));
    }
    if (offset < kRhythmDays) dayTotals[static_cast<int>(offset)] += played;
    if (offset < kWeek) d.listenedMsLast7Days += played;
    const QString book = textOf(row.value(QStringLiteral("book_id")));
    if (offset < kMonthDays && played >= 1 && !book.isEmpty()) bookTotals[book] += played;
  }
  if (d.hasReadAlong && d.listenedMsLast14Days >= kReadAlongMinimumMs) {
    d.readAlongShare = readAlongSum / static_cast<double>(d.listenedMsLast14Days);
  }
  for (const auto& [offset, ms] : dayTotals) {
    if (ms <= 0) continue;
    const double minutes = static_cast<double>(ms) / 60'000.0;
    // 6 minutes add 0.4 and 40 minutes add 1, so the 28 days give at most 28.
    d.rhythmCredit += std::min(minutes / kFullDayMinutes, 1.0);
    ++d.activeDays;
    if (minutes >= kFullDayMinutes) ++d.fullDays;
  }

  d.booksListened = static_cast<qint64>(bookTotals.size());
  // One placeholder per book, with the ids bound in the same order. Without any book the query is
  // skipped and the progress stays 0.
  if (!bookTotals.empty()) {
    QString sql = QStringLiteral("SELECT id, duration_ms FROM books WHERE id IN (");
    db::SqlArgs args;
    for (const auto& [book, ms] : bookTotals) {
      sql += args.empty() ? QStringLiteral("?") : QStringLiteral(", ?");
      args.push_back(book);
    }
    sql += QLatin1Char(')');
    auto readingDurations = database.customSelect(std::move(sql), std::move(args));
    const auto durations = co_await std::move(readingDurations);
    for (const db::ResultRow& row : durations) {
      const qint64 duration = integerOf(row.value(QStringLiteral("duration_ms")));
      const auto total = bookTotals.find(textOf(row.value(QStringLiteral("id"))));
      // Skips a book of unknown or zero duration, which would divide by zero. It still counts in
      // booksListened, as does one that is no longer in the table.
      if (duration < 1 || total == bookTotals.end()) continue;
      // 3 hours heard of a 10-hour book add 0.3; hearing a book twice within the month adds 1, not
      // 2.
      d.bookProgress += std::min(static_cast<double>(total->second) / static_cast<double>(duration), 1.0);
    }
  }

  QString finishedSql = QStringLiteral("SELECT COUNT(*) AS n FROM books WHERE finished_at >= ? AND finished_at < ?");
  db::SqlArgs finishedArgs = db::sqlArgs(midnightSecs(day.addDays(-(kMonthDays - 1))), toSecs);
  auto finishedTask = database.customSelect(std::move(finishedSql), std::move(finishedArgs));
  const auto finished = co_await std::move(finishedTask);
  d.booksFinished = finished.empty() ? 0 : integerOf(finished.front().value(QStringLiteral("n")));

  db::StreakQuery streak;
  // Noon of the measured day takes the place of the current time, so the trend can ask for a past
  // day's streak.
  streak.now = QDateTime(day, QTime(12, 0), Qt::LocalTime);
  streak.thresholdMs = d.thresholdMs;
  streak.dayEnded = dayEnded;
  auto readingStreak = dao.getStreakState(streak);
  d.streak = co_await std::move(readingStreak);

  QString checkInSql = QStringLiteral(
      "SELECT asked_at AS t FROM comprehension_checkpoints WHERE self_score IS NOT NULL AND asked_at >= ? AND asked_at < ?");
  auto readingCheckIns = database.customSelect(std::move(checkInSql), db::sqlArgs(fromSecs, toSecs));
  const auto checkIns = co_await std::move(readingCheckIns);
  QString quoteSql = QStringLiteral("SELECT created_at AS t FROM notes WHERE created_at >= ? AND created_at < ?");
  auto readingQuotes = database.customSelect(std::move(quoteSql), db::sqlArgs(fromSecs, toSecs));
  const auto quotes = co_await std::move(readingQuotes);
  bool anyReflection = false;
  // Holds offsets, so several reflections on one day count once: two check-ins and a quote on the
  // same day give 1 here, while checkInsAnswered is 2 and quotesSaved 1.
  std::set<qint64> reflectionDays;
  const auto reflect = [&](const std::vector<db::ResultRow>& rows, qint64& counted) {
    for (const db::ResultRow& row : rows) {
      const qint64 offset = localDateOf(row.value(QStringLiteral("t"))).daysTo(day);
      if (offset < 0 || offset >= kWindowDays) continue;
      // Set before the 30-day test: a sole reflection 45 days ago leaves reflectionDays at 0
      // instead of absent.
      anyReflection = true;
      if (offset >= kMonthDays) continue;
      reflectionDays.insert(offset);
      ++counted;
    }
  };
  reflect(checkIns, d.checkInsAnswered);
  reflect(quotes, d.quotesSaved);
  if (anyReflection) d.reflectionDays = static_cast<qint64>(reflectionDays.size());
  co_return d;
}

EngagementEngine::EngagementEngine(std::shared_ptr<db::AppDatabase> db, std::shared_ptr<clock::Clock> clock)
    : db_(db), clock_(clock), measures_(db, clock) {}

QDate EngagementEngine::today() const { return QDateTime::fromMSecsSinceEpoch(clock_->nowMs()).date(); }

QCoro::Task<EngagementSnapshot> EngagementEngine::computeAndStoreToday() {
  db::AppDatabase& database = *db_;
  // Taken once, so the measured day and the stored row's key agree even if midnight passes between
  // the awaits.
  const QDate day = today();
  EngagementSnapshot snap;
  // Read before today's row turns into one of this model.
  for (const QDate& d : {day, day.addDays(-1)}) {
    QString sql = QStringLiteral("SELECT plasticity_score FROM neuron_scores WHERE date = ? AND score_version = 1");
    auto readingV1 = database.customSelect(std::move(sql), db::sqlArgs(keyOf(d)));
    const auto rows = co_await std::move(readingV1);
    if (!rows.empty()) {
      snap.legacyScore = realOf(rows.front().value(QStringLiteral("plasticity_score")), 0);
      break;
    }
  }
  QString v1Sql = QStringLiteral("SELECT 1 AS one FROM neuron_scores WHERE score_version = 1 LIMIT 1");
  auto readingAnyV1 = database.customSelect(std::move(v1Sql));
  snap.hasLegacyRows = !(co_await std::move(readingAnyV1)).empty();
  QCoro::Task<EngagementDetails> measuring = measures_.load(day, false);
  snap.details = co_await std::move(measuring);
  snap.result = computeEngagement(snap.details.toInputs());

  const auto& drivers = snap.result.drivers;
  db::NeuronScoreValues row;
  row.plasticityScore = snap.result.raw;
  // An unmeasured driver is written as 0 in the columns up to consistencyComponent and stays
  // absent in those from engagementDepth on.
  row.streakComponent = drivers.at(EngagementDriver::streak).value_or(0);
  row.wordsComponent = drivers.at(EngagementDriver::listening).value_or(0);
  row.completionComponent = drivers.at(EngagementDriver::progress).value_or(0);
  row.comprehensionComponent = drivers.at(EngagementDriver::reflection).value_or(0);
  row.consistencyComponent = drivers.at(EngagementDriver::rhythm).value_or(0);
  row.engagementDepth = drivers.at(EngagementDriver::readAlong);
  row.listeningComponent = drivers.at(EngagementDriver::listening);
  row.readAlongComponent = drivers.at(EngagementDriver::readAlong);
  row.progressComponent = drivers.at(EngagementDriver::progress);
  row.rhythmComponent = drivers.at(EngagementDriver::rhythm);
  row.reflectionComponent = drivers.at(EngagementDriver::reflection);
  db::AnalyticsDao dao(database, clock_);
  auto storing = dao.upsertNeuronScore(keyOf(day), row);
  co_await std::move(storing);
  co_return snap;
}

QCoro::Task<std::vector<EngagementResult>> EngagementEngine::weeklyTrend() {
  const QDate day = today();
  std::vector<EngagementResult> trend;
  for (int offset : {21, 14, 7, 0}) {
    // Past days are measured as ended and today as still running; the windows of each load end at
    // its own day.
    QCoro::Task<EngagementDetails> measuring = measures_.load(day.addDays(-offset), offset != 0);
    const EngagementDetails details = co_await std::move(measuring);
    trend.push_back(computeEngagement(details.toInputs()));
  }
  co_return trend;
}

namespace {

// Taking the engine by value keeps it in the coroutine's frame until the call's task is done.
// Without that, dropping the last other reference in mid-query would leave the task using a
// destroyed object.
template <class T, class Call>
QCoro::Task<T> whileHeld(std::shared_ptr<EngagementEngine> engine, Call call) {
  auto calling = call(*engine);
  co_return co_await std::move(calling);
}

}  // namespace

const services::Provider<std::shared_ptr<EngagementEngine>> engagementEngineProvider{
    "engagementEngineProvider", [](services::Ref& ref) {
      return std::make_shared<EngagementEngine>(ref.watch(db::databaseProvider), clock::systemClock());
    }};

const services::NotifierProvider<services::FutureNotifier<EngagementSnapshot>> engagementSnapshotProvider{
    "engagementSnapshotProvider", [](services::Ref& ref) {
      return std::make_shared<services::FutureNotifier<EngagementSnapshot>>(whileHeld<EngagementSnapshot>(
          ref.watch(engagementEngineProvider), [](EngagementEngine& e) { return e.computeAndStoreToday(); }));
    }};

const services::NotifierProvider<services::FutureNotifier<std::vector<EngagementResult>>> engagementTrendProvider{
    "engagementTrendProvider",
    [](services::Ref& ref) {
      return std::make_shared<services::FutureNotifier<std::vector<EngagementResult>>>(
          whileHeld<std::vector<EngagementResult>>(ref.watch(engagementEngineProvider),
                                                   [](EngagementEngine& e) { return e.weeklyTrend(); }));
    },
    services::Lifetime::autoDispose};

void refreshEngagement(services::Registry& registry) {
  registry.invalidate(engagementSnapshotProvider);
  registry.invalidate(engagementTrendProvider);
}

}  // namespace vn::analytics
