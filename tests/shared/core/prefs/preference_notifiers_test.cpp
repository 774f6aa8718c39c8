// The preference notifiers through the registry: reading, normalising,
// writing in order, failures, derived providers and the photo migration.
#include "shared/core/prefs/preference_notifiers.h"
#include "shared/core/prefs/shared_prefs_provider.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/fixed_paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vn::prefs {
namespace {

using P = AccessibilityProfile;
using services::Registry;

// Each test seeds a store, puts a Registry over it and works through the providers, then checks
// both the published state and the raw keys in the store. Keeping the store outside the registry
// lets a test inspect it directly or put a second registry over it.
class NotifiersTest : public ::testing::Test {
 protected:
  // Opening a file for writing does not create its folders, so touch() needs this one to exist.
  void SetUp() override { QDir().mkpath(dir_.filePath("data/profile")); }

  std::unique_ptr<Registry> registryOver(std::shared_ptr<PreferenceStore> store) {
    // Both overrides are needed: the first puts the test's store behind the preference providers,
    // and the second points the data folder into the temporary one, where the photo files of these
    // tests live.
    return std::make_unique<Registry>(
        std::vector{sharedPrefsProvider.overrideWithValue(store), test::pathsOverride(test::pathsIn(dir_.filePath("data")))});
  }
  // A file store whose next writes fail: its file's place is taken by a folder.
  std::shared_ptr<PreferenceStore> failingStore(PrefMap seed) {
    const QString path = dir_.filePath("failing.json");
    auto store = PreferenceStore::openFile(path);
    // The seed has to be written while the path is still free; once the folder stands there, this
    // write would fail as well.
    test::await(store->replaceAll(std::move(seed)));
    QFile::remove(path);
    QDir().mkpath(path + "/blocker");
    return store;
  }
  QString managed(const QString& name) const { return dir_.filePath("data/profile/" + name); }
  // Creates an empty file. It returns void because the ASSERT macros leave the function with a
  // plain return.
  static void touch(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }

  // The folder and all that the test put in it are removed when the fixture is destroyed.
  QTemporaryDir dir_;
};

// Ids are matched exactly, capitals included: "vision" is found, while "Vision" falls back to the
// default just as nonsense or a missing key does.
TEST_F(NotifiersTest, StoredIdsMapToValuesOrDefaults) {
  struct Case {
    std::optional<QString> stored;
    P want;
  };
  for (const Case& c : {Case{QString("vision"), P::vision}, Case{QString("Vision"), P::readingComprehension},
                        Case{QString("gibberish"), P::readingComprehension}, Case{std::nullopt, P::readingComprehension},
                        Case{QString("dyslexia"), P::dyslexia}}) {
    PrefMap seed;
    // An empty optional leaves the key out altogether, which is a different case from storing an
    // unknown text.
    if (c.stored) seed["accessibility_profile"] = *c.stored;
    auto registry = registryOver(PreferenceStore::inMemory(seed));
    EXPECT_EQ(registry->read(accessibilityProfileProvider), c.want);
  }
  auto registry = registryOver(PreferenceStore::inMemory(
      {{"engine_model", QString("turbo")}, {"dyslexia_overlay_color", QString("Rose")}}));
  EXPECT_EQ(registry->read(engineModelProvider), whisper::EngineModel::turbo);
  EXPECT_EQ(registry->read(dyslexiaOverlayProvider), DyslexiaOverlay::none);
  // Nothing is stored for these last three, so they show defaults. The two that take a profile are
  // separate for each profile.
  EXPECT_EQ(registry->read(darkModeProvider), false);
  EXPECT_EQ(registry->read(emphasizeCurrentTextProvider(P::vision)), true);
  EXPECT_EQ(registry->read(sentenceHighlightProvider(P::vision)), false);
}

TEST_F(NotifiersTest, NumbersAreNormalisedOnReadAndOnWrite) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Each seed lies outside its range and is brought to the nearest end when read: speed 5 becomes
  // 3.0, scale 9.0 becomes 2.5 and spacing 0.2 becomes 1.0. The speed is also stored as an
  // integer, which must still read as a double.
  auto store = PreferenceStore::inMemory({{"playback_speed_reading_comprehension", qint64(5)},
                                          {"vision_text_scale", 9.0},
                                          {"reader_line_spacing_vision", 0.2}});
  auto registry = registryOver(store);
  EXPECT_EQ(registry->read(playbackSpeedProvider(P::readingComprehension)), 3.0);
  EXPECT_EQ(registry->read(visionTextScaleProvider), 2.5);
  EXPECT_EQ(registry->read(profileReaderLineSpacingProvider(P::vision)), 1.0);
  // With nothing stored the default depends on the profile, and the separate vision spacing has
  // one of its own.
  EXPECT_EQ(registry->read(profileReaderLineSpacingProvider(P::dyslexia)), 1.6);
  EXPECT_EQ(registry->read(profileReaderLineSpacingProvider(P::readingComprehension)), 1.5);
  EXPECT_EQ(registry->read(visionLineSpacingProvider), 1.25);

