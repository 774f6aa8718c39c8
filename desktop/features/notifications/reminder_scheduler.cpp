// The reminder scheduler's evaluation, its environment over the database and
// the notifier, and its provider.
#include "desktop/features/notifications/reminder_scheduler.h"

#include "desktop/data/settings/real_settings_repository.h"
#include "desktop/services/notifications/desktop_notifications.h"
#include "desktop/features/notifications/habit_hour.h"
#include "desktop/features/notifications/notification_clock.h"
#include "desktop/services/notifications/notification_log_repository.h"
#include "desktop/services/notifications/notification_opener.h"
#include "desktop/features/notifications/notification_suppression.h"
#include "desktop/features/notifications/reminder_prefs.h"
#include "desktop/platform/notifications/desktop_notifier.h"
#include "shared/core/db/app_database.h"
#include "shared/core/db/daos/analytics_dao.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/events/app_event_bus.h"
#include "shared/core/notifications/notification_ledger.h"
#include "shared/core/prefs/preference_store.h"
#include "shared/core/prefs/shared_prefs_provider.h"

#include <cstdlib>

namespace vn::notifications {

namespace {

QString prefKey(const char* name) { return QString::fromLatin1(name); }

// The day key holds the last day on which a kind was settled, shown or not. The fired key holds
// the time it was last sent out.
QString dayKeyOf(ReminderKind kind) { return prefKey(kind == ReminderKind::reading ? kReadingDayKey : kRhythmDayKey); }
QString firedKeyOf(ReminderKind kind) {
  return prefKey(kind == ReminderKind::reading ? kReadingFiredKey : kRhythmFiredKey);
}

// Qt counts Monday as 1 and Sunday as 7, so this covers Saturday (6) and Sunday (7).
bool isWeekendDay(const QDate& day) { return day.dayOfWeek() >= Qt::Saturday; }

// One number per calendar date, such as 20240309 for 9 March 2024. It tells whether the cached
// session starts belong to the day asked for.
int dayNumber(const QDate& day) { return day.year() * 10000 + day.month() * 100 + day.day(); }

}  // namespace

QString keyWord(ReminderKind kind) {
  return kind == ReminderKind::reading ? QStringLiteral("reading") : QStringLiteral("rhythm");
}

// ---- the environment ----

QCoro::Task<bool> DbReminderEnv::listenedToday(QDateTime now) {
  // Local copies of the shared pointers, here and in the methods below, keep the database,
  // notifier and log alive across the awaits even if this object goes away.
  auto database = parts_.database;
  auto reading = database->streakDao().getSnapshot();
  const std::optional<db::StreakSnapshotData> snapshot = co_await std::move(reading);
  if (!snapshot || !snapshot->lastActiveDate) co_return false;
  // Both sides are turned to local time first, so the day changes at the user's midnight and not
  // at midnight UTC.
  co_return snapshot->lastActiveDate->toLocalTime().date() == now.toLocalTime().date();
}

QCoro::Task<std::optional<std::pair<QString, QString>>> DbReminderEnv::currentBook() {
  auto database = parts_.database;
  const std::optional<db::Book> book = co_await database->bookDao().getFeatured();
  if (!book) co_return std::nullopt;
  co_return std::make_pair(book->id, book->title);
}

QCoro::Task<std::vector<QDateTime>> DbReminderEnv::recentSessionStarts(QDateTime since) {
  auto database = parts_.database;
  // The DAO is a local of the coroutine, so it outlives the query it runs.
  db::AnalyticsDao analytics(*database);
  co_return co_await analytics.sessionStartsSince(std::move(since));
}

QCoro::Task<bool> DbReminderEnv::deliver(ReminderKind kind, QString title, QString body,
                                         std::optional<QString> payload) {
  auto notifier = parts_.notifier;
  auto log = parts_.log;
  auto showing = notifier->showWithTarget(title, body, payload);
  const bool shown = co_await std::move(showing);
  // A notification that was not shown leaves no entry in the log.
  if (!shown) co_return false;
  try {
    auto adding = log->add(QStringLiteral("reading_reminder"), keyWord(kind), title, body, payload);
    co_await std::move(adding);
  } catch (const std::exception& error) {
    diagnostics::AppLog::error(QStringLiteral("reminders: log"), error);  // the reminder was shown all the same
  }
  co_return true;
}

// The namespace must be spelled out, since inside this class the plain name finds the member
// itself.
bool DbReminderEnv::windowFocused() const { return notifications::windowFocused(parts_.windowInFront); }

// ---- the scheduler ----

struct ReminderScheduler::State {
  std::shared_ptr<prefs::PreferenceStore> preferences;
  std::shared_ptr<DbReminderEnv> env;
  std::shared_ptr<clock::Clock> clock;
  // Called by evaluate when the time since the last evaluation shows a long gap or a clock that
  // went backwards.
  std::function<void()> onResume;
  std::unique_ptr<clock::ClockTimer> timer;
  std::optional<QDateTime> lastEvaluation;
  // Set for the whole of an evaluation, which may be suspended several times. A tick or event
  // arriving meanwhile gets an empty result instead of sending the same reminder twice.
  bool busy = false;
  bool listening = false;
  // A flag and not a deletion, because a running evaluation still owns the state and has to notice
  // that it should stop.
  bool disposed = false;
  std::optional<std::pair<int, std::vector<QDateTime>>> startsCache;  // by day number

  QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(clock->nowMs()); }
  void arm(std::weak_ptr<State> weak);
  bool tooSoon(const QDateTime& now) const;
  bool dayAllowed(const QDateTime& now) const;
  // A member coroutine that holds no owner of its own. Its caller has to keep the state alive
  // until it finishes, while the static ones below own it through their parameter.
  QCoro::Task<void> resolve(ReminderKind kind, QDateTime now, bool fired = false);
  static QCoro::Task<std::optional<QDateTime>> dueToday(std::shared_ptr<State> state, ReminderKind kind, QDateTime now);
  static QCoro::Task<std::vector<ReminderKind>> evaluate(std::shared_ptr<State> state);
  static QCoro::Task<std::vector<ReminderKind>> evaluateKinds(std::shared_ptr<State> state, QDateTime now);
};

ReminderScheduler::ReminderScheduler(std::shared_ptr<prefs::PreferenceStore> preferences,
                                     std::shared_ptr<DbReminderEnv> env, std::shared_ptr<clock::Clock> clock,
                                     std::function<void()> onResume)
    : state_(std::make_shared<State>()) {
  state_->preferences = std::move(preferences);
  state_->env = std::move(env);
  // Without a clock the system clock is used, so the state's clock is always usable.
  state_->clock = clock ? std::move(clock) : clock::systemClock();
  state_->onResume = std::move(onResume);
}

ReminderScheduler::~ReminderScheduler() { dispose(); }

// Calling this again keeps the one timer and only adds an evaluation. The first evaluation runs at
// once and does not wait for a tick.
void ReminderScheduler::start() {
  if (state_->disposed) return;
  if (!state_->timer) {
    state_->timer = state_->clock->createTimer();
    state_->arm(state_);
  }
  // The state is passed as a parameter and not captured. Parameters are copied into the coroutine
  // frame, while captures would die with the temporary lambda at the first suspension.
  diagnostics::runDetached([](std::shared_ptr<State> state) -> QCoro::Task<void> {
    co_await State::evaluate(state);
  }(state_));
}

void ReminderScheduler::State::arm(std::weak_ptr<State> weak) {
  // The callback holds the state weakly. The state owns the timer, so a strong pointer here would
  // form a cycle and neither would be freed.
  timer->start(kTick, [weak] {
    auto alive = weak.lock();
    if (!alive || alive->disposed) return;
    // The next tick is set before the evaluation starts, so a slow or failing evaluation does not
    // stop the ticking.
    alive->arm(weak);
    diagnostics::runDetached([](std::shared_ptr<State> state) -> QCoro::Task<void> {
      co_await State::evaluate(state);
    }(alive));
  });
}

