// The engines' ticks, event handling, milestone notifications and their provider.
#include "desktop/features/notifications/desktop_engines.h"

#include "desktop/data/settings/real_settings_repository.h"
#include "desktop/features/notifications/book_completed_rule.h"
#include "desktop/services/notifications/desktop_notifications.h"
#include "desktop/features/notifications/desktop_toast_service.h"
#include "desktop/features/notifications/notification_clock.h"
#include "desktop/services/notifications/notification_opener.h"
#include "desktop/features/notifications/notification_suppression.h"
#include "desktop/features/notifications/reminder_scheduler.h"
#include "desktop/features/notifications/streak_rules.h"
#include "desktop/features/notifications/unplayed_import_rule.h"
#include "desktop/features/notifications/weekly_goal_rule.h"
#include "desktop/features/notifications/welcome_back_rule.h"
#include "desktop/features/notifications/yearly_wrap_rule.h"
#include "desktop/platform/notifications/desktop_notifier.h"
#include "shared/core/db/app_database.h"
#include "shared/core/db/daos/analytics_dao.h"
#include "shared/core/db/daos/milestone_dao.h"
#include "shared/core/db/daos/notification_log_dao.h"
#include "shared/core/db/daos/streak_dao.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/notifications/notification_copy.h"
#include "shared/core/notifications/rule_env.h"
#include "shared/core/prefs/preference_store.h"
#include "shared/core/prefs/shared_prefs_provider.h"
#include "shared/features/badges/badge_catalog.h"
#include "shared/features/badges/badge_engine.h"

#include <set>

namespace vn::notifications {

namespace {

// Runs the notification rules on timers and in answer to app events. start() prunes the ledger,
// subscribes to the event bus and arms a first and a repeating timer; the timers and a resumed app
// lead to tick(), which runs the rules one after another, while ended sessions and crossed
// milestones lead to onMilestone(). The work runs as detached coroutines that share one State.
// dispose() marks that State, and the callbacks check the mark before starting new work. The
// provider at the end builds the engines, starts them and ties their end to its own.
bool flag(const prefs::PreferenceStore* store, const char* key) {
  return !store || store->getBool(QString::fromLatin1(key)).value_or(true);
}

// A failure of the notification machinery costs one tick or one event, never
// the app; it is kept in the app log so it can be found.
void noteFailure(const char* where) {
  const QString tag = QStringLiteral("notifications: ") + QLatin1String(where);
  try {
    // Rethrows the exception being handled to learn its type, so this function may be called only
    // from inside a catch block; elsewhere the bare throw would end the program.
    throw;
  } catch (const std::exception& error) {
    diagnostics::AppLog::error(tag, error);
  } catch (...) {
    diagnostics::AppLog::error(tag, QStringLiteral("unknown error"));
  }
}

}  // namespace

// Shared so that work can outlast DesktopEngines: the bus and timer callbacks hold it weakly,
// while running coroutines hold it strongly and can finish after the owner is gone.
struct DesktopEngines::State {
  Parts parts;
  std::shared_ptr<NotificationLedger> ledger;
  std::shared_ptr<db::NotificationLogDao> log;
  std::shared_ptr<DesktopToastService> toastService;
  std::unique_ptr<UnplayedImportRule> unplayed;
  std::unique_ptr<WeeklyGoalRule> weeklyGoal;
  std::unique_ptr<YearlyWrapRule> yearlyWrap;
  std::unique_ptr<BookCompletedRule> bookCompleted;
  events::AppEventSubscription subscription;
  std::unique_ptr<clock::ClockTimer> firstTimer;
  std::unique_ptr<clock::ClockTimer> periodicTimer;
  bool disposed = false;
  // Codes already announced by this instance. It lives in memory only, so a new instance starts
  // with an empty set.
  std::set<QString> notifiedMilestones;

  QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(parts.clock->nowMs()); }
  // Worked out anew on each call, so changed preferences, time or window state count at once.
  bool suppressed() const { return suppressedAt(parts.preferences.get(), now(), parts.windowInFront); }
  void armPeriodic(std::weak_ptr<State> weak);
  static QCoro::Task<void> tick(std::shared_ptr<State> state);
  static QCoro::Task<void> runRules(std::shared_ptr<State> state);
  static QCoro::Task<void> onMilestone(std::shared_ptr<State> state, QString code);
  static QCoro::Task<void> handle(std::shared_ptr<State> state, events::AppEvent event);
};