  // The notifiers have different types, so each case wraps its setter and its state in functions
  // that one loop can call.
  struct Case {
    std::function<QCoro::Task<void>()> set;
    std::function<double()> state;
    const char* key;
    double want;
  };
  auto speed = registry->notifier(playbackSpeedProvider(P::dyslexia));
  auto spacing = registry->notifier(profileReaderLineSpacingProvider(P::dyslexia));
  auto vision = registry->notifier(visionLineSpacingProvider);
  auto scale = registry->notifier(visionTextScaleProvider);
  // Finite values are clamped, so speed 0.25 becomes 0.5 and spacing 2.4 becomes 2.0. Values that
  // are not finite take a fixed fallback instead: infinity gives a spacing of 1.5, not the upper
  // end of 2.0, and not the 1.6 this profile has when nothing is stored.
  for (const Case& c : {
           Case{[&] { return speed->set(0.25); }, [&] { return speed->state(); }, "playback_speed_dyslexia", 0.5},
           Case{[&] { return speed->set(nan); }, [&] { return speed->state(); }, "playback_speed_dyslexia", 1.0},
           Case{[&] { return spacing->set(nan); }, [&] { return spacing->state(); }, "reader_line_spacing_dyslexia", 1.5},
           Case{[&] { return spacing->set(inf); }, [&] { return spacing->state(); }, "reader_line_spacing_dyslexia", 1.5},
           Case{[&] { return spacing->set(2.4); }, [&] { return spacing->state(); }, "reader_line_spacing_dyslexia", 2.0},
           Case{[&] { return vision->set(nan); }, [&] { return vision->state(); }, "vision_line_spacing", 1.25},
           Case{[&] { return scale->set(0.5); }, [&] { return scale->state(); }, "vision_text_scale", 1.0},
           Case{[&] { return scale->set(-inf); }, [&] { return scale->state(); }, "vision_text_scale", 1.0},
       }) {
    test::await(c.set());
    EXPECT_EQ(c.state(), c.want) << c.key;
    // The store must hold the normalised number too, not the one passed in.
    EXPECT_EQ(store->getDouble(c.key), c.want) << c.key;
  }
}

