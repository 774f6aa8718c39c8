// Key builders, locales, the store provider's default and the two start-up
// migrations.
#include "shared/core/prefs/app_locale.h"
#include "shared/core/prefs/prefs_keys.h"
#include "shared/core/prefs/prefs_migrations.h"
#include "shared/core/prefs/shared_prefs_provider.h"

#include "tests/support/await_task.h"
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vn::prefs {
namespace {

using P = AccessibilityProfile;

// Preferences are stored and looked up by these exact strings, so a changed prefix, separator or
// profile suffix would leave saved settings unread. Each builder is called with a sample argument
// and its whole key is compared.
TEST(PrefsKeys, BuildPrefixPlusProfileOrBook) {
  struct Case {
    QString got;
    const char* want;
  };
  // The profile suffix has two spellings. readerLayoutFor gives readingComprehension in camel
  // case, while transcriptFontFor gives reading_comprehension for the same profile, so the two
  // builders cannot share one suffix without changing a key.
  for (const Case& c : {
           Case{PrefsKeys::playbackSpeedFor(P::dyslexia), "playback_speed_dyslexia"},
           Case{PrefsKeys::readerLineSpacingFor(P::vision), "reader_line_spacing_vision"},
           Case{PrefsKeys::transcriptFontFor(P::readingComprehension), "transcript_font_reading_comprehension"},
           Case{PrefsKeys::transcriptFontSizeFor(P::vision), "transcript_font_size_vision"},
           Case{PrefsKeys::lyricsThemeFor(P::dyslexia), "lyrics_theme_dyslexia"},
           Case{PrefsKeys::lyricsPresetFor(P::vision), "lyrics_preset_vision"},
           Case{PrefsKeys::lyricsReadingModeFor(P::dyslexia), "lyrics_reading_mode_dyslexia"},
           Case{PrefsKeys::sentenceHighlightFor(P::vision), "sentence_highlight_vision"},
           Case{PrefsKeys::emphasizeCurrentTextFor(P::dyslexia), "emphasize_current_text_dyslexia"},
           Case{PrefsKeys::highlightCurrentTextFor(P::vision), "highlight_current_text_vision"},
           Case{PrefsKeys::readerLayoutFor(P::readingComprehension), "desktop_reader_layout_readingComprehension"},
           Case{PrefsKeys::readerLayoutFor(P::dyslexia), "desktop_reader_layout_dyslexia"},
           Case{PrefsKeys::readerLayoutFor(P::vision), "desktop_reader_layout_vision"},
           Case{PrefsKeys::pausedAtFor("b1"), "paused_at_b1"},
           Case{PrefsKeys::ebookNarrationOffsetFor("b1"), "ebook_narration_offset_b1"},
           Case{PrefsKeys::transcriptNarrationOffsetFor("b1"), "transcript_narration_offset_b1"},
           Case{PrefsKeys::transcriptNarrationOffsetOriginFor("b1"), "transcript_narration_offset_origin_b1"},
       }) {
    EXPECT_EQ(c.got, c.want);
  }
}

// The comparison goes position by position, so adding, dropping or moving a locale needs the same
// edit here. Only Spanish and Portuguese carry a region in their tags.
TEST(AppLocale, ListsTwentyLocalesInOrder) {
  QStringList tags;
  for (const AppLocale& l : AppLocale::supported()) tags << l.tag();
  EXPECT_EQ(tags, (QStringList{"en", "de", "fr", "es_ES", "pt_BR", "pt_PT", "it", "ja", "ko", "nl", "pl",
                               "tr", "ru", "uk", "ar", "id", "th", "vi", "sv", "da"}));
}

// A want of nullopt means the tag is refused. Separators are normalised ("pt-BR" becomes "pt_BR"),
// "in" becomes "id", and a third part is dropped ("pt_BR_x" becomes "pt_BR"). Case matters, so
// "DE" is refused, and "es" or "en_US" finds no near match, which is left to resolve().
TEST(AppLocale, ParsesOnlySupportedTags) {
  struct Case {
    std::optional<QString> in;
    std::optional<QString> want;
  };
  for (const Case& c : {
           Case{std::nullopt, std::nullopt}, Case{QString(""), std::nullopt}, Case{QString("de"), QString("de")},
           Case{QString("pt-BR"), QString("pt_BR")}, Case{QString("es_ES"), QString("es_ES")},
           Case{QString("en_US"), std::nullopt}, Case{QString("es"), std::nullopt},
           Case{QString("zh"), std::nullopt}, Case{QString("DE"), std::nullopt},
           Case{QString("in"), QString("id")}, Case{QString("pt_BR_x"), QString("pt_BR")},
       }) {
    const auto parsed = AppLocale::parse(c.in);
    EXPECT_EQ(parsed ? std::optional(parsed->tag()) : std::nullopt, c.want) << c.in.value_or("<none>").toStdString();
  }
}

// Unlike parse(), resolve() has an answer for every row. An exact match is kept (pt_PT); otherwise
// the language decides, so es_MX gives es_ES and a bare "pt" gives pt_BR, the earlier of the two
// Portuguese entries in the supported list. An unsupported language such as "zh" ends at "en".
TEST(AppLocale, ResolvesToTheNearestSupportedLocale) {
  struct Case {
    AppLocale in;
    const char* want;
  };
  for (const Case& c : {Case{{"es", "MX"}, "es_ES"}, Case{{"pt", ""}, "pt_BR"}, Case{{"en", "GB"}, "en"},
                        Case{{"fr", "CA"}, "fr"}, Case{{"in", ""}, "id"}, Case{{"zh", ""}, "en"},
                        Case{{"pt", "PT"}, "pt_PT"}}) {
    EXPECT_EQ(AppLocale::resolve(c.in).tag(), c.want) << c.in.tag().toStdString();
  }
}

TEST(SharedPrefsProvider, DefaultRefusesToServe) {
  services::Registry registry;
  try {
    registry.read(sharedPrefsProvider);
    // Reached only when read() returns normally. An exception of another type is not caught below
    // and fails the test too.
    FAIL() << "expected the default to throw";
  } catch (const UnimplementedError& e) {
    EXPECT_STREQ(e.what(), "sharedPrefsProvider must be overridden in main()");
  }
}

// The old unsuffixed speed moves to the key of the profile stored in accessibility_profile. In the
// first row 4.5 arrives as 3.0, so the value is limited on the way. In the second the profile's
// own 0.75 wins over the old 1.5. In the third the old value is text, so nothing is written, yet
// the old key still goes.
TEST(Migrations, SpeedMovesIntoTheProfileInForce) {
  struct Case {
    PrefMap before;
    std::optional<double> dyslexiaSpeed;
  };
  for (const Case& c : {
           Case{{{"playback_speed", 4.5}, {"accessibility_profile", QString("dyslexia")}}, 3.0},
           Case{{{"playback_speed", 1.5},
                 {"accessibility_profile", QString("dyslexia")},
                 {"playback_speed_dyslexia", 0.75}},
                0.75},
           Case{{{"playback_speed", QString("fast")}, {"accessibility_profile", QString("dyslexia")}}, std::nullopt},
       }) {
    auto store = PreferenceStore::inMemory(c.before);
    test::await(migratePlaybackSpeed(store));
    EXPECT_FALSE(store->containsKey("playback_speed"));
    EXPECT_EQ(store->getDouble("playback_speed_dyslexia"), c.dyslexiaSpeed);
    // A value under this key would mean that the stored dyslexia profile had been ignored.
    EXPECT_FALSE(store->containsKey("playback_speed_reading_comprehension"));
  }
  // Without the old key the migration must write nothing at all. Comparing the full key list also
  // catches a stray marker or default value.
  auto untouched = PreferenceStore::inMemory({{"playback_speed_vision", 2.0}});
  test::await(migratePlaybackSpeed(untouched));
  EXPECT_EQ(untouched->keys(), QStringList{"playback_speed_vision"});
}

// With no profile stored, the look goes to the reading comprehension key, where dark mode becomes
// "solar". Under the vision profile "wb" gives "dark", "bw" gives "light" and "system" gives no
// theme. A theme already saved for the profile, "sepia" in the last row, is not overwritten.
TEST(Migrations, ReadAlongMovesLegacyLooksOnce) {
  struct Case {
    PrefMap before;
    const char* themeKey;
    std::optional<QString> theme;
  };
  for (const Case& c : {
           Case{{{"lyrics_dark_mode", true}}, "lyrics_theme_reading_comprehension", QString("solar")},
           Case{{{"accessibility_profile", QString("vision")}, {"vision_contrast_theme", QString("wb")}},
                "lyrics_theme_vision", QString("dark")},
           Case{{{"accessibility_profile", QString("vision")}, {"vision_contrast_theme", QString("bw")}},
                "lyrics_theme_vision", QString("light")},
           Case{{{"accessibility_profile", QString("vision")}, {"vision_contrast_theme", QString("system")}},
                "lyrics_theme_vision", std::nullopt},
           Case{{{"vision_contrast_theme", QString("amber")}}, "lyrics_theme_reading_comprehension", std::nullopt},
           Case{{{"lyrics_dark_mode", true}, {"lyrics_theme_reading_comprehension", QString("sepia")}},
                "lyrics_theme_reading_comprehension", QString("sepia")},
       }) {
    auto store = PreferenceStore::inMemory(c.before);
    test::await(migrateLyricsAppearance(store));
    EXPECT_EQ(store->getString(c.themeKey), c.theme) << c.themeKey;
    EXPECT_FALSE(store->containsKey("lyrics_dark_mode"));
    // The marker is expected in every row, including those that move no theme.
    EXPECT_EQ(store->getBool("lyrics_appearance_v2_migrated"), true);
  }

  auto store = PreferenceStore::inMemory({{"accessibility_profile", QString("dyslexia")},
                                          {"transcript_font", QString("lexend")},
                                          {"transcript_font_size", QString("large")}});
  test::await(migrateLyricsAppearance(store));
  EXPECT_EQ(store->getString("transcript_font_dyslexia"), "lexend");
  EXPECT_EQ(store->getString("transcript_font_size_dyslexia"), "large");
  EXPECT_FALSE(store->containsKey("transcript_font"));
  EXPECT_FALSE(store->containsKey("transcript_font_reading_comprehension")) << "only the profile in force";
  // A second start changes nothing, even when legacy keys reappear.
  test::await(store->setBool("lyrics_dark_mode", true));
  // In the first row above this same flag turned into a theme. Here the store has been migrated
  // before, so the flag has to survive and no theme key may appear.
  test::await(migrateLyricsAppearance(store));
  EXPECT_EQ(store->getBool("lyrics_dark_mode"), true);
  EXPECT_FALSE(store->containsKey("lyrics_theme_dyslexia"));
}

// The first write has to succeed so that there is an old speed to move; only then is the store's
// path made unwritable.
TEST(Migrations, WriteFailureReachesTheCaller) {
  QTemporaryDir dir;
  const QString path = dir.filePath("preferences.json");
  auto store = PreferenceStore::openFile(path);
  test::await(store->setDouble("playback_speed", 2.0));
  // The file has to go first, because mkpath cannot create a folder where a file holds the name.
  QFile::remove(path);
  // The store's path is now a folder with a child in it, which a file cannot replace by renaming.
  // This does not depend on access rights, so it also holds for a privileged user.
  ASSERT_TRUE(QDir().mkpath(path + "/blocker"));
  EXPECT_THROW(test::await(migratePlaybackSpeed(store)), std::runtime_error);
}

}  // namespace
}  // namespace vn::prefs
