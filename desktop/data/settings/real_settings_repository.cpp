// Settings over the preference store and the shared preference notifiers.
#include "desktop/data/settings/real_settings_repository.h"
#include "desktop/data/settings/settings_fields.h"

#include "shared/core/prefs/preference_notifiers.h"
#include "shared/core/prefs/shared_prefs_provider.h"

#include <cmath>
#include <type_traits>
#include <vector>

namespace vn::settings {

using prefs::AccessibilityProfile;

namespace {

// Maps one AppSettings record onto two kinds of storage: shared preference notifiers for values
// such as profile, fonts, speed and overlay, and plain desktop keys walked from the field table.
// load assembles the record from both and hands it to the engine callback. save takes load's
// result as the stored state and writes only the differences, one after another, calling the
// engine callback between two groups of keyed fields. Nothing is rolled back: when a write throws,
// the earlier ones stay and the remaining steps are skipped.
constexpr AccessibilityProfile kProfiles[] = {AccessibilityProfile::readingComprehension,
                                              AccessibilityProfile::dyslexia, AccessibilityProfile::vision};

QString key(const char* name) { return QString::fromLatin1(name); }

// Two speeds differ when they are not equal numbers; a NaN on either side
// always differs.
bool speedDiffers(double a, double b) { return std::isnan(a) || std::isnan(b) || a != b; }

// What a desktop key holds, or `fallback` when it holds nothing of its type.
bool readKey(const prefs::PreferenceStore& store, const char* name, bool fallback) {
  // The type of `fallback` picks the overload. A bare string literal would choose this bool
  // version, as a pointer converts to bool before it converts to QString, so pass a QString for
  // text.
  return store.getBool(key(name)).value_or(fallback);
}
int readKey(const prefs::PreferenceStore& store, const char* name, int fallback) {
  return static_cast<int>(store.getInt(key(name)).value_or(fallback));
}
QString readKey(const prefs::PreferenceStore& store, const char* name, const QString& fallback) {
  return store.getString(key(name)).value_or(fallback);
}

QCoro::Task<void> writeKey(prefs::PreferenceStore& store, const char* name, bool value) {
  return store.setBool(key(name), value);
}
QCoro::Task<void> writeKey(prefs::PreferenceStore& store, const char* name, int value) {
  return store.setInt(key(name), value);
}
QCoro::Task<void> writeKey(prefs::PreferenceStore& store, const char* name, QString value) {
  return store.setString(key(name), value);
}

// The record's fields under desktop keys: loaded with the record's own
// defaults, and the writes of those that differ from `old`.
void loadKeyed(const prefs::PreferenceStore& from, AppSettings& s) {
  const AppSettings defaults;
  forEachSettingsField([&](const auto& field) {
    using T = std::remove_cvref_t<decltype(defaults.*field.value)>;
    // Fields of other types have no readKey overload, so the call must be discarded at compile
    // time; a null key then skips, at run time, the fields that are not stored under a desktop
    // key.
    if constexpr (KeyedSettingType<T>) {
      if (field.key) s.*field.value = readKey(from, field.key, defaults.*field.value);
    }
  });
}

using Write = std::function<QCoro::Task<void>()>;

// Collects the writes instead of running them, because the visitor is an ordinary lambda called by
// the table walk and cannot suspend save. The caller then awaits them one by one in table order.
template <class Walk>
std::vector<Write> keyedWrites(Walk walk, std::shared_ptr<prefs::PreferenceStore> to, const AppSettings& s,
                               const AppSettings& old) {
  std::vector<Write> writes;
  walk([&](const auto& field) {
    using T = std::remove_cvref_t<decltype(s.*field.value)>;
    if constexpr (KeyedSettingType<T>) {
      if (!field.key || s.*field.value == old.*field.value) return;
      // The closure owns the store pointer and a copy of the value, so it does not depend on the
      // field entry or the record once the walk has ended.
      writes.push_back([to, name = field.key, value = s.*field.value] { return writeKey(*to, name, value); });
    }
  });
  return writes;
}

}  // namespace

// The registry is held by reference and must outlive the repository. Both functions may be empty:
// the streak then counts as 0 and the engine call is left out.
RealSettingsRepository::RealSettingsRepository(services::Registry& registry, std::function<int()> streak,
                                               std::function<void(const AppSettings&)> engineSettings)
    : registry_(registry), streak_(std::move(streak)), engineSettings_(std::move(engineSettings)) {}

AppSettings RealSettingsRepository::load() {
  auto store = registry_.read(prefs::sharedPrefsProvider);
  AppSettings s;
  s.profile = registry_.read(prefs::accessibilityProfileProvider);
  // Every profile gets an entry here, so fontFor on a loaded record never falls back to
  // defaultFontFor.
  for (AccessibilityProfile p : kProfiles) s.fonts[p] = fontFromPhone(registry_.read(prefs::lyricsAppearanceProvider(p)).font);
  // The system flag wins over the dark mode preference, which is consulted only when the flag is
  // false or absent.
  if (readKey(*store, keys::kThemeSystem, false)) {
    s.theme = ThemePreference::system;
  } else {
    s.theme = registry_.read(prefs::darkModeProvider) ? ThemePreference::dark : ThemePreference::light;
  }
  // Speed is stored per profile, so s.profile has to be read before this line.
  s.defaultSpeed = registry_.read(prefs::playbackSpeedProvider(s.profile));
  s.transcriptionModel = modelFromPhone(registry_.read(prefs::engineModelProvider));
  s.lyricsDark = registry_.read(prefs::lyricsDarkModeProvider);
  s.readingOverlay = overlayFromPhone(registry_.read(prefs::dyslexiaOverlayProvider));
  loadKeyed(*store, s);
  // Comes last so that the callback sees the complete record, keyed fields included.
  if (engineSettings_) engineSettings_(s);
  return s;
}

UserProfile RealSettingsRepository::profile() {
  const prefs::UserProfile stored = registry_.read(prefs::userProfileProvider);
  UserProfile p;
  if (!stored.name.trimmed().isEmpty()) p.name = stored.name;
  p.companion = stored.companion;
  // Stored text without a decoded companion means that decoding failed; with neither present there
  // is simply no companion.
  p.companionUnreadable = stored.companionJson.has_value() && !stored.companion.has_value();
  p.streakDays = streak_ ? streak_() : 0;
  // Hours this month and books finished stay at zero, as the record has
  // always filled them.
  return p;
}

QCoro::Task<void> RealSettingsRepository::save(AppSettings s) {
  // This load also runs the engine callback, with the stored values; the new ones reach it further
  // down.
  const AppSettings old = load();
  auto store = registry_.read(prefs::sharedPrefsProvider);

  if (s.profile != old.profile) co_await registry_.notifier(prefs::accessibilityProfileProvider)->set(s.profile);
  for (AccessibilityProfile p : kProfiles) {
    if (s.fontFor(p) == old.fontFor(p)) continue;
    co_await registry_.notifier(prefs::lyricsAppearanceProvider(p))->setFont(fontToPhone(s.fontFor(p)));
  }
  // Following the system keeps the stored dark mode for a later return.
  const bool system = s.theme == ThemePreference::system;
  if (system != (old.theme == ThemePreference::system)) co_await store->setBool(key(keys::kThemeSystem), system);
  // Compared with the preference itself, since old.theme may be `system` and say nothing about it.
  // With dark mode stored as true, going from system to dark clears the flag above and needs no
  // write here.
  if (!system) {
    auto dark = registry_.notifier(prefs::darkModeProvider);
    if (dark->state() != (s.theme == ThemePreference::dark)) co_await dark->set(s.theme == ThemePreference::dark);
  }
  // Written under the new profile. Switching the profile alone leaves both numbers equal, so
  // nothing is written and the new profile keeps its own stored speed.
  if (speedDiffers(s.defaultSpeed, old.defaultSpeed)) {
    co_await registry_.notifier(prefs::playbackSpeedProvider(s.profile))->set(s.defaultSpeed);
  }
  if (s.transcriptionModel != old.transcriptionModel) {
    co_await registry_.notifier(prefs::engineModelProvider)->set(modelToPhone(s.transcriptionModel));
  }
  if (s.lyricsDark != old.lyricsDark) co_await registry_.notifier(prefs::lyricsDarkModeProvider)->set(s.lyricsDark);
  // Both sides are desktop values, so a stored purple reads as `none` in `old` and is not
  // overwritten by a save that leaves the overlay at `none`.
  if (s.readingOverlay != old.readingOverlay) {
    co_await registry_.notifier(prefs::dyslexiaOverlayProvider)->set(overlayToPhone(s.readingOverlay));
  }
  const auto upToTheEngine = [](auto visit) { forEachFieldUpToTheEngine(visit); };
  const auto afterTheEngine = [](auto visit) { forEachFieldAfterTheEngine(visit); };
  for (const Write& write : keyedWrites(upToTheEngine, store, s, old)) co_await write();
  // Runs once the keyed fields of the first group are written and before those of the second, so
  // moving a field across that border in the table changes whether it is stored by the time the
  // engine hears of it.
  if (engineSettings_) engineSettings_(s);
  for (const Write& write : keyedWrites(afterTheEngine, store, s, old)) co_await write();
}

QCoro::Task<void> RealSettingsRepository::updateProfile(std::optional<companion::CompanionSpec> companion,
                                                        std::optional<QString> displayName) {
  auto notifier = registry_.notifier(prefs::userProfileProvider);
  if (displayName) {
    const QString trimmed = displayName->trimmed();
    // A blank name is stored as an empty one if it differs; profile() then shows the default
    // "Reader".
    if (trimmed != notifier->state().name) co_await notifier->setProfile(trimmed);
  }
  if (companion) co_await notifier->setCompanion(*companion);
}

}  // namespace vn::settings