TEST_F(NotifiersTest, AppearanceReadsPresetsOverStoredLooks) {
  // The dyslexia keys contradict each other on purpose: the preset asks for a look other than the
  // stored dark theme and Lexend font.
  auto store = PreferenceStore::inMemory({{"lyrics_preset_dyslexia", QString("warm_paper")},
                                          {"lyrics_theme_dyslexia", QString("dark")},
                                          {"transcript_font_dyslexia", QString("lexend")},
                                          {"transcript_font_size_dyslexia", QString("large")},
                                          {"lyrics_theme_vision", QString("amber")},
                                          {"transcript_font_vision", QString("tienne")},
                                          {"lyrics_reading_mode_vision", QString("vertical")},
                                          {"lyrics_preset_reading_comprehension", QString("unknown")}});
  auto registry = registryOver(store);
  // The preset wins for theme and font, giving sepia and OpenDyslexic, but the stored large size
  // is kept.
  EXPECT_EQ(registry->read(lyricsAppearanceProvider(P::dyslexia)),
            (LyricsAppearance{LyricsTheme::sepia, TranscriptFont::openDyslexic, TranscriptFontSize::large,
                              LyricsReadingMode::page, LyricsLookPreset::warmPaper}));
  // Without a preset each stored part counts by itself, and the size, which is not stored, takes
  // its default.
  EXPECT_EQ(registry->read(lyricsAppearanceProvider(P::vision)),
            (LyricsAppearance{LyricsTheme::amber, TranscriptFont::tienne, TranscriptFontSize::normal,
                              LyricsReadingMode::vertical, std::nullopt}));
  // An unknown preset id is ignored, and as no other part is stored the whole default look
  // remains.
  EXPECT_EQ(registry->read(lyricsAppearanceProvider(P::readingComprehension)),
            LyricsAppearance::defaultFor(P::readingComprehension));
}

TEST_F(NotifiersTest, AppearanceChangesPublishAtOnceAndWriteInCallOrder) {
  // A file store makes each write wait for the disk, so order matters.
  auto store = PreferenceStore::openFile(dir_.filePath("prefs.json"));
  // Starting from a preset lets the next change show what happens to the parts of the look that
  // came from it.
  test::await(store->setString("lyrics_preset_reading_comprehension", "amber_focus"));
  auto registry = registryOver(store);
  auto appearance = registry->notifier(lyricsAppearanceProvider(P::readingComprehension));
  ASSERT_EQ(appearance->state().preset, LyricsLookPreset::amberFocus);

  // The task is held and not awaited yet, so the check below sees the state while the write may
  // still be under way.
  auto font = appearance->setFont(TranscriptFont::lexend);
  // Changing one part ends the preset but keeps the rest of its look: the theme stays amber
  // although only the font was set.
  EXPECT_EQ(appearance->state(), (LyricsAppearance{LyricsTheme::amber, TranscriptFont::lexend,
                                                   TranscriptFontSize::normal, LyricsReadingMode::page, std::nullopt}));
  test::await(std::move(font));
  EXPECT_EQ(store->getString("transcript_font_reading_comprehension"), "lexend");
  // The theme was never stored by itself before. It has to be written now, because the preset key
  // it came from is removed and the next start would otherwise lose it.
  EXPECT_EQ(store->getString("lyrics_theme_reading_comprehension"), "amber");
  EXPECT_FALSE(store->containsKey("lyrics_preset_reading_comprehension"));

  // Three changes are started before any is awaited. If their writes did not run in call order,
  // the size or font could land after the reset had removed its keys and bring back part of the
  // old look.
  auto size = appearance->setSize(TranscriptFontSize::small);
  auto again = appearance->setFont(TranscriptFont::andika);
  auto reset = appearance->reset();
  EXPECT_EQ(appearance->state(), LyricsAppearance::defaultFor(P::readingComprehension));
  test::await(std::move(size));
  test::await(std::move(again));
  test::await(std::move(reset));
  for (const char* k : {"lyrics_preset_reading_comprehension", "lyrics_theme_reading_comprehension",
                        "transcript_font_reading_comprehension", "transcript_font_size_reading_comprehension",
                        "lyrics_reading_mode_reading_comprehension"}) {
    EXPECT_FALSE(store->containsKey(k)) << k << " written after the reset";
  }
  // The second store reads the file itself, so the first must have finished writing.
  store->waitForWrites();
  EXPECT_TRUE(PreferenceStore::openFile(dir_.filePath("prefs.json"))->keys().isEmpty());

  auto vision = registry->notifier(lyricsAppearanceProvider(P::vision));
  test::await(vision->setFont(TranscriptFont::inter));
  test::await(vision->reset());
  // A reset goes back to the default of the notifier's own profile, here solar with Atkinson
  // Hyperlegible.
  EXPECT_EQ(vision->state(), (LyricsAppearance{LyricsTheme::solar, TranscriptFont::atkinsonHyperlegible,
                                               TranscriptFontSize::normal, LyricsReadingMode::page, std::nullopt}));
}