// Safe to repeat: both the provider's disposal and the destructor come here.
void ReminderScheduler::dispose() {
  state_->disposed = true;
  if (state_->timer) state_->timer->stop();
}

// A started session only holds reminders back. An ended one lifts that and evaluates at once, as
// does a resume, which leaves the listening flag as it is.
void ReminderScheduler::onEvent(const events::AppEvent& event) {
  if (std::holds_alternative<events::SessionStarted>(event)) {
    state_->listening = true;
    return;
  }
  const bool ended = std::holds_alternative<events::SessionEnded>(event);
  if (!ended && !std::holds_alternative<events::AppResumed>(event)) return;
  if (ended) state_->listening = false;
  diagnostics::runDetached([](std::shared_ptr<State> state) -> QCoro::Task<void> {
    co_await State::evaluate(state);
  }(state_));
}

QCoro::Task<std::vector<ReminderKind>> ReminderScheduler::evaluate() { return State::evaluate(state_); }

QCoro::Task<std::optional<QDateTime>> ReminderScheduler::dueToday(ReminderKind kind, QDateTime now) {
  return State::dueToday(state_, kind, std::move(now));
}

// The gap is shared by both kinds, so a reading reminder also holds back the rhythm one. A
// recorded time in the future, as after the clock was set back, counts as too soon as well.
bool ReminderScheduler::State::tooSoon(const QDateTime& now) const {
  for (ReminderKind kind : {ReminderKind::reading, ReminderKind::rhythm}) {
    const std::optional<qint64> fired = preferences->getInt(firedKeyOf(kind));
    if (!fired) continue;
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(*fired);
    if (now < at || at.secsTo(now) < std::chrono::seconds(kMinGap).count()) return true;
  }
  return false;
}

bool ReminderScheduler::State::dayAllowed(const QDateTime& now) const {
  const qint64 mask = preferences->getInt(prefKey(kDayMaskKey)).value_or(127);
  // Monday is bit 0, so Saturday (6) shifts by 5. A mask of 31, Monday to Friday, gives 31 >> 5 =
  // 0 and no reminder that day.
  return (mask >> (now.toLocalTime().date().dayOfWeek() - 1)) & 1;
}

// Writing today's key settles the kind: evaluateKinds skips it until the date changes. The time is
// stored only when a reminder is about to go out, so a day settled silently does not start the
// minimum gap.
QCoro::Task<void> ReminderScheduler::State::resolve(ReminderKind kind, QDateTime now, bool fired) {
  auto store = preferences;
  const QString dayKey = dayKeyOf(kind);
  const QString today = NotificationLedger::dayKey(now);
  auto settling = store->setString(dayKey, today);
  co_await std::move(settling);
  if (!fired) co_return;
  const QString firedKey = firedKeyOf(kind);
  auto recording = store->setInt(firedKey, now.toMSecsSinceEpoch());
  co_await std::move(recording);
}

