// The streak-at-risk and streak-lost rules.
#include "desktop/features/notifications/streak_rules.h"

#include "shared/core/db/daos/streak_dao.h"
#include "shared/core/notifications/copy_pool.h"

namespace vn::notifications {

namespace {

// Decides whether the current streak needs a nudge tonight or a broken one should be reported.
// Both checks read the streak from the shared environment, let CopyPool pick a wording with the
// ledger at hand, and pass the message to fireOnce with a key. That key is the day for a streak at
// risk and the run's id for a lost one, which sets what counts as a repeat.
const QString kStreakChannel = QStringLiteral("streak");

bool onWeekend(const QDate& day) { return day.dayOfWeek() >= Qt::Saturday; }

}  // namespace

QDateTime StreakAtRiskRule::eveningTime(const QDateTime& now, int quietStart) {
  const QDate today = now.toLocalTime().date();
  const QTime evening(20, 30);
  // Start hour 20 gives 19:30 and 1 gives 0:30. Hour 0 must stay out, as it would build a time
  // with hour -1; from 21 on, 20:30 is already early enough.
  if (quietStart >= 1 && quietStart <= 20) {
    const QTime beforeQuiet(quietStart - 1, 30);
    if (beforeQuiet < evening) return QDateTime(today, beforeQuiet);
  }
  return QDateTime(today, evening);
}

std::optional<int> StreakAtRiskRule::nextMilestone(int current) {
  for (int length : db::StreakDao::kMilestoneLengths) {
    // Only an exact hit on the next day counts: if 7 is a milestone, a streak of 6 returns 7 and a
    // streak of 5 nothing.
    if (length == current + 1) return length;
  }
  return std::nullopt;
}

QCoro::Task<bool> StreakAtRiskRule::checkAndFire() {
  // The local pointer keeps the environment alive across the suspensions below, even if the rule
  // object goes away meanwhile.
  const std::shared_ptr<const RuleEnv> env = env_;
  const QDateTime now = env->clock().toLocalTime();
  const QString today = NotificationLedger::dayKey(now);
  const QString atRisk = QString::fromLatin1(kRule);
  const QString near = QString::fromLatin1(kNearRule);
  // The nudge fires under one of two names, so either one settles the day. This and the hour are
  // tested before the streak is read.
  if (env->ledger->hasFired(atRisk, today) || env->ledger->hasFired(near, today)) co_return false;
  if (now < eveningTime(now, env->quietStart)) co_return false;
  const LiveStreak streak = co_await env->streak();
  if (streak.current <= 0 || streak.todayDone) co_return false;

  const std::optional<int> next = nextMilestone(streak.current);
  CopyValues values{{QStringLiteral("n"), QString::number(streak.current)},
                    {QStringLiteral("days"), streak.current == 1 ? QStringLiteral("1 day")
                                                                  : QString::number(streak.current) + " days"}};
  QString pool;
  const CopyVariants* variants = nullptr;
  if (next) {
    values.emplace_back(QStringLiteral("next"), QString::number(*next));
    pool = near;
    variants = &pools::milestoneNear();
  } else if (onWeekend(now.date())) {
    // Weekend and weekday evenings differ only in wording; both still fire under kRule.
    pool = QStringLiteral("evening_we");
    variants = &pools::eveningWeekend();
  } else {
    pool = QStringLiteral("evening");
    variants = &pools::evening();
  }
  auto picking = CopyPool::pick(pool, *variants, *env->ledger, values);
  const CopyText text = co_await std::move(picking);
  RuleMessage message{kStreakChannel, next ? near : atRisk, text.title, text.body, QStringLiteral("streak::today")};
  auto firing = env->fireOnce(std::move(message), today);
  co_return co_await std::move(firing);
}

bool StreakLostRule::stillNews(const LiveStreak& streak, const QDateTime& now) {
  if (!streak.lastDay) return false;
  // With 1 March as the last day, the limit is 5 March 00:00 inclusive; a minute later the loss is
  // old news.
  return now.toLocalTime() <= streak.lastDay->addDays(kTellWithinDays).startOfDay();
}

QCoro::Task<bool> StreakLostRule::checkAndFire() {
  const std::shared_ptr<const RuleEnv> env = env_;
  const QDateTime now = env->clock().toLocalTime();
  const LiveStreak streak = co_await env->streak();
  if (!streak.lostAt(now) || !stillNews(streak, now)) co_return false;
  CopyValues values{{QStringLiteral("n"), QString::number(streak.lastRun)}};
  auto picking = CopyPool::pick(QStringLiteral("streak_lost"), pools::streakLost(), *env->ledger, values);
  const CopyText text = co_await std::move(picking);
  RuleMessage message{kStreakChannel, QString::fromLatin1(kRule), text.title, text.body, QStringLiteral("streak::lost")};
  // Keyed by the run and not by the day, so checks on later days meet the same key.
  // WelcomeBackRule looks up this very pair of rule and run id.
  auto firing = env->fireOnce(std::move(message), streak.lastRunId());
  co_return co_await std::move(firing);
}

}  // namespace vn::notifications
