// The settings' real bindings.
#include "desktop/features/settings/settings_overrides.h"

#include "desktop/data/settings/app_settings.h"
#include "desktop/data/settings/real_settings_repository.h"
#include "desktop/features/transcription/engine_catalog.h"
#include "shared/core/db/analytics_providers.h"
#include "shared/core/prefs/preference_notifiers.h"
#include "shared/core/whisper/engine/desktop_engine.h"

namespace vn::settingspanes {
namespace {

using services::Ref;
using services::Registry;

// Saving the settings hands the model and device choice to the engine.
std::shared_ptr<settings::SettingsRepository> realSettingsRepository(Ref& ref) {
  // The two callbacks run long after this call returns, so they hold a pointer to the registry and
  // not the ref. That makes the registry the longer-lived object: it must still exist whenever the
  // repository calls back.
  Registry* registry = &ref.registry();
  return std::make_shared<settings::RealSettingsRepository>(
      *registry, [registry] { return registry->read(db::thresholdStreakProvider).value.value_or(0); },
      [registry](const settings::AppSettings& s) {
        // The engine provider is read at each call, not once at set-up, so the preferences reach
        // whichever engine the registry holds at that moment.
        registry->read(whisper::desktopEngineProvider)
            ->configure(transcription::EngineCatalog::prefsFor(s.engineModel, s.useGpu));
      });
}

// A new, distinct token each time one of the watched settings changes.
settings::ChangeToken settingsToken(Ref& ref) {
  using prefs::AccessibilityProfile;
  ref.watch(prefs::accessibilityProfileProvider);
  // These two providers exist once per profile. All three profiles are watched, not just the
  // selected one, so a write to any of them gives a new token.
  for (auto profile : {AccessibilityProfile::readingComprehension, AccessibilityProfile::dyslexia,
                       AccessibilityProfile::vision}) {
    ref.watch(prefs::lyricsAppearanceProvider(profile));
    ref.watch(prefs::playbackSpeedProvider(profile));
  }
  ref.watch(prefs::darkModeProvider);
  ref.watch(prefs::lyricsDarkModeProvider);
  ref.watch(prefs::dyslexiaOverlayProvider);
  ref.watch(prefs::engineModelProvider);
  ref.watch(prefs::userProfileProvider);
  ref.watch(db::thresholdStreakProvider);
  // The number is 0 each time; only the address of the new allocation tells this token from one
  // still held. Returning a shared constant would hide the change.
  return std::make_shared<const int>(0);
}

}  // namespace

std::vector<services::Override> realOverrides() {
  return {
      settings::settingsRepositoryProvider.overrideWith(realSettingsRepository),
      settings::settingsSourceProvider.overrideWith(settingsToken),
  };
}

}  // namespace vn::settingspanes