DesktopEngines::DesktopEngines(Parts parts) : state_(std::make_shared<State>()) {
  State& s = *state_;
  s.parts = std::move(parts);
  if (!s.parts.clock) s.parts.clock = clock::systemClock();
  s.ledger = std::make_shared<NotificationLedger>(s.parts.preferences);
  s.log = std::make_shared<db::NotificationLogDao>(*s.parts.database, s.parts.clock);
  std::weak_ptr<State> weak = state_;
  // The state owns the toast service, so a strong pointer in this callback would form a cycle and
  // neither would be freed. Once the state is gone the callback answers false.
  s.toastService = std::make_shared<DesktopToastService>(s.parts.preferences, s.parts.notifier, [weak] {
    auto state = weak.lock();
    return state && state->suppressed();
  });
  // The rules receive copies of these shared pointers, so ledger, log and toast service must exist
  // before this line.
  const RuleParts rules{s.parts.database, s.log, s.toastService, s.ledger, s.parts.clock};
  s.unplayed = std::make_unique<UnplayedImportRule>(rules);
  s.weeklyGoal = std::make_unique<WeeklyGoalRule>(rules);
  s.yearlyWrap = std::make_unique<YearlyWrapRule>(rules);
  s.bookCompleted = std::make_unique<BookCompletedRule>(rules, s.parts.completionDelay);
}

DesktopEngines::~DesktopEngines() { dispose(); }

// May be called repeatedly: the subscription and each timer are set up only when not there yet.
// After dispose() it does nothing.
void DesktopEngines::start() {
  State& s = *state_;
  if (s.disposed) return;
  std::weak_ptr<State> weak = state_;
  if (!s.subscription.active()) {
    // The state is a parameter and not a capture, because the closure is a temporary that is gone
    // once this statement ends, while parameters are kept in the coroutine's own frame.
    diagnostics::runDetached([](std::shared_ptr<State> state) -> QCoro::Task<void> {
      try {
        auto pruning = state->ledger->prune(state->now());
        co_await std::move(pruning);
      } catch (...) {
        if (!state->disposed) noteFailure("ledger prune");
      }
    }(state_));
    // The event is copied into handle(), since the reference is not kept past this callback while
    // the task may still be waiting.
    s.subscription = s.parts.bus->listen([weak](const events::AppEvent& event) {
      auto alive = weak.lock();
      if (!alive || alive->disposed) return;
      diagnostics::runDetached(State::handle(alive, event));
    });
  }
  if (!s.firstTimer) {
    s.firstTimer = s.parts.clock->createTimer();
    s.firstTimer->start(kFirstDelay, [weak] {
      if (auto alive = weak.lock()) diagnostics::runDetached(State::tick(alive));
    });
  }
  if (!s.periodicTimer) {
    s.periodicTimer = s.parts.clock->createTimer();
    s.armPeriodic(weak);
  }
}

void DesktopEngines::State::armPeriodic(std::weak_ptr<State> weak) {
  // Each firing arms the next one. Disposal breaks the chain, as the callback returns before
  // arming again.
  periodicTimer->start(kTickEvery, [weak] {
    auto alive = weak.lock();
    if (!alive || alive->disposed) return;
    // Arming comes before the tick, so a slow or failing tick does not hold up the next.
    alive->armPeriodic(weak);
    diagnostics::runDetached(tick(alive));
  });
}

void DesktopEngines::dispose() {
  State& s = *state_;
  // Set first, so that callbacks and failures arriving from here on see it. Tasks already under
  // way are not cancelled; they run to their end, and failures caught in tick() and handle() are
  // no longer logged. A second call, as when the destructor follows the provider's dispose, finds
  // nothing left to stop.
  s.disposed = true;
  s.subscription.cancel();
  if (s.firstTimer) s.firstTimer->stop();
  if (s.periodicTimer) s.periodicTimer->stop();
  s.bookCompleted->dispose();
}

bool DesktopEngines::suppressed() const { return state_->suppressed(); }

std::shared_ptr<DesktopToastService> DesktopEngines::toastService() const { return state_->toastService; }

QCoro::Task<void> DesktopEngines::tick() { return State::tick(state_); }

