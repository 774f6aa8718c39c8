// The app's own preference keys: the builders of per-profile and per-book
// keys, and the global keys of the theme, profile, start-up and shell.
#pragma once

#include "shared/core/prefs/reading_preferences.h"

#include <QString>

namespace vn::prefs {

// Builds the exact strings that values are stored under; it never touches the store itself. These
// strings are the format on disk: after a change to a prefix or a profile id, values already saved
// are not found under the new key. Every prefix ends in an underscore, which keeps
// "playback_speed_dyslexia" apart from the global "playback_speed".
class PrefsKeys {
 public:
  // Per profile: prefix + the profile's id.
  static QString playbackSpeedFor(AccessibilityProfile p) { return withProfile("playback_speed_", p); }
  static QString readerLineSpacingFor(AccessibilityProfile p) { return withProfile("reader_line_spacing_", p); }
  static QString transcriptFontFor(AccessibilityProfile p) { return withProfile("transcript_font_", p); }
  // This prefix begins with the whole prefix of transcriptFontFor. The keys still cannot meet,
  // because no profile id starts with "size_": vision gives "transcript_font_size_vision" here and
  // "transcript_font_vision" there.
  static QString transcriptFontSizeFor(AccessibilityProfile p) { return withProfile("transcript_font_size_", p); }
  static QString lyricsThemeFor(AccessibilityProfile p) { return withProfile("lyrics_theme_", p); }
  static QString lyricsPresetFor(AccessibilityProfile p) { return withProfile("lyrics_preset_", p); }
  static QString lyricsReadingModeFor(AccessibilityProfile p) { return withProfile("lyrics_reading_mode_", p); }
  static QString sentenceHighlightFor(AccessibilityProfile p) { return withProfile("sentence_highlight_", p); }
  static QString emphasizeCurrentTextFor(AccessibilityProfile p) { return withProfile("emphasize_current_text_", p); }
  static QString highlightCurrentTextFor(AccessibilityProfile p) { return withProfile("highlight_current_text_", p); }

  // The reader's layout of a profile: the prefix + the profile's enumeration
  // name ("readingComprehension"), not its stored id.
  static QString readerLayoutFor(AccessibilityProfile p) {
    // The names are written out because idOf would give "reading_comprehension" for the first
    // profile, and so another key. For the other two profiles the id and the enumeration name are
    // spelled alike.
    switch (p) {
      case AccessibilityProfile::readingComprehension: return QStringLiteral("desktop_reader_layout_readingComprehension");
      case AccessibilityProfile::dyslexia: return QStringLiteral("desktop_reader_layout_dyslexia");
      case AccessibilityProfile::vision: return QStringLiteral("desktop_reader_layout_vision");
    }
    // Reached for a value outside the enumeration, which then shares the key of
    // readingComprehension. With no default label above, a compiler can warn when a new profile is
    // left out.
    return QStringLiteral("desktop_reader_layout_readingComprehension");
  }

  // Per book: prefix + the book's id.
  static QString pausedAtFor(const QString& bookId) { return QStringLiteral("paused_at_") + bookId; }
  static QString ebookNarrationOffsetFor(const QString& bookId) {
    return QStringLiteral("ebook_narration_offset_") + bookId;
  }
  static QString transcriptNarrationOffsetFor(const QString& bookId) {
    return QStringLiteral("transcript_narration_offset_") + bookId;
  }
  static QString transcriptNarrationOffsetOriginFor(const QString& bookId) {
    return QStringLiteral("transcript_narration_offset_origin_") + bookId;
  }

 private:
  // Joins "lyrics_theme_" and the id "vision" into "lyrics_theme_vision". The prefix is read as
  // Latin-1, so keep it plain ASCII. A profile missing from its table has an empty id, and its key
  // would be the bare prefix.
  static QString withProfile(const char* prefix, AccessibilityProfile profile) {
    return QLatin1String(prefix) + idOf(profile);
  }
};

// Global keys, one value for the whole app.
namespace keys {
inline constexpr char kDarkMode[] = "dark_mode";
// A legacy key: migrateLyricsAppearance turns true into the solar theme, then removes it.
inline constexpr char kLyricsDarkMode[] = "lyrics_dark_mode";
// Holds a profile id. Both migrations read it to choose the profile that receives the legacy
// values.
inline constexpr char kAccessibilityProfile[] = "accessibility_profile";
inline constexpr char kEngineModel[] = "engine_model";
inline constexpr char kDyslexiaOverlayColor[] = "dyslexia_overlay_color";
inline constexpr char kVisionTextScale[] = "vision_text_scale";
inline constexpr char kVisionLineSpacing[] = "vision_line_spacing";
// The lyrics migration reads this one but leaves it in the store.
inline constexpr char kVisionContrastTheme[] = "vision_contrast_theme";
inline constexpr char kTranscriptFont[] = "transcript_font";
inline constexpr char kTranscriptFontSize[] = "transcript_font_size";
inline constexpr char kPlaybackSpeed[] = "playback_speed";
// Stays true after the migration, so later runs return at once.
inline constexpr char kLyricsAppearanceMigrated[] = "lyrics_appearance_v2_migrated";
inline constexpr char kUserName[] = "user_name";
inline constexpr char kProfileCompanion[] = "profile_companion";
inline constexpr char kProfilePhotoPath[] = "profile_photo_path";
inline constexpr char kStaleAvatarPath[] = "stale_avatar_path";
inline constexpr char kCompanionPickPending[] = "companion_pick_pending";
inline constexpr char kOnboardingDone[] = "onboarding_done";
inline constexpr char kAppLocale[] = "app_locale";
inline constexpr char kDesktopWindowState[] = "desktop_window_state";
inline constexpr char kDesktopTrayHintShown[] = "desktop_tray_hint_shown";
inline constexpr char kDesktopResumeSetPrepared[] = "desktop_resume_set_prepared_v1";
inline constexpr char kDesktopReaderTheme[] = "desktop_reader_theme";
}  // namespace keys

}  // namespace vn::prefs