// There are two kinds of setter. Dark mode, the accessibility profile and the user profile write
// first and publish only on success; text scale, the highlight toggle and the appearance publish
// first and keep the new state even when the write fails. Either way the error reaches whoever
// awaits the task.
TEST_F(NotifiersTest, FailedWritesKeepOrChangeTheStateByWriteOrder) {
  // The seed is empty, so every state starts from its default.
  auto registry = registryOver(failingStore({}));
  auto dark = registry->notifier(darkModeProvider);
  EXPECT_ANY_THROW(test::await(dark->set(true)));
  EXPECT_FALSE(dark->state()) << "write first: a failed write publishes nothing";
  auto profile = registry->notifier(accessibilityProfileProvider);
  EXPECT_ANY_THROW(test::await(profile->set(P::vision)));
  EXPECT_EQ(profile->state(), P::readingComprehension);
  auto user = registry->notifier(userProfileProvider);
  EXPECT_ANY_THROW(test::await(user->setProfile("Ann")));
  EXPECT_EQ(user->state().name, "");

  auto scale = registry->notifier(visionTextScaleProvider);
  EXPECT_ANY_THROW(test::await(scale->set(2.0)));
  EXPECT_EQ(scale->state(), 2.0) << "publish first: the state stays";
  auto toggle = registry->notifier(highlightCurrentTextProvider(P::dyslexia));
  EXPECT_ANY_THROW(test::await(toggle->set(false)));
  EXPECT_FALSE(toggle->state());
  auto appearance = registry->notifier(lyricsAppearanceProvider(P::dyslexia));
  EXPECT_ANY_THROW(test::await(appearance->setSize(TranscriptFontSize::large)));
  EXPECT_EQ(appearance->state().size, TranscriptFontSize::large);
  // The chain goes on after a failure.
  EXPECT_ANY_THROW(test::await(appearance->setSize(TranscriptFontSize::small)));
  // The second change fails with an error of its own but is still published, so one failed write
  // does not block those queued behind it.
  EXPECT_EQ(appearance->state().size, TranscriptFontSize::small);
}

TEST_F(NotifiersTest, EffectiveProvidersFollowTheProfileInForce) {
  auto store = PreferenceStore::inMemory({{"playback_speed_vision", 2.0},
                                          {"vision_line_spacing", 1.8},
                                          {"reader_line_spacing_vision", 1.1}});
  auto registry = registryOver(store);
  QObject context;
  std::vector<double> speeds;
  // The callback is not run for the value in force at the time of the call. That is why the list
  // holds exactly one entry after the profile switch below.
  registry->watch(effectivePlaybackSpeedProvider, &context, [&](const double& s) { speeds.push_back(s); });
  // No profile is stored, so these are the defaults for reading comprehension.
  EXPECT_EQ(registry->read(effectiveTranscriptFontProvider), TranscriptFont::inter);
  EXPECT_EQ(registry->read(effectiveReaderLineSpacingProvider), 1.5);

  test::await(registry->notifier(accessibilityProfileProvider)->set(P::vision));
  EXPECT_EQ(speeds, std::vector<double>{2.0});
  // Two spacings are stored for vision, 1.1 under the reader key and 1.8 under the vision key.
  // Getting 1.8 shows which of them the effective provider takes for this profile.
  EXPECT_EQ(registry->read(effectiveReaderLineSpacingProvider), 1.8) << "vision uses its own spacing";
  EXPECT_EQ(registry->read(effectiveTranscriptFontProvider), TranscriptFont::atkinsonHyperlegible);
  EXPECT_EQ(registry->read(effectiveLyricsAppearanceProvider).theme, LyricsTheme::solar);

  // The profile stays the same here; a change to the speed of the profile in force must reach the
  // watcher as well.
  test::await(registry->notifier(playbackSpeedProvider(P::vision))->set(2.5));
  EXPECT_EQ(speeds.back(), 2.5);
  test::await(registry->notifier(accessibilityProfileProvider)->set(P::dyslexia));
  EXPECT_EQ(registry->read(effectiveTranscriptFontProvider), TranscriptFont::openDyslexic);
  EXPECT_EQ(store->getString("accessibility_profile"), "dyslexia");
}

