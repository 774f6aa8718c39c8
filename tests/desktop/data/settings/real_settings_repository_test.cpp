// The settings record over real preference stores: what each stored mix
// loads as, what a save writes (only what differs, in its order), the profile,
// and the notifier's saving, reloading and failing saves.
#include "desktop/data/settings/real_settings_repository.h"
#include "desktop/data/settings/settings_fields.h"

#include "shared/core/prefs/preference_notifiers.h"
#include "shared/core/prefs/preference_store.h"
#include "shared/core/prefs/prefs_keys.h"
#include "shared/core/prefs/shared_prefs_provider.h"
#include "shared/core/storage/async_queue.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/app_log_lines.h"
#include "tests/support/data_folder/scoped_app_log.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace vn::settings {
namespace {

using prefs::AccessibilityProfile;
using prefs::PrefMap;

// Builds a settings repository over a real preference store and records each configuration it
// hands to the engine. Tests seed the store, load a settings record, change it with copyWith and
// save it, then look at the store's raw keys or load again through a second Rig on the same store.
// The notifier tests put a SettingsNotifier on top, where an update publishes its state before the
// save has ended. Failing writes come from a store whose file path is blocked, which also shows
// when nothing was written at all.
struct Rig {
  explicit Rig(std::shared_ptr<prefs::PreferenceStore> s = prefs::PreferenceStore::inMemory())
      : store(std::move(s)), registry({prefs::sharedPrefsProvider.overrideWithValue(store)}) {}
  // The order of these members matters: the registry is built from store, and the repository from
  // the registry. The engine list also has to exist before the repository that reports into it.
  std::shared_ptr<prefs::PreferenceStore> store;
  services::Registry registry;
  std::vector<AppSettings> engine;
  // The fixed 4 comes back as the profile's streak days. The second callback captures this, so a
  // Rig must stay where it was built; a copy would report into the first one's list.
  RealSettingsRepository repository{registry, [] { return 4; },
                                    [this](const AppSettings& s) { engine.push_back(s); }};
};

TEST(RealSettingsRepositoryTest, AnEmptyStoreLoadsEveryDefaultAndConfiguresTheEngine) {
  Rig rig;
  const AppSettings s = rig.repository.load();
  AppSettings expected;
  // Fonts are compared as a filled map: loading gives each profile an entry even when none is
  // stored, which a default AppSettings is not assumed to have.
  expected.fonts = {{AccessibilityProfile::readingComprehension, ReadingFont::system},
                    {AccessibilityProfile::dyslexia, ReadingFont::openDyslexic},
                    {AccessibilityProfile::vision, ReadingFont::atkinson}};
  EXPECT_EQ(s, expected);
  EXPECT_EQ(s.theme, ThemePreference::light);
  EXPECT_EQ(s.transcriptionModel, TranscriptionModel::universal);
  EXPECT_EQ(s.quietStart, 22);
  EXPECT_EQ(s.quietEnd, 8);
  // A load configures the engine by itself, once, without any save.
  ASSERT_EQ(rig.engine.size(), 1u);
  EXPECT_EQ(rig.engine.back().engineModel, "auto");
}

TEST(RealSettingsRepositoryTest, StoredValuesLoadThroughTheirNotifiersAndKeys) {
  // One row of the table: a label for failure messages, the raw stored keys, and a check on the
  // record they load as.
  struct Case {
    const char* name;
    PrefMap stored;
    std::function<void(const AppSettings&)> check;
  };
  const std::vector<Case> cases{
      {"dark without system", {{"desktop_theme_system", false}, {"dark_mode", true}},
       [](const AppSettings& s) { EXPECT_EQ(s.theme, ThemePreference::dark); }},
      {"system wins over dark", {{"desktop_theme_system", true}, {"dark_mode", true}},
       [](const AppSettings& s) { EXPECT_EQ(s.theme, ThemePreference::system); }},
      {"unknown ids fall back", {{"accessibility_profile", "gone"}, {"engine_model", "huge"},
                                 {"dyslexia_overlay_color", "teal"}},
       [](const AppSettings& s) {
         // An id that no longer matches any known choice must not fail the load; each field drops
         // to its own fallback.
         EXPECT_EQ(s.profile, AccessibilityProfile::readingComprehension);
         EXPECT_EQ(s.transcriptionModel, TranscriptionModel::universal);
         EXPECT_EQ(s.readingOverlay, ReadingOverlay::none);
       }},
      {"purple reads as none", {{"dyslexia_overlay_color", "purple"}},
       [](const AppSettings& s) { EXPECT_EQ(s.readingOverlay, ReadingOverlay::none); }},
      {"models by index", {{"engine_model", "base"}},
       [](const AppSettings& s) { EXPECT_EQ(s.transcriptionModel, TranscriptionModel::regular); }},
      {"speed of the stored profile", {{"accessibility_profile", "vision"}, {"playback_speed_vision", 1.5},
                                       {"playback_speed_reading_comprehension", 0.8}},
       [](const AppSettings& s) {
         // Speed is stored per profile. Both profiles have one here, 1.5 and 0.8, and the stored
         // profile decides that 1.5 is loaded.
         EXPECT_EQ(s.profile, AccessibilityProfile::vision);
         EXPECT_DOUBLE_EQ(s.defaultSpeed, 1.5);
       }},
      {"fonts from the read-along appearance", {{"transcript_font_dyslexia", "lexend"},
                                                {"transcript_font_reading_comprehension", "newsreader"}},
       [](const AppSettings& s) {
         EXPECT_EQ(s.fontFor(AccessibilityProfile::dyslexia), ReadingFont::lexend);
         // "newsreader" is a stored font that this record has no value for, so it reads as the
         // system font.
         EXPECT_EQ(s.fontFor(AccessibilityProfile::readingComprehension), ReadingFont::system);
       }},
      {"desktop keys", {{"desktop_skip_back_seconds", qint64(10)}, {"desktop_play_from_here", true},
                        {"vision_bold", true}, {"lyrics_dark_mode", true}, {"notif_quiet_start", qint64(19)},
                        {"notif_milestone_enabled", false}, {"desktop_notify_import", false}},
       [](const AppSettings& s) {
         EXPECT_EQ(s.skipBackSeconds, 10);
         EXPECT_TRUE(s.playFromHere);
         EXPECT_TRUE(s.visionBold);
         EXPECT_TRUE(s.lyricsDark);
         EXPECT_EQ(s.quietStart, 19);
         EXPECT_FALSE(s.notifyBadges);
         EXPECT_FALSE(s.notifyImport);
         // This key is not in the seeded map, so it keeps its default of true beside its
         // switched-off neighbours.
         EXPECT_TRUE(s.notifyTranscription);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh store for each row, so that no key leaks from one case into the next.
    Rig rig(prefs::PreferenceStore::inMemory(c.stored));
    c.check(rig.repository.load());
  }
}

TEST(RealSettingsRepositoryTest, ThemeSavesKeepTheDarkModeWhileFollowingTheSystem) {
  Rig rig(prefs::PreferenceStore::inMemory({{"dark_mode", true}}));
  ASSERT_EQ(rig.repository.load().theme, ThemePreference::dark);
  // Following the system sets only its own key. The stored dark mode must survive, so that it is
  // not lost while the system decides.
  test::await(rig.repository.save(rig.repository.load().copyWith({.theme = ThemePreference::system})));
  EXPECT_EQ(rig.store->getBool("desktop_theme_system"), true);
  EXPECT_EQ(rig.store->getBool("dark_mode"), true);
  // Choosing light has to clear both keys: with desktop_theme_system left on, the system would
  // still win, and with dark_mode left on, the theme would load as dark.
  test::await(rig.repository.save(rig.repository.load().copyWith({.theme = ThemePreference::light})));
  EXPECT_EQ(rig.store->getBool("desktop_theme_system"), false);
  EXPECT_EQ(rig.store->getBool("dark_mode"), false);
  EXPECT_EQ(rig.repository.load().theme, ThemePreference::light);
}

TEST(RealSettingsRepositoryTest, ValuesTheDesktopCannotShowSurviveSaves) {
  Rig rig(prefs::PreferenceStore::inMemory(
      {{"dyslexia_overlay_color", "purple"}, {"transcript_font_reading_comprehension", "newsreader"}}));
  // Two rounds, because the second starts from a load made after the first save. The overlay and
  // font load as fallbacks each time, and writing those back would replace the stored ids. The
  // skip length differs per round, 10 and then 11, so each save has something to write.
  for (int i = 0; i < 2; ++i) {
    test::await(rig.repository.save(rig.repository.load().copyWith({.skipBackSeconds = 10 + i})));
  }
  EXPECT_EQ(rig.store->getString("dyslexia_overlay_color"), "purple");
  EXPECT_EQ(rig.store->getString("transcript_font_reading_comprehension"), "newsreader");
  EXPECT_EQ(rig.store->getInt("desktop_skip_back_seconds"), 11);
}

TEST(RealSettingsRepositoryTest, EveryFieldSavedIsLoadedBack) {
  Rig rig;
  // The values are picked to differ from what an empty store loads, since a save writes only
  // differences and an unchanged field would prove nothing.
  const AppSettings saved = rig.repository.load().copyWith({
      .theme = ThemePreference::dark,
      .profile = AccessibilityProfile::dyslexia,
      .fonts = ProfileFonts{{AccessibilityProfile::dyslexia, ReadingFont::comicNeue},
                            {AccessibilityProfile::vision, ReadingFont::lexend}},
      .sidebarExpanded = false,
      .defaultSpeed = 1.25,
      .skipBackSeconds = 15,
      .skipForwardSeconds = 45,
      .volumeBoost = false,
      .playFromHere = true,
      .useGpu = false,
      .engineModel = QStringLiteral("tiny"),
      .autoTranscribe = true,
      .notifyTranscription = false,
      .notifyImport = false,
      .remindersEnabled = false,
      .notifyInactivity = false,
      .notifyStreak = false,
      .notifyBadges = false,
      .quietStart = 20,
      .quietEnd = 7,
  });
  test::await(rig.repository.save(saved));
  AppSettings expected = saved;
  // The saved map has no entry for this profile, and loading fills it in as the system font.
  expected.fonts[AccessibilityProfile::readingComprehension] = ReadingFont::system;
  // A second repository on the same store holds nothing from the first, so what it loads must come
  // from the stored keys.
  Rig again(rig.store);
  EXPECT_EQ(again.repository.load(), expected);
  EXPECT_EQ(rig.store->getString("transcript_font_dyslexia"), "comic_neue");
  // The speed goes under the key of the profile saved with it, dyslexia, and not under that of the
  // profile loaded before.
  EXPECT_EQ(rig.store->getDouble("playback_speed_dyslexia"), 1.25);
  EXPECT_EQ(rig.engine.back().engineModel, "tiny");
  EXPECT_FALSE(rig.engine.back().useGpu);
}

// A value unlike `v` of each field type the table holds.
bool otherThan(bool v) { return !v; }
int otherThan(int v) { return v + 7; }
// A quarter is an exact binary fraction, which suits the exact comparisons made later.
double otherThan(double v) { return v + 0.25; }
QString otherThan(const QString& v) { return v + QStringLiteral("-other"); }
// The enum overloads pick between two values, so the result differs from the argument whichever
// value comes in.
ThemePreference otherThan(ThemePreference v) {
  return v == ThemePreference::dark ? ThemePreference::light : ThemePreference::dark;
}
AccessibilityProfile otherThan(AccessibilityProfile v) {
  return v == AccessibilityProfile::dyslexia ? AccessibilityProfile::vision : AccessibilityProfile::dyslexia;
}
ProfileFonts otherThan(const ProfileFonts&) { return {{AccessibilityProfile::vision, ReadingFont::lexend}}; }

// Walks the field table, so a field added to it is covered here at once.
TEST(RealSettingsRepositoryTest, EachTableFieldMergesAloneAndSavesUnderItsOwnKeyAlone) {
  int index = 0;
  // The lambda is generic because each table entry points to a member of its own type; otherThan
  // picks the matching overload.
  forEachSettingsField([&](const auto& field) {
    SCOPED_TRACE(::testing::Message() << "field " << index++ << " key " << (field.key ? field.key : "(view)"));
    const AppSettings defaults;
    const auto other = otherThan(defaults.*field.value);
    AppSettings expected = defaults;
    expected.*field.value = other;
    // Some entries have no counterpart in SettingsChanges, and for those the copyWith half is
    // skipped.
    if (field.change) {
      SettingsChanges change;
      change.*field.change = other;
      EXPECT_EQ(defaults.copyWith(change), expected) << "a change replaces its own field and no other";
    }
    // An entry without a key is not stored under a single key of its own, so there is nothing to
    // save here. The return ends this entry only; the walk goes on.
    if (!field.key) return;
    Rig rig;
    AppSettings saved = rig.repository.load();
    // Written through the member pointer rather than copyWith, so entries that cannot be changed
    // through SettingsChanges are covered too.
    saved.*field.value = other;
    const PrefMap before = rig.store->values();
    test::await(rig.repository.save(saved));
    PrefMap after = rig.store->values();
    // erase returns how many entries it removed, so 1 proves that the key was written. Once it is
    // gone, the rest must equal the map taken before the save, which shows that no other key was
    // added or altered.
    EXPECT_EQ(after.erase(QString::fromLatin1(field.key)), 1u) << "written under its key";
    EXPECT_EQ(after, before) << "and nothing else written";
    Rig again(rig.store);
    EXPECT_EQ(again.repository.load(), saved) << "loads back as saved";
  });
  // Guards against an empty table, with which the test would pass without checking anything.
  EXPECT_GT(index, 0);
}

TEST(RealSettingsRepositoryTest, ChangingOnlyTheProfileSavesOnlyTheProfile) {
  Rig rig(prefs::PreferenceStore::inMemory({{"playback_speed_reading_comprehension", 1.5}}));
  const AppSettings loaded = rig.repository.load();
  ASSERT_DOUBLE_EQ(loaded.defaultSpeed, 1.5);
  const PrefMap before = rig.store->values();
  // The record still carries the 1.5 loaded for the old profile. Compared with the new profile's
  // own speed it would look like a change, so the save must compare it with what was loaded.
  test::await(rig.repository.save(loaded.copyWith({.profile = AccessibilityProfile::vision})));
  PrefMap after = rig.store->values();
  EXPECT_EQ(after.erase(QStringLiteral("accessibility_profile")), 1u);
  EXPECT_EQ(after, before) << "the loaded speed is not written for the new profile";
}

// A store whose file can no longer be written: every write fails after it has
// changed the store's memory.
std::shared_ptr<prefs::PreferenceStore> unwritableStore(const QTemporaryDir& dir, PrefMap seed) {
  const QString path = dir.filePath("preferences.json");
  auto store = prefs::PreferenceStore::openFile(path);
  // Seeding has to come before the path is blocked, because afterwards each set would fail.
  for (auto& [key, value] : seed) test::await(store->set(key, value));
  // With an empty seed nothing may have been written, so there may be no file to remove.
  if (QFile::exists(path)) {
    EXPECT_TRUE(QFile::remove(path));
  }
  // A directory now stands where the file belongs, and a file cannot be written over it.
  EXPECT_TRUE(QDir().mkdir(path));
  return store;
}

TEST(RealSettingsRepositoryTest, AnUnchangedSaveWritesNothingButStillConfiguresTheEngine) {
  QTemporaryDir dir;
  Rig rig(unwritableStore(dir, {{"desktop_engine_model", "base"}}));
  const AppSettings loaded = rig.repository.load();
  // Drops the entry made by the load above, so the count below covers the save alone.
  rig.engine.clear();
  EXPECT_NO_THROW(test::await(rig.repository.save(loaded))) << "any write would fail";
  ASSERT_EQ(rig.engine.size(), 2u) << "the save's own load, then the save";
  EXPECT_EQ(rig.engine.back().engineModel, "base");
}

TEST(RealSettingsRepositoryTest, TheProfileNamesReaderAndStoresATrimmedNameOnce) {
  QTemporaryDir dir;
  Rig rig;
  UserProfile profile = rig.repository.profile();
  EXPECT_EQ(profile.name, "Reader");
  // This is the 4 returned by the Rig's first callback, not a stored value.
  EXPECT_EQ(profile.streakDays, 4);
  EXPECT_EQ(profile.hoursThisMonth, 0.0);
  EXPECT_EQ(profile.booksFinished, 0);
  EXPECT_FALSE(profile.companionUnreadable);

  // Each argument is optional, and nullopt leaves that part of the profile alone: here the
  // companion, further down the name.
  test::await(rig.repository.updateProfile(std::nullopt, QStringLiteral("  Ada Byron ")));
  EXPECT_EQ(rig.store->getString("user_name"), "Ada Byron");
  EXPECT_EQ(rig.repository.profile().name, "Ada Byron");

  // The same trimmed name again must not write: this store fails every write.
  Rig blocked(unwritableStore(dir, {{"user_name", "Ada Byron"}}));
  // The comparison has to use the trimmed name. The raw text with its trailing spaces differs from
  // the stored one and would cause a write, which throws here.
  EXPECT_NO_THROW(test::await(blocked.repository.updateProfile(std::nullopt, QStringLiteral("Ada Byron  "))));

  const companion::CompanionSpec fox{"fox", companion::CompanionTint::sage,
                                     QDateTime(QDate(2026, 3, 1), QTime(9, 30), Qt::UTC)};
  test::await(rig.repository.updateProfile(fox, std::nullopt));
  EXPECT_EQ(rig.repository.profile().companion, fox);
}

TEST(RealSettingsRepositoryTest, AStoredCompanionThatDoesNotDecodeIsFlagged) {
  // The JSON itself is well formed; it is the content that does not decode. The profile then comes
  // back without a companion but with the flag set, unlike an empty store, which leaves the flag
  // off.
  Rig rig(prefs::PreferenceStore::inMemory({{"profile_companion", R"({"id":"unicorn","tint":"rose"})"}}));
  const UserProfile profile = rig.repository.profile();
  EXPECT_FALSE(profile.companion.has_value());
  EXPECT_TRUE(profile.companionUnreadable);
}

struct NotifierTest : ::testing::Test {
  QTemporaryDir dir;
  // Optional because the log needs a path inside dir, which SetUp supplies. Declared after dir, it
  // is destroyed first, while the folder still exists.
  std::optional<test::ScopedAppLog> log;
  void SetUp() override { log.emplace(dir.filePath("support")); }
};

TEST_F(NotifierTest, AFailingSaveKeepsTheNewStateAndWhatWasWrittenBeforeIt) {
  QTemporaryDir storeDir;
  Rig rig(unwritableStore(storeDir, {}));
  // The Rig owns the repository by value, so the deleter does nothing; a normal one would free a
  // member. The Rig must outlive the notifier, which the order of declaration ensures.
  auto repository = std::shared_ptr<SettingsRepository>(&rig.repository, [](SettingsRepository*) {});
  SettingsNotifier notifier(repository);
  // The profile is written first and fails, so the skip length after it is never reached.
  test::await(notifier.update([](AppSettings s) {
    return s.copyWith({.profile = AccessibilityProfile::vision, .skipBackSeconds = 10});
  }));
  EXPECT_FALSE(notifier.saving());
  EXPECT_EQ(notifier.state().profile, AccessibilityProfile::vision);
  EXPECT_EQ(notifier.state().skipBackSeconds, 10);
  EXPECT_EQ(rig.store->getString("accessibility_profile"), "vision") << "the failed write is in memory";
  EXPECT_FALSE(rig.store->containsKey("desktop_skip_back_seconds"));
  // Log lines may still be on their way to the file, so the test waits for them before reading it.
  diagnostics::AppLog::waitForWrites();
  bool reported = false;
  for (const auto& line : test::appLogLines(dir.filePath("support"))) {
    if (line.value("feature", "") == "platform") reported = true;
  }
  EXPECT_TRUE(reported) << "the failure reaches the uncaught-error handler";
}

// A repository whose save waits until the test lets it go, and whose load
// answers what the store held before.
class HeldRepository : public MockSettingsRepository {
 public:
  QCoro::Task<void> save(AppSettings) override {
    // The coroutine keeps its own reference to the latch, so the latch stays alive while the save
    // is suspended, even if the repository is destroyed meanwhile.
    auto gate = gate_;
    co_await gate->wait();
  }
  // Returns plain defaults whatever was saved, so a reload that takes effect is visible as the
  // skip length going back to 30.
  AppSettings load() override { return {}; }
  void release() { gate_->open(); }

 private:
  std::shared_ptr<storage::Latch> gate_ = std::make_shared<storage::Latch>();
};

TEST_F(NotifierTest, AReloadWhileASaveRunsKeepsTheStateTheUserSet) {
  auto repository = std::make_shared<HeldRepository>();
  SettingsNotifier notifier(repository);
  // The task runs up to its first suspension before update returns, so saving() and the new state
  // can be checked while the latch still holds the save.
  QCoro::Task<void> saving = notifier.update([](AppSettings s) { return s.copyWith({.skipForwardSeconds = 60}); });
  EXPECT_TRUE(notifier.saving());
  EXPECT_EQ(notifier.state().skipForwardSeconds, 60) << "published before the save ends";
  // Applied now, this reload would replace the user's 60 with the repository's older 30.
  notifier.reload();
  EXPECT_EQ(notifier.state().skipForwardSeconds, 60);
  repository->release();
  test::await(std::move(saving));
  EXPECT_FALSE(notifier.saving());
  notifier.reload();
  EXPECT_EQ(notifier.state().skipForwardSeconds, 30) << "reloads again once the save is over";
}

}  // namespace
}  // namespace vn::settings
