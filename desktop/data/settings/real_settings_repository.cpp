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
constexpr char kEngineModel[] = "desktop_engine_model";
constexpr char kUseGpu[] = "desktop_use_gpu";
constexpr char kAutoTranscribe[] = "desktop_auto_transcribe";
}  // namespace

RealSettingsRepository::RealSettingsRepository(services::Registry& registry, std::function<int()> streak,
                                               std::function<void(const AppSettings&)> engineSettings)
    : registry_(registry), streak_(std::move(streak)), engineSettings_(std::move(engineSettings)) {}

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
  s.engineModel = store->getString(kEngineModel).value_or(QStringLiteral("auto"));
  s.useGpu = store->getBool(kUseGpu).value_or(true);
  s.autoTranscribe = store->getBool(kAutoTranscribe).value_or(false);
  if (engineSettings_) engineSettings_(s);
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
  co_await store->setString(kEngineModel, s.engineModel);
  co_await store->setBool(kUseGpu, s.useGpu);
  co_await store->setBool(kAutoTranscribe, s.autoTranscribe);
  if (engineSettings_) engineSettings_(s);
}

}  // namespace vn::settings
