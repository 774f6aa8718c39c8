// Settings over the preference store.
#include "desktop/data/settings/real_settings_repository.h"

#include "shared/core/prefs/preference_notifiers.h"
#include "shared/core/prefs/shared_prefs_provider.h"

namespace vn::settings {

namespace {
constexpr char kThemeSystem[] = "desktop_theme_system";
constexpr char kSidebarExpanded[] = "desktop_sidebar_expanded";
constexpr char kSkipBack[] = "desktop_skip_back_seconds";
constexpr char kSkipForward[] = "desktop_skip_forward_seconds";
constexpr char kVolumeBoost[] = "desktop_volume_boost";
}  // namespace

RealSettingsRepository::RealSettingsRepository(services::Registry& registry, std::function<int()> streak)
    : registry_(registry), streak_(std::move(streak)) {}

AppSettings RealSettingsRepository::load() {
  auto store = registry_.read(prefs::sharedPrefsProvider);
  AppSettings s;
  if (store->getBool(kThemeSystem).value_or(false)) {
    s.theme = ThemePreference::system;
  } else {
    s.theme = registry_.read(prefs::darkModeProvider) ? ThemePreference::dark : ThemePreference::light;
  }
  s.sidebarExpanded = store->getBool(kSidebarExpanded).value_or(true);
  s.skipBackSeconds = static_cast<int>(store->getInt(kSkipBack).value_or(30));
  s.skipForwardSeconds = static_cast<int>(store->getInt(kSkipForward).value_or(30));
  s.volumeBoost = store->getBool(kVolumeBoost).value_or(true);
  return s;
}

UserProfile RealSettingsRepository::profile() {
  const prefs::UserProfile stored = registry_.read(prefs::userProfileProvider);
  UserProfile p;
  if (!stored.name.trimmed().isEmpty()) p.name = stored.name;
  p.companion = stored.companion;
  p.streakDays = streak_ ? streak_() : 0;
  return p;
}

QCoro::Task<void> RealSettingsRepository::save(AppSettings s) {
  auto store = registry_.read(prefs::sharedPrefsProvider);
  co_await store->setBool(kThemeSystem, s.theme == ThemePreference::system);
  if (s.theme != ThemePreference::system) {
    co_await registry_.notifier(prefs::darkModeProvider)->set(s.theme == ThemePreference::dark);
  }
  co_await store->setBool(kSidebarExpanded, s.sidebarExpanded);
  co_await store->setInt(kSkipBack, s.skipBackSeconds);
  co_await store->setInt(kSkipForward, s.skipForwardSeconds);
  co_await store->setBool(kVolumeBoost, s.volumeBoost);
}

}  // namespace vn::settings
