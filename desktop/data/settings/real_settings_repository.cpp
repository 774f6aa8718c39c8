// Settings over the preference store and the shared preference notifiers.
#include "desktop/data/settings/real_settings_repository.h"

#include "shared/core/prefs/preference_notifiers.h"
#include "shared/core/prefs/shared_prefs_provider.h"

#include <cmath>

namespace vn::settings {

using prefs::AccessibilityProfile;

namespace {

constexpr AccessibilityProfile kProfiles[] = {AccessibilityProfile::readingComprehension,
                                              AccessibilityProfile::dyslexia, AccessibilityProfile::vision};

QString key(const char* name) { return QString::fromLatin1(name); }

// Two speeds differ when they are not equal numbers; a NaN on either side
// always differs.
bool speedDiffers(double a, double b) { return std::isnan(a) || std::isnan(b) || a != b; }

}  // namespace

RealSettingsRepository::RealSettingsRepository(services::Registry& registry, std::function<int()> streak,
                                               std::function<void(const AppSettings&)> engineSettings)
    : registry_(registry), streak_(std::move(streak)), engineSettings_(std::move(engineSettings)) {}

AppSettings RealSettingsRepository::load() {
  auto store = registry_.read(prefs::sharedPrefsProvider);
  auto flag = [&store](const char* name, bool fallback) { return store->getBool(key(name)).value_or(fallback); };
  auto number = [&store](const char* name, int fallback) {
    return static_cast<int>(store->getInt(key(name)).value_or(fallback));
  };
  AppSettings s;
  s.profile = registry_.read(prefs::accessibilityProfileProvider);
  for (AccessibilityProfile p : kProfiles) s.fonts[p] = fontFromPhone(registry_.read(prefs::lyricsAppearanceProvider(p)).font);
  if (flag(keys::kThemeSystem, false)) {
    s.theme = ThemePreference::system;
  } else {
    s.theme = registry_.read(prefs::darkModeProvider) ? ThemePreference::dark : ThemePreference::light;
  }
  s.sidebarExpanded = flag(keys::kSidebarExpanded, true);
  s.defaultSpeed = registry_.read(prefs::playbackSpeedProvider(s.profile));
  s.skipBackSeconds = number(keys::kSkipBack, 30);
  s.skipForwardSeconds = number(keys::kSkipForward, 30);
  s.volumeBoost = flag(keys::kVolumeBoost, true);
  s.playFromHere = flag(keys::kPlayFromHere, false);
  s.transcriptionModel = modelFromPhone(registry_.read(prefs::engineModelProvider));
  s.useGpu = flag(keys::kUseGpu, true);
  s.engineModel = store->getString(key(keys::kEngineModel)).value_or(QStringLiteral("auto"));
  s.lyricsDark = registry_.read(prefs::lyricsDarkModeProvider);
  s.visionBold = flag(keys::kVisionBold, false);
  s.readingOverlay = overlayFromPhone(registry_.read(prefs::dyslexiaOverlayProvider));
  s.autoTranscribe = flag(keys::kAutoTranscribe, false);
  s.notifyTranscription = flag(keys::kNotifyTranscription, true);
  s.notifyImport = flag(keys::kNotifyImport, true);
  s.remindersEnabled = flag(keys::kRemindersEnabled, true);
  s.notifyInactivity = flag(keys::kNotifyInactivity, true);
  s.notifyStreak = flag(keys::kNotifyStreak, true);
  s.notifyBadges = flag(keys::kNotifyBadges, true);
  s.quietStart = number(keys::kQuietStart, 22);
  s.quietEnd = number(keys::kQuietEnd, 8);
  if (engineSettings_) engineSettings_(s);
  return s;
}

UserProfile RealSettingsRepository::profile() {
  const prefs::UserProfile stored = registry_.read(prefs::userProfileProvider);
  UserProfile p;
  if (!stored.name.trimmed().isEmpty()) p.name = stored.name;
  p.companion = stored.companion;
  p.companionUnreadable = stored.companionJson.has_value() && !stored.companion.has_value();
  p.streakDays = streak_ ? streak_() : 0;
  // Hours this month and books finished stay at zero, as the record has
  // always filled them.
  return p;
}

QCoro::Task<void> RealSettingsRepository::save(AppSettings s) {
  const AppSettings old = load();
  auto store = registry_.read(prefs::sharedPrefsProvider);
  auto flag = [&store](const char* name, bool now, bool before) -> QCoro::Task<void> {
    if (now != before) co_await store->setBool(key(name), now);
  };
  auto number = [&store](const char* name, int now, int before) -> QCoro::Task<void> {
    if (now != before) co_await store->setInt(key(name), now);
  };

  if (s.profile != old.profile) co_await registry_.notifier(prefs::accessibilityProfileProvider)->set(s.profile);
  for (AccessibilityProfile p : kProfiles) {
    if (s.fontFor(p) == old.fontFor(p)) continue;
    co_await registry_.notifier(prefs::lyricsAppearanceProvider(p))->setFont(fontToPhone(s.fontFor(p)));
  }
  // Following the system keeps the stored dark mode for a later return.
  const bool system = s.theme == ThemePreference::system;
  co_await flag(keys::kThemeSystem, system, old.theme == ThemePreference::system);
  if (!system) {
    auto dark = registry_.notifier(prefs::darkModeProvider);
    if (dark->state() != (s.theme == ThemePreference::dark)) co_await dark->set(s.theme == ThemePreference::dark);
  }
  if (speedDiffers(s.defaultSpeed, old.defaultSpeed)) {
    co_await registry_.notifier(prefs::playbackSpeedProvider(s.profile))->set(s.defaultSpeed);
  }
  if (s.transcriptionModel != old.transcriptionModel) {
    co_await registry_.notifier(prefs::engineModelProvider)->set(modelToPhone(s.transcriptionModel));
  }
  if (s.lyricsDark != old.lyricsDark) co_await registry_.notifier(prefs::lyricsDarkModeProvider)->set(s.lyricsDark);
  if (s.readingOverlay != old.readingOverlay) {
    co_await registry_.notifier(prefs::dyslexiaOverlayProvider)->set(overlayToPhone(s.readingOverlay));
  }
  co_await flag(keys::kVisionBold, s.visionBold, old.visionBold);
  co_await flag(keys::kSidebarExpanded, s.sidebarExpanded, old.sidebarExpanded);
  co_await number(keys::kSkipBack, s.skipBackSeconds, old.skipBackSeconds);
  co_await number(keys::kSkipForward, s.skipForwardSeconds, old.skipForwardSeconds);
  co_await flag(keys::kVolumeBoost, s.volumeBoost, old.volumeBoost);
  co_await flag(keys::kPlayFromHere, s.playFromHere, old.playFromHere);
  co_await flag(keys::kUseGpu, s.useGpu, old.useGpu);
  if (s.engineModel != old.engineModel) co_await store->setString(key(keys::kEngineModel), s.engineModel);
  if (engineSettings_) engineSettings_(s);
  co_await flag(keys::kAutoTranscribe, s.autoTranscribe, old.autoTranscribe);
  co_await flag(keys::kNotifyTranscription, s.notifyTranscription, old.notifyTranscription);
  co_await flag(keys::kNotifyImport, s.notifyImport, old.notifyImport);
  co_await flag(keys::kRemindersEnabled, s.remindersEnabled, old.remindersEnabled);
  co_await flag(keys::kNotifyInactivity, s.notifyInactivity, old.notifyInactivity);
  co_await flag(keys::kNotifyStreak, s.notifyStreak, old.notifyStreak);
  co_await flag(keys::kNotifyBadges, s.notifyBadges, old.notifyBadges);
  co_await number(keys::kQuietStart, s.quietStart, old.quietStart);
  co_await number(keys::kQuietEnd, s.quietEnd, old.quietEnd);
}

QCoro::Task<void> RealSettingsRepository::updateProfile(std::optional<companion::CompanionSpec> companion,
                                                        std::optional<QString> displayName) {
  auto notifier = registry_.notifier(prefs::userProfileProvider);
  if (displayName) {
    const QString trimmed = displayName->trimmed();
    if (trimmed != notifier->state().name) co_await notifier->setProfile(trimmed);
  }
  if (companion) co_await notifier->setCompanion(*companion);
}

}  // namespace vn::settings