QCoro::Task<std::optional<QDateTime>> ReminderScheduler::State::dueToday(std::shared_ptr<State> state,
                                                                       ReminderKind kind, QDateTime now) {
  const QDateTime local = now.toLocalTime();
  const QDate today = local.date();
  if (!state->dayAllowed(local)) co_return std::nullopt;
  // The reference stays valid across the await below, since the coroutine's own parameter keeps
  // the state and its store alive.
  const prefs::PreferenceStore& store = *state->preferences;
  const bool rhythmOn = store.getBool(prefKey(kRhythmKey)).value_or(true);
  const QDateTime rhythmTime(today, isWeekendDay(today) ? QTime(15, 0) : QTime(17, 6));
  if (kind == ReminderKind::rhythm) co_return rhythmOn ? std::optional<QDateTime>(rhythmTime) : std::nullopt;

  std::optional<int> hour;
  const std::optional<qint64> chosen = store.getInt(prefKey(kReminderHourKey));
  // A missing or out-of-range hour leaves this empty, and the recent session starts are there to
  // infer one.
  if (chosen && *chosen >= 0 && *chosen <= 23) hour = static_cast<int>(*chosen);
  const int day = dayNumber(today);
  // The starts are read from the database once per day, not on each tick. Sessions begun later
  // today therefore count from tomorrow.
  if (!state->startsCache || state->startsCache->first != day) {
    auto env = state->env;
    auto reading = env->recentSessionStarts(local.addDays(-kStartsDays));
    std::vector<QDateTime> starts = co_await std::move(reading);
    state->startsCache = std::make_pair(day, std::move(starts));
  }
  const QuietHours quiet = QuietHours::of(&store);
  const QDateTime next = HabitHour::nextReminder(today, hour, quiet.start, quiet.end, state->startsCache->second);
  // A next reminder that falls on another date means nothing is due today.
  if (next.date() != today) co_return std::nullopt;
  // Near the rhythm reminder the reading one gives way. On a weekday the rhythm hour is 17, so a
  // reading time from 16:00 to 18:59 is dropped; at the weekend the hour is 15 and the span is
  // 14:00 to 16:59. With the rhythm off nothing is dropped.
  if (rhythmOn && std::abs(next.time().hour() - rhythmTime.time().hour()) <= 1) co_return std::nullopt;
  co_return next;
}

QCoro::Task<std::vector<ReminderKind>> ReminderScheduler::State::evaluate(std::shared_ptr<State> state) {
  if (state->busy || state->disposed) co_return std::vector<ReminderKind>{};
  state->busy = true;
  std::vector<ReminderKind> shown;
  try {
    const QDateTime now = state->now();
    // The first evaluation has nothing to compare with and never counts as a resume.
    if (state->lastEvaluation &&
        (now < *state->lastEvaluation ||
         state->lastEvaluation->secsTo(now) > std::chrono::seconds(kResumeGap).count())) {
      // busy is already set, so if the resume event comes straight back through onEvent, that
      // nested evaluation returns at once.
      if (state->onResume) state->onResume();
    }
    // Updated even when reminders are off or a session is running, so such a stretch is not taken
    // for a resume later.
    state->lastEvaluation = now;
    const bool enabled = state->preferences->getBool(prefKey(settings::keys::kRemindersEnabled)).value_or(true);
    // While listening nothing is settled, so the evaluation after the session can still decide
    // about today.
    if (enabled && !state->listening) {
      auto evaluating = evaluateKinds(state, now);
      shown = co_await std::move(evaluating);
    }
  } catch (const std::exception& error) {
    // The next tick tries again; a scheduler that has gone meanwhile has
    // nothing to report.
    if (!state->disposed) diagnostics::AppLog::error(QStringLiteral("reminders: evaluate"), error);
    shown.clear();
  } catch (...) {
    if (!state->disposed) diagnostics::AppLog::error(QStringLiteral("reminders: evaluate"), QStringLiteral("unknown error"));
    shown.clear();
  }
  // Reached after success and after both handlers. Left set, it would turn each later evaluation
  // away.
  state->busy = false;
  co_return shown;
}