TEST_F(NotifiersTest, EbookOffsetIsReadAgainAfterItsWriterInvalidates) {
  auto store = PreferenceStore::inMemory({{"ebook_narration_offset_b1", qint64(-1200)}});
  auto registry = registryOver(store);
  EXPECT_EQ(registry->read(ebookNarrationOffsetProvider("b1")), -1200);
  // Offsets are kept per book, and a book without one reads as 0.
  EXPECT_EQ(registry->read(ebookNarrationOffsetProvider("b2")), 0);
  // This write goes straight to the store and not through the provider, so the writer has to
  // invalidate the provider for the new value to be read.
  test::await(store->setInt("ebook_narration_offset_b1", 300));
  registry->invalidate(ebookNarrationOffsetProvider("b1"));
  EXPECT_EQ(registry->read(ebookNarrationOffsetProvider("b1")), 300);
}

// Each registry over the shared store stands for one start of the app. The first start only moves
// the photo's path to another key and asks for a companion; the second deletes the file and
// forgets the path.
TEST_F(NotifiersTest, LegacyPhotoGoesAwayOnTheSecondStart) {
  touch(managed("avatar.png"));
  auto store = PreferenceStore::inMemory({{"profile_photo_path", managed("avatar.png")}});
  {
    auto registry = registryOver(store);
    // The migration runs as a task, so the store and the folder may be checked only once it is
    // done.
    test::await(registry->notifier(userProfileProvider)->migrationDone());
  }
  EXPECT_EQ(store->getString("stale_avatar_path"), managed("avatar.png"));
  EXPECT_EQ(store->getBool("companion_pick_pending"), true);
  EXPECT_FALSE(store->containsKey("profile_photo_path"));
  // The file has to survive the first start, as only its path has been moved so far.
  EXPECT_TRUE(QFile::exists(managed("avatar.png")));
  {
    auto registry = registryOver(store);
    test::await(registry->notifier(userProfileProvider)->migrationDone());
  }
  EXPECT_FALSE(QFile::exists(managed("avatar.png")));
  EXPECT_FALSE(store->containsKey("stale_avatar_path"));
}

TEST_F(NotifiersTest, OnboardedUserWithoutCompanionIsAskedToPickOne) {
  // The three cases are no companion at all, valid JSON that is not an object, and an object with
  // an unknown id.
  for (const std::optional<QString>& stored : {std::optional<QString>(), std::optional<QString>("[1]"),
                                               std::optional<QString>("{\"id\":\"unicorn\"}")}) {
    PrefMap seed{{"onboarding_done", true}};
    if (stored) seed["profile_companion"] = *stored;
    auto store = PreferenceStore::inMemory(seed);
    auto registry = registryOver(store);
    auto user = registry->notifier(userProfileProvider);
    test::await(user->migrationDone());
    // An unknown id still decodes leniently, so only the first two ask again.
    EXPECT_EQ(store->getBool("companion_pick_pending").value_or(false), stored != QString("{\"id\":\"unicorn\"}"));
    EXPECT_EQ(user->state().companion, std::nullopt) << "the profile decodes strictly";
    // The raw text is kept beside the decoded value, so even a companion that cannot be decoded is
    // not lost from the state.
    EXPECT_EQ(user->state().companionJson, stored);
  }
}

