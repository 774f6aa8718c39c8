// The enumerations behind the reading and appearance preferences, with the
// ids they are stored under and the labels the reader shows.
#pragma once

#include <QString>

#include <array>
#include <optional>

namespace vn::prefs {

enum class AccessibilityProfile { readingComprehension, dyslexia, vision };
enum class TranscriptFont {
  system, inter, newsreader, kameron, openDyslexic, lexend, andika, comicNeue, tienne,
  atkinsonHyperlegible
};
enum class TranscriptFontSize { small, normal, large };
enum class LyricsTheme { ambient, light, sepia, solar, dark, amber };
enum class LyricsReadingMode { page, vertical };
enum class LyricsLookPreset { midnightEditorial, warmPaper, amberFocus };
enum class DyslexiaOverlay { none, yellow, blue, green, purple, rose };
enum class VisionContrastTheme { system, blackOnWhite, whiteOnBlack, amberOnBlack };

template <class E>
struct EnumEntry {
  E value;
  const char* id;
  const char* label;
};

// The table of each enumeration, in declaration order, and its fallback.
template <class E>
struct EnumTable;

template <>
struct EnumTable<AccessibilityProfile> {
  static const std::array<EnumEntry<AccessibilityProfile>, 3> entries;
  static constexpr AccessibilityProfile fallback = AccessibilityProfile::readingComprehension;
};
template <>
struct EnumTable<TranscriptFont> {
  static const std::array<EnumEntry<TranscriptFont>, 10> entries;
  static constexpr TranscriptFont fallback = TranscriptFont::system;
};
template <>
struct EnumTable<TranscriptFontSize> {
  static const std::array<EnumEntry<TranscriptFontSize>, 3> entries;
  static constexpr TranscriptFontSize fallback = TranscriptFontSize::normal;
};
template <>
struct EnumTable<LyricsTheme> {
  static const std::array<EnumEntry<LyricsTheme>, 6> entries;
  static constexpr LyricsTheme fallback = LyricsTheme::ambient;
};
template <>
struct EnumTable<LyricsReadingMode> {
  static const std::array<EnumEntry<LyricsReadingMode>, 2> entries;
  static constexpr LyricsReadingMode fallback = LyricsReadingMode::page;
};
template <>
struct EnumTable<LyricsLookPreset> {
  static const std::array<EnumEntry<LyricsLookPreset>, 3> entries;
  static constexpr LyricsLookPreset fallback = LyricsLookPreset::midnightEditorial;
};
template <>
struct EnumTable<DyslexiaOverlay> {
  static const std::array<EnumEntry<DyslexiaOverlay>, 6> entries;
  static constexpr DyslexiaOverlay fallback = DyslexiaOverlay::none;
};
template <>
struct EnumTable<VisionContrastTheme> {
  static const std::array<EnumEntry<VisionContrastTheme>, 4> entries;
  static constexpr VisionContrastTheme fallback = VisionContrastTheme::system;
};

template <class E>
QString idOf(E value) {
  for (const auto& e : EnumTable<E>::entries) {
    if (e.value == value) return QString::fromLatin1(e.id);
  }
  return {};
}

template <class E>
QString labelOf(E value) {
  for (const auto& e : EnumTable<E>::entries) {
    if (e.value == value) return QString::fromUtf8(e.label);
  }
  return {};
}

// The value stored under `id` (compared exactly), or none.
template <class E>
std::optional<E> tryFromId(const std::optional<QString>& id) {
  if (!id) return std::nullopt;
  for (const auto& e : EnumTable<E>::entries) {
    if (*id == QLatin1String(e.id)) return e.value;
  }
  return std::nullopt;
}

// The value stored under `id`, or the enumeration's default for an absent or
// unrecognised id.
template <class E>
E fromId(const std::optional<QString>& id) {
  return tryFromId<E>(id).value_or(EnumTable<E>::fallback);
}

// Logical pixel size of a transcript font size (the reader scales by
// size / the normal size).
int pixelSizeOf(TranscriptFontSize size);

// The theme a look preset fixes, and the font it gives each profile.
LyricsTheme themeOf(LyricsLookPreset preset);
TranscriptFont fontOf(LyricsLookPreset preset, AccessibilityProfile profile);

// The read-along appearance of one profile.
struct LyricsAppearance {
  LyricsTheme theme = LyricsTheme::ambient;
  TranscriptFont font = TranscriptFont::inter;
  TranscriptFontSize size = TranscriptFontSize::normal;
  LyricsReadingMode readingMode = LyricsReadingMode::page;
  std::optional<LyricsLookPreset> preset;

  bool operator==(const LyricsAppearance&) const = default;

  struct Changes {
    std::optional<LyricsTheme> theme = std::nullopt;
    std::optional<TranscriptFont> font = std::nullopt;
    std::optional<TranscriptFontSize> size = std::nullopt;
    std::optional<LyricsReadingMode> readingMode = std::nullopt;
    bool clearPreset = false;
  };
  LyricsAppearance copyWith(const Changes& changes) const;

  // Theme, font, size and mode used when nothing is stored, and by reset.
  static LyricsAppearance defaultFor(AccessibilityProfile profile);
};

}  // namespace vn::prefs
