// The engines' event handling, milestone notifications and their provider.
#include "desktop/features/notifications/desktop_engines.h"

#include "desktop/data/repositories/app_providers.h"
#include "desktop/data/settings/real_settings_repository.h"
#include "desktop/features/notifications/desktop_notifications.h"
#include "desktop/features/notifications/notification_opener.h"
#include "desktop/platform/notifications/desktop_notifier.h"
#include "shared/core/db/app_database.h"
#include "shared/core/db/daos/milestone_dao.h"
#include "shared/core/db/daos/notification_log_dao.h"
#include "shared/core/db/daos/streak_dao.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/notifications/notification_copy.h"
#include "shared/core/prefs/preference_store.h"
#include "shared/core/prefs/shared_prefs_provider.h"
#include "shared/features/badges/badge_catalog.h"
#include "shared/features/badges/badge_engine.h"

namespace vn::notifications {

namespace {

constexpr int kDefaultQuietStart = 22;
constexpr int kDefaultQuietEnd = 8;

bool flag(const prefs::PreferenceStore* store, const char* key) {
  return !store || store->getBool(QString::fromLatin1(key)).value_or(true);
}

int hourPref(const prefs::PreferenceStore* store, const char* key, int fallback) {
  if (!store) return fallback;
  return static_cast<int>(store->getInt(QString::fromLatin1(key)).value_or(fallback));
}

}  // namespace

bool isQuietHour(int hour, int quietStart, int quietEnd) {
  if (quietStart == quietEnd) return false;
  if (quietStart < quietEnd) return hour >= quietStart && hour < quietEnd;
  return hour >= quietStart || hour < quietEnd;
}

struct DesktopEngines::State {
  Parts parts;
  bool disposed = false;
  std::set<QString> notifiedMilestones;

  bool suppressed() const;
  static QCoro::Task<void> onMilestone(std::shared_ptr<State> state, QString code);
  static QCoro::Task<void> handle(std::shared_ptr<State> state, events::AppEvent event);
};

DesktopEngines::DesktopEngines(Parts parts) : state_(std::make_shared<State>()) {
  state_->parts = std::move(parts);
  if (!state_->parts.clock) state_->parts.clock = [] { return QDateTime::currentDateTime(); };
}

void DesktopEngines::start() {
  if (subscription_.active() || state_->disposed) return;
  std::weak_ptr<State> weak = state_;
  subscription_ = state_->parts.bus->listen([weak](const events::AppEvent& event) {
    auto alive = weak.lock();
    if (!alive || alive->disposed) return;
    diagnostics::runDetached(State::handle(alive, event));
  });
}

void DesktopEngines::dispose() {
  state_->disposed = true;
  subscription_.cancel();
}

bool DesktopEngines::suppressed() const { return state_->suppressed(); }

QCoro::Task<void> DesktopEngines::onMilestone(QString code) { return State::onMilestone(state_, std::move(code)); }

bool DesktopEngines::State::suppressed() const {
  const prefs::PreferenceStore* store = parts.preferences.get();
  const int hour = parts.clock().time().hour();
  if (isQuietHour(hour, hourPref(store, settings::keys::kQuietStart, kDefaultQuietStart),
                  hourPref(store, settings::keys::kQuietEnd, kDefaultQuietEnd))) {
    return true;
  }
  try {
    return parts.windowInFront && parts.windowInFront();
  } catch (...) {
    return false;
  }
}

QCoro::Task<void> DesktopEngines::State::handle(std::shared_ptr<State> state, events::AppEvent event) {
  // Errors end this event's handling; the next event starts afresh.
  try {
    if (std::holds_alternative<events::SessionEnded>(event)) {
      db::StreakDao streaks = state->parts.database->streakDao();
      auto bumping = streaks.bumpIfNeeded();
      const db::StreakBumpResult bumped = co_await std::move(bumping);
      for (const QString& code : bumped.milestoneCodes) {
        state->parts.bus->add(events::MilestoneCrossed{code});
        auto notifying = onMilestone(state, code);
        co_await std::move(notifying);
      }
    } else if (const auto* crossed = std::get_if<events::MilestoneCrossed>(&event)) {
      auto notifying = onMilestone(state, crossed->code);
      co_await std::move(notifying);
    }
  } catch (...) {
  }
}

QCoro::Task<void> DesktopEngines::State::onMilestone(std::shared_ptr<State> state, QString code) {
  db::MilestoneDao milestones = state->parts.database->milestoneDao();
  auto earning = milestones.earnIfNotAlready(code);
  co_await std::move(earning);
  if (!flag(state->parts.preferences.get(), settings::keys::kNotifyBadges)) co_return;
  if (!state->notifiedMilestones.insert(code).second) co_return;

  const NotificationCopy copy = NotificationCopy::fromPrefs(state->parts.preferences.get());
  const QString title = QStringLiteral("New badge");
  std::optional<QString> body;
  if (const badges::BadgeDef* def = badges::kBadgeByCode.find(code)) {
    body = def->titleText() + QStringLiteral(". ") + def->descriptionText();
  } else {
    auto reading = milestones.getMilestone(code);
    if (const auto row = co_await std::move(reading)) body = row->title;
  }
  if (!body) co_return;
  const QString payload = QStringLiteral("milestone::") + code;
  if (!state->suppressed()) {
    auto showing = state->parts.notifier->showWithTarget(title, *body, payload);
    co_await std::move(showing);
  }
  db::NotificationLogDao log(*state->parts.database);
  auto logging = log.log(QStringLiteral("milestone"), QStringLiteral("milestone"),
                         db::NotificationTexts{title, *body, copy.localeTag(), payload});
  co_await std::move(logging);
}

namespace {

struct Engines {
  std::shared_ptr<badges::BadgeEngine> badges;
  std::shared_ptr<void> tapHook;
  std::shared_ptr<DesktopEngines> engines;
};

}  // namespace

const services::Provider<std::shared_ptr<void>> desktopEnginesProvider{
    "desktopEnginesProvider", [](services::Ref& ref) -> std::shared_ptr<void> {
      auto held = std::make_shared<Engines>();
      held->badges = ref.watch(badges::badgeEngineProvider);
      held->tapHook = ref.watch(toastTapHookProvider);
      DesktopEngines::Parts parts;
      parts.database = ref.watch(db::databaseProvider);
      parts.preferences = ref.watch(prefs::sharedPrefsProvider);
      parts.notifier = ref.watch(desktopNotifierProvider);
      parts.bus = ref.read(events::appEventBusProvider);
      parts.clock = ref.read(repositories::clockProvider);
      parts.windowInFront = ref.read(windowInFrontProvider);
      held->engines = std::make_shared<DesktopEngines>(std::move(parts));
      held->engines->start();
      std::weak_ptr<DesktopEngines> weak = held->engines;
      ref.onDispose([weak] {
        if (auto alive = weak.lock()) alive->dispose();
      });
      return held;
    }};

}  // namespace vn::notifications