TEST_F(NotifiersTest, SettingTheCompanionStoresItAndClearsThePickFlag) {
  auto store = PreferenceStore::inMemory({{"companion_pick_pending", true}, {"user_name", QString("Ann")}});
  auto registry = registryOver(store);
  auto user = registry->notifier(userProfileProvider);
  // Waiting first keeps the migration, which may write the same pick flag, from mixing with the
  // change under test.
  test::await(user->migrationDone());
  const companion::CompanionSpec fox{"fox", companion::CompanionTint::sage,
                                     QDateTime(QDate(2024, 5, 1), QTime(8, 30), Qt::UTC)};
  test::await(user->setCompanion(fox));
  // The time is stored as UTC text with milliseconds, so 08:30 becomes "08:30:00.000Z".
  EXPECT_EQ(store->getString("profile_companion"),
            "{\"id\":\"fox\",\"tint\":\"sage\",\"since\":\"2024-05-01T08:30:00.000Z\"}");
  EXPECT_FALSE(store->containsKey("companion_pick_pending"));
  EXPECT_EQ(user->state().name, "Ann");
  EXPECT_EQ(user->state().companion, fox);
  // Setting the name must leave the companion alone, as setting the companion left the name alone
  // above.
  test::await(user->setProfile("Bea"));
  EXPECT_EQ(user->state().name, "Bea");
  EXPECT_EQ(user->state().companion, fox);
}

// deleteManagedPhotoIn() returns how many files it removed. The tree holds a neighbour whose name
// begins with "profile", a file of the same name elsewhere and a link that leads out, so that each
// way of leaving the folder has something real to hit.
TEST_F(NotifiersTest, ManagedPhotoDeletionStaysInsideTheProfileFolder) {
  const QString outsideDir = dir_.filePath("data/elsewhere");
  const QString sibling = dir_.filePath("data/profile2");
  QDir().mkpath(outsideDir);
  QDir().mkpath(sibling);
  touch(managed("same.png"));
  touch(outsideDir + "/same.png");
  touch(sibling + "/x.png");
  touch(outsideDir + "/secret.txt");
  QFile::link(outsideDir + "/secret.txt", managed("link.png"));
  const QString folder = dir_.filePath("data/profile");

  // Only the file name of a path from elsewhere is used: ".../elsewhere/same.png" is looked up as
  // "profile/same.png", and that file is the one removed.
  EXPECT_EQ(deleteManagedPhotoIn(folder, outsideDir + "/same.png"), 1);
  EXPECT_FALSE(QFile::exists(managed("same.png"))) << "the managed namesake goes";
  EXPECT_TRUE(QFile::exists(outsideDir + "/same.png")) << "the outside file stays";

  struct Case {
    QString path;
  };
  // None of these may delete anything: a path that climbs out, a neighbour whose file name has no
  // match in the folder, a link to an outside file, the parent, the folder itself, an empty path,
  // and a Windows path that ends in a separator and so names no file.
  for (const Case& c : {Case{folder + "/../profile2/x.png"}, Case{sibling + "/x.png"}, Case{managed("link.png")},
                        Case{folder + "/.."}, Case{folder}, Case{""}, Case{"C:\\Users\\ann\\profile\\..\\"}}) {
    EXPECT_EQ(deleteManagedPhotoIn(folder, c.path), 0) << c.path.toStdString();
  }
  EXPECT_TRUE(QFile::exists(sibling + "/x.png")) << "\"profile2\" is not inside \"profile\"";
  EXPECT_TRUE(QFile::exists(outsideDir + "/secret.txt")) << "links are not followed out";
  // Two of the paths above named the folder and its parent, so the folder itself must still be
  // there.
  EXPECT_TRUE(QFileInfo(folder).isDir());

  touch(managed("win.png"));
  // Backslashes have to count as separators on every platform, so that this path comes down to
  // "win.png".
  EXPECT_EQ(deleteManagedPhotoIn(folder, "C:\\Users\\ann\\AppData\\profile\\win.png"), 1)
      << "a Windows path names its managed file by its file name";
}

}  // namespace
}  // namespace vn::prefs
