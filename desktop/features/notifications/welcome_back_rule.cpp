// The welcome-back rule.
#include "desktop/features/notifications/welcome_back_rule.h"

#include "desktop/features/notifications/streak_rules.h"
#include "shared/core/notifications/copy_pool.h"

namespace vn::notifications {

// Turns the days since the last session into one of three stages and sends the note for the
// highest stage reached. The stage's code and the key of the absence go to fireOnce together, so
// stages of one absence stay distinct, and a session ending on a later day begins a new set.
QString WelcomeBackRule::absenceKey(const QDateTime& lastSessionEnd) {
  const QDate day = lastSessionEnd.toLocalTime().date();
  return QStringLiteral("%1-%2-%3").arg(day.year()).arg(day.month()).arg(day.day());
}

// Both arguments are taken by value because they are read again after the coroutine has suspended.
QCoro::Task<bool> WelcomeBackRule::checkAndFire(std::optional<QDateTime> lastSessionEnd,
                                                std::optional<QString> lastPlayedTitle) {
  if (!lastSessionEnd) co_return false;
  const std::shared_ptr<const RuleEnv> env = env_;
  const QDateTime now = env->clock();
  const int elapsed = wholeDaysBetween(*lastSessionEnd, now);
  struct Variant {
    const char* code;
    int days;
  };
  // Longest first, as the loop stops at the first match: 10 days away selects the 7-day note. In
  // rising order the 2-day note would win each time.
  static constexpr Variant kVariants[] = {{"welcome_back_21d", 21}, {"welcome_back_7d", 7}, {"welcome_back_2d", 2}};
  const Variant* variant = nullptr;
  for (const Variant& v : kVariants) {
    if (v.days <= elapsed) {
      variant = &v;
      break;
    }
  }
  if (!variant) co_return false;

  const LiveStreak streak = co_await env->streak();
  // Holds the note back only until the lost streak has fired for this run or has grown too old to
  // tell, so it cannot block for good.
  if (streak.lostAt(now) && StreakLostRule::stillNews(streak, now) &&
      !env->ledger->hasFired(QString::fromLatin1(StreakLostRule::kRule), streak.lastRunId())) {
    co_return false;  // the broken streak is told about first
  }

  const QString code = QString::fromLatin1(variant->code);
  const CopyVariants* variants = &pools::welcomeBack2d();
  if (variant->days == 7) variants = &pools::welcomeBack7d();
  // The titled pool is used only when a title exists to fill it.
  if (variant->days == 21) variants = lastPlayedTitle ? &pools::welcomeBack21dWithTitle() : &pools::welcomeBack21d();
  CopyValues values;
  if (lastPlayedTitle) values.emplace_back(QStringLiteral("title"), *lastPlayedTitle);
  auto picking = CopyPool::pick(code, *variants, *env->ledger, values);
  const CopyText text = co_await std::move(picking);
  RuleMessage message{QStringLiteral("inactivity"), code, text.title, text.body, std::nullopt};
  auto firing = env->fireOnce(std::move(message), absenceKey(*lastSessionEnd));
  co_return co_await std::move(firing);
}

}  // namespace vn::notifications
