// Legacy key migrations; each write is awaited and its failure reaches the
// caller.
#include "shared/core/prefs/prefs_migrations.h"

#include "shared/core/prefs/prefs_keys.h"

#include <algorithm>
#include <cmath>

namespace vn::prefs {

namespace {

// An absent, mistyped or unknown id gives the fallback, readingComprehension, so legacy values
// then move to that profile.
AccessibilityProfile profileInForce(const PreferenceStore& store) {
  return fromId<AccessibilityProfile>(store.getString(keys::kAccessibilityProfile));
}

// Dark mode wins over the contrast theme, and for every profile: vision with dark mode on and "bw"
// stored gets solar, not light. None means that no theme is written.
std::optional<LyricsTheme> legacyTheme(const PreferenceStore& store, AccessibilityProfile profile) {
  if (store.getBool(keys::kLyricsDarkMode).value_or(false)) return LyricsTheme::solar;
  if (profile != AccessibilityProfile::vision) return std::nullopt;
  switch (fromId<VisionContrastTheme>(store.getString(keys::kVisionContrastTheme))) {
    case VisionContrastTheme::blackOnWhite: return LyricsTheme::light;
    case VisionContrastTheme::whiteOnBlack: return LyricsTheme::dark;
    case VisionContrastTheme::amberOnBlack: return LyricsTheme::amber;
    case VisionContrastTheme::system: break;
  }
  return std::nullopt;
}

}  // namespace

// The pointer is taken by value so that the coroutine keeps the store alive across its awaits. A
// failed copy throws before the legacy key is removed.
QCoro::Task<void> migratePlaybackSpeed(std::shared_ptr<PreferenceStore> store) {
  if (!store->containsKey(keys::kPlaybackSpeed)) co_return;
  if (auto legacy = store->getDouble(keys::kPlaybackSpeed)) {
    const QString key = PrefsKeys::playbackSpeedFor(profileInForce(*store));
    // A speed the profile already has wins. The finite check must come first, since clamp lets NaN
    // through and setDouble refuses it. A legacy 5.0 is stored as 3.0, and 0.25 as 0.5.
    if (!store->containsKey(key) && std::isfinite(*legacy)) {
      co_await store->setDouble(key, std::clamp(*legacy, 0.5, 3.0));
    }
  }
  co_await store->remove(keys::kPlaybackSpeed);
}

QCoro::Task<void> migrateLyricsAppearance(std::shared_ptr<PreferenceStore> store) {
  if (store->getBool(keys::kLyricsAppearanceMigrated).value_or(false)) co_return;
  const AccessibilityProfile profile = profileInForce(*store);
  const QString themeKey = PrefsKeys::lyricsThemeFor(profile);
  if (!store->containsKey(themeKey)) {
    if (auto theme = legacyTheme(*store, profile)) co_await store->setString(themeKey, idOf(*theme));
  }
  const QString fontKey = PrefsKeys::transcriptFontFor(profile);
  if (auto font = store->getString(keys::kTranscriptFont); font && !store->containsKey(fontKey)) {
    co_await store->setString(fontKey, *font);
  }
  const QString sizeKey = PrefsKeys::transcriptFontSizeFor(profile);
  if (auto size = store->getString(keys::kTranscriptFontSize); size && !store->containsKey(sizeKey)) {
    co_await store->setString(sizeKey, *size);
  }
  // Removal waits until the copies are written, and the flag comes last: a failure on the way
  // leaves it unset, so the next call repeats the steps, and the containsKey checks keep what was
  // already moved.
  co_await store->remove(keys::kLyricsDarkMode);
  co_await store->remove(keys::kTranscriptFont);
  co_await store->remove(keys::kTranscriptFontSize);
  co_await store->setBool(keys::kLyricsAppearanceMigrated, true);
}

}  // namespace vn::prefs