QCoro::Task<void> DesktopEngines::onMilestone(QString code) { return State::onMilestone(state_, std::move(code)); }

QCoro::Task<void> DesktopEngines::State::tick(std::shared_ptr<State> state) {
  if (state->disposed) co_return;
  // The master switch for the rules run by ticks. A preference that was never set, or a missing
  // store, counts as on.
  if (!flag(state->parts.preferences.get(), settings::keys::kRemindersEnabled)) co_return;
  try {
    auto running = runRules(state);
    co_await std::move(running);
  } catch (...) {
    if (!state->disposed) noteFailure("tick");  // the next tick starts afresh
  }
}

QCoro::Task<void> DesktopEngines::State::runRules(std::shared_ptr<State> state) {
  const prefs::PreferenceStore* store = state->parts.preferences.get();
  // A fresh environment for each tick, so the quiet hours below come from the current preferences.
  auto env = std::make_shared<RuleEnv>();
  env->ledger = state->ledger;
  env->log = state->log;
  std::shared_ptr<db::AppDatabase> database = state->parts.database;
  std::shared_ptr<clock::Clock> clock = state->parts.clock;
  // Captures the clock by shared pointer, so the copies of this function stored in the environment
  // stay valid whatever happens to the state.
  auto localNow = [clock] { return QDateTime::fromMSecsSinceEpoch(clock->nowMs()); };
  env->streak = [database, localNow] { return LiveStreak::load(*database, localNow()); };
  std::shared_ptr<DesktopToastService> sender = state->toastService;
  env->send = [sender](RuleMessage message) { return sender->sendRule(std::move(message)); };
  env->clock = localNow;
  const QuietHours quiet = QuietHours::of(store);
  env->quietStart = quiet.start;
  env->quietEnd = quiet.end;
  std::shared_ptr<const RuleEnv> rules = env;

  if (flag(store, settings::keys::kNotifyStreak)) {
    // The rules are awaited one by one, not side by side, so each sees what the one before it has
    // written. An exception leaves the whole function, and the remaining rules wait for the next
    // tick.
    StreakAtRiskRule atRisk(rules);
    co_await atRisk.checkAndFire();
    StreakLostRule lost(rules);
    co_await lost.checkAndFire();
  }
  if (flag(store, settings::keys::kNotifyInactivity)) {
    db::AnalyticsDao analytics(*database, clock);
    // Both values are optional and are handed to the rule as they are, including when empty.
    const std::optional<QDateTime> lastEnd = co_await analytics.lastSessionEnd();
    const std::optional<QString> lastTitle = co_await analytics.lastPlayedTitle();
    WelcomeBackRule welcome(rules);
    auto welcoming = welcome.checkAndFire(lastEnd, lastTitle);
    co_await std::move(welcoming);
  }
  // These three have no switch of their own here; within this function they run whenever a tick
  // gets this far. They belong to the state and are reused from tick to tick.
  co_await state->unplayed->checkAndFire();
  co_await state->weeklyGoal->checkAndFire();
  co_await state->yearlyWrap->checkAndFire();
}

QCoro::Task<void> DesktopEngines::State::handle(std::shared_ptr<State> state, events::AppEvent event) {
  try {
    if (std::holds_alternative<events::SessionEnded>(event)) {
      // Lives in the coroutine's frame, so it stays valid while the bump is awaited.
      db::StreakDao streaks(*state->parts.database, state->parts.clock);
      auto bumping = streaks.bumpIfNeeded();
      const db::StreakBumpResult bumped = co_await std::move(bumping);
      for (const QString& code : bumped.milestoneCodes) {
        // Tells the other listeners on the bus. This engine listens there as well, so the same
        // code can reach onMilestone() twice, from here and through the event; notifiedMilestones
        // lets only one of them announce it.
        state->parts.bus->add(events::MilestoneCrossed{code});
        auto notifying = onMilestone(state, code);
        co_await std::move(notifying);
      }
    } else if (const auto* crossed = std::get_if<events::MilestoneCrossed>(&event)) {
      auto notifying = onMilestone(state, crossed->code);
      co_await std::move(notifying);
    } else if (const auto* completed = std::get_if<events::BookCompleted>(&event)) {
      // Only arms the book's timer, so there is nothing to await.
      state->bookCompleted->onBookCompleted(*completed);
    } else if (std::holds_alternative<events::AppResumed>(event)) {
      // A resumed app gets a tick at once, in addition to those of the timers, which keep their
      // own rhythm.
      auto ticking = tick(state);
      co_await std::move(ticking);
    }
  } catch (...) {
    if (!state->disposed) noteFailure("event");  // the next event starts afresh
  }
}