QCoro::Task<std::vector<ReminderKind>> ReminderScheduler::State::evaluateKinds(std::shared_ptr<State> state,
                                                                              QDateTime now) {
  std::vector<ReminderKind> shown;
  const QString today = NotificationLedger::dayKey(now);
  const bool weekend = isWeekendDay(now.toLocalTime().date());
  // Reading goes first. If it is sent, resolve has stored its time before the rhythm kind reaches
  // tooSoon in the same pass.
  for (ReminderKind kind : {ReminderKind::reading, ReminderKind::rhythm}) {
    if (state->preferences->getString(dayKeyOf(kind)) == today) continue;
    auto dueing = dueToday(state, kind, now);
    const std::optional<QDateTime> due = co_await std::move(dueing);
    // Not due yet, so the day stays open and a later tick asks again.
    if (!due || now < *due) continue;
    // The moment was missed by too much, for instance because the app was started late in the day.
    // The kind is settled without being shown.
    if (due->secsTo(now) > std::chrono::seconds(kDueWindow).count()) {
      co_await state->resolve(kind, now);
      continue;
    }
    auto env = state->env;
    // Someone who has already listened today needs no reminder, so this settles the day too.
    auto asking = env->listenedToday(now);
    if (co_await std::move(asking)) {
      co_await state->resolve(kind, now);
      continue;
    }
    // Quiet hours, the minimum gap and a focused window only postpone. The day is not settled, so
    // later ticks try again until the due window has passed.
    if (QuietHours::of(state->preferences.get()).contains(now)) continue;
    if (state->tooSoon(now)) continue;
    if (env->windowFocused()) continue;
    // The scheduler may have been disposed of during the awaits above; nothing more is sent then.
    if (state->disposed) break;
    auto finding = env->currentBook();
    const std::optional<std::pair<QString, QString>> book = co_await std::move(finding);
    QString title;
    QString body;
    std::optional<QString> payload;
    // Without a book the payload stays empty and the notification names no place to open.
    if (book) payload = bookPayload(book->first);
    if (kind == ReminderKind::rhythm) {
      if (!book) {
        title = QStringLiteral("Welcome to Varnolet");
        body = QStringLiteral("Add your first audiobook to get started.");
      } else if (weekend) {
        title = QStringLiteral("Weekend escape");
        body = QStringLiteral("A slow afternoon is a good time for a chapter.");
      } else {
        title = QStringLiteral("Your evening escape");
        body = QStringLiteral("The workday is done. Your next chapter is ready.");
      }
    } else {
      // The reading text needs a title, so without a book this kind is settled for today. The
      // rhythm kind shows a welcome instead.
      if (!book) {
        co_await state->resolve(kind, now);
        continue;
      }
      title = QStringLiteral("Your listening time");
      body = QStringLiteral("Pick up \"") + book->second + QStringLiteral("\" where you left off.");
    }
    // Settled before it goes out: a reminder the system would not show is
    // not tried again today.
    co_await state->resolve(kind, now, true);
    auto delivering = env->deliver(kind, title, body, payload);
    // The result lists only the kinds the notifier reported as shown, though the others are
    // settled as well.
    if (co_await std::move(delivering)) shown.push_back(kind);
  }
  co_return shown;
}

const services::Provider<std::shared_ptr<ReminderScheduler>> reminderSchedulerProvider{
    "reminderSchedulerProvider", [](services::Ref& ref) {
      auto preferences = ref.watch(prefs::sharedPrefsProvider);
      auto env = std::make_shared<DbReminderEnv>(DbReminderEnv::Parts{
          ref.watch(db::databaseProvider), ref.watch(desktopNotifierProvider),
          ref.watch(notificationLogRepositoryProvider), ref.read(windowInFrontProvider)});
      std::shared_ptr<events::AppEventBus> bus = ref.read(events::appEventBusProvider);
      // The scheduler's callback does not keep the bus alive; once the bus is gone a resume is
      // simply not announced.
      std::weak_ptr<events::AppEventBus> weakBus = bus;
      auto scheduler = std::make_shared<ReminderScheduler>(preferences, env, ref.read(notificationClockProvider),
                                                           [weakBus] {
                                                             if (auto alive = weakBus.lock()) alive->add(events::AppResumed{});
                                                           });
      scheduler->start();
      std::weak_ptr<ReminderScheduler> weak = scheduler;
      // The bus in turn holds the scheduler weakly, so being subscribed does not prolong its life.
      auto subscription = std::make_shared<events::AppEventSubscription>(bus->listen([weak](const events::AppEvent& e) {
        if (auto alive = weak.lock()) alive->onEvent(e);
      }));
      ref.onDispose([weak, subscription] {
        // Events are cut off first, so none can start an evaluation while the scheduler is being
        // shut down.
        subscription->cancel();
        if (auto alive = weak.lock()) alive->dispose();
      });
      return scheduler;
    }};

}  // namespace vn::notifications