QCoro::Task<void> DesktopEngines::State::onMilestone(std::shared_ptr<State> state, QString code) {
  db::MilestoneDao milestones(*state->parts.database, state->parts.clock);
  auto earning = milestones.earnIfNotAlready(code);
  // Comes before the checks below, so the milestone is recorded as earned even when badge
  // notifications are off.
  co_await std::move(earning);
  if (!flag(state->parts.preferences.get(), settings::keys::kNotifyBadges)) co_return;
  // The code is inserted before the awaits that follow, so a second call stops here even while the
  // first is still sending. With badge notifications off this line is not reached, and the code
  // stays free to be announced later.
  if (!state->notifiedMilestones.insert(code).second) co_return;

  const NotificationCopy copy = NotificationCopy::fromPrefs(state->parts.preferences.get());
  // The wording is sought in three places: the notification copy, then the badge catalogue, where
  // title and description are joined as "Title. Description", and last the stored milestone row.
  // The latter two go under the title "New badge".
  const std::optional<CopyText> worded = copy.milestone(code);
  const QString title = worded ? worded->title : QStringLiteral("New badge");
  std::optional<QString> body;
  if (worded) {
    body = worded->body;
  } else if (const badges::BadgeDef* def = badges::kBadgeByCode.find(code)) {
    body = def->titleText() + QStringLiteral(". ") + def->descriptionText();
  } else {
    auto reading = milestones.getMilestone(code);
    if (const auto row = co_await std::move(reading)) body = row->title;
  }
  // With no text from any of the three, nothing is shown or logged.
  if (!body) co_return;
  const QString payload = QStringLiteral("milestone::") + code;
  // Suppression holds back only the toast; the log entry below is written either way.
  if (!state->suppressed()) {
    auto showing = state->parts.notifier->showWithTarget(title, *body, payload);
    co_await std::move(showing);
  }
  auto logging = state->log->log(QStringLiteral("milestone"), QStringLiteral("milestone"),
                                 db::NotificationTexts{title, *body, copy.localeTag(), payload});
  co_await std::move(logging);
}

namespace {

// Keeps the parts alive together for as long as the provider's value is held. Members are
// destroyed in reverse order, so this struct lets go of the engines first and the badge engine
// last.
struct Engines {
  std::shared_ptr<badges::BadgeEngine> badges;
  std::shared_ptr<ReminderScheduler> reminders;
  std::shared_ptr<void> tapHook;
  std::shared_ptr<DesktopEngines> engines;
};

}  // namespace

const services::Provider<std::shared_ptr<void>> desktopEnginesProvider{
    "desktopEnginesProvider", [](services::Ref& ref) -> std::shared_ptr<void> {
      auto held = std::make_shared<Engines>();
      held->badges = ref.watch(badges::badgeEngineProvider);
      held->reminders = ref.watch(reminderSchedulerProvider);
      held->tapHook = ref.watch(toastTapHookProvider);
      DesktopEngines::Parts parts;
      parts.database = ref.watch(db::databaseProvider);
      parts.preferences = ref.watch(prefs::sharedPrefsProvider);
      parts.notifier = ref.watch(desktopNotifierProvider);
      parts.bus = ref.read(events::appEventBusProvider);
      parts.clock = ref.read(notificationClockProvider);
      parts.windowInFront = ref.read(windowInFrontProvider);
      held->engines = std::make_shared<DesktopEngines>(std::move(parts));
      held->engines->start();
      // Held weakly so that the dispose callback does not itself keep the engines alive. The
      // explicit dispose() stops timers and subscription even if someone still holds the value.
      std::weak_ptr<DesktopEngines> weak = held->engines;
      ref.onDispose([weak] {
        if (auto alive = weak.lock()) alive->dispose();
      });
      // Returned as a pointer to void: users can keep the engines running but cannot reach them
      // through it, and the shared pointer still destroys the real type.
      return held;
    }};

}  // namespace vn::notifications
