// The application providers and the service sets: order of the real set,
// dock visibility, the clock, host look-up, folder grants, the runtime boot.
#include "desktop/app/listening_recorder.h"
#include "desktop/app/media_controls/media_controls_platform.h"
#include "desktop/app/runtime/close_providers.h"
#include "desktop/data/store/store_environment.h"
#include "desktop/services/bundle/desktop_bundle_importer.h"
#include "desktop/data/repositories/app_providers.h"
#include "desktop/data/real/real_library_repository.h"
#include "desktop/data/settings/real_settings_repository.h"
#include "desktop/app/runtime/desktop_runtime.h"
#include "desktop/app/runtime/runtime_hooks.h"
#include "desktop/features/library_page/wall/library_wall.h"
#include "desktop/data/phone/link/phone_link_provider.h"
#include "desktop/platform/notifications/desktop_notifier.h"
#include "desktop/app/runtime/tray_providers.h"
#include "desktop/data/library/library_providers.h"
#include "desktop/data/settings/app_settings.h"
#include "desktop/services/book/add_chapters/add_chapters_controller.h"
#include "desktop/services/book/manage/chapter_editor.h"
#include "desktop/services/notifications/notification_log_repository.h"
#include "desktop/services/notifications/notification_opener.h"
#include "desktop/services/phone/phone_link_state.h"
#include "desktop/services/phone/place_sync.h"
#include "desktop/features/quit/quit_prompt.h"
#include "desktop/features/updates/update_controller.h"
#include "desktop/platform/notifications/desktop_notifier.h"
#include "desktop/features/transcription/real_transcription_tools.h"
#include "desktop/features/transcription/transcription_providers.h"
#include "desktop/services/add/batch_importer/batch_importer_providers.h"
#include "desktop/services/add/import_engine/import_engine.h"
#include "shared/core/audiobookshelf/audiobookshelf_connections.h"
#include "shared/core/companion/companion_spec.h"
#include "shared/core/audio/audio_player_providers.h"
#include "desktop/data/insights/insights_providers.h"
#include "shared/core/audio_ingest/local_audio_picker.h"
#include "shared/core/db/app_database.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/player/player_session_hooks.h"
#include "shared/core/prefs/preference_notifiers.h"
#include "shared/core/prefs/shared_prefs_provider.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/app_paths_provider.h"
#include "shared/core/storage/app_paths_provider.h"
#include "shared/core/library_sync/desktop_ownership.h"
#include "shared/core/platform/wakelock/screen_wake_lock.h"
#include "shared/features/library/book_deletion_providers.h"
#include "shared/features/library/post_import_dispatch.h"
#include "shared/features/transcription/speed_sample.h"
#include "shared/features/transcription/speed_test_service.h"
#include "desktop/app/keep_awake/keep_awake_providers.h"
#include "desktop/platform/firewall/windows_firewall_controller.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/fixed_paths.h"
#include "tests/support/data_folder/app_log_lines.h"
#include "tests/support/data_folder/new_library_file.h"
#include "tests/desktop/app/hand_fed_jobs.h"

#include <QElapsedTimer>
#include <map>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace vn::app {
namespace {

using runtime::bootDesktopRuntime;
using runtime::folderAccessBootOverrides;
using runtime::folderGrantSourcesProvider;
using runtime::mockPreferences;
using runtime::openFolder;
using runtime::realDataOverrides;
using runtime::trayPlatformProvider;
using runtime::useRealData;
using libraryimport::FolderAccessReport;
using libraryimport::folderAccessReportProvider;
using libraryimport::folderGrantsProvider;

using namespace repositories;
using namespace std::chrono_literals;

TEST(UseRealData, OnlyTheExactWordMockSelectsTheDemoSet) {
  struct Case {
    const char* value;
    bool real;
  };
  for (const Case& c : {Case{nullptr, true}, Case{"", true}, Case{"mock", false}, Case{"Mock", true},
                        Case{"mock ", true}, Case{"real", true}}) {
    // Null stands for a variable that is not set, which is not the same as one set to an empty
    // text. Both must choose the real data.
    if (c.value) {
      // The environment belongs to the whole process. The answer follows each change, so
      // useRealData() must not remember an earlier one.
      qputenv("VN_DATA", c.value);
    } else {
      qunsetenv("VN_DATA");
    }
    EXPECT_EQ(useRealData(), c.real) << (c.value ? c.value : "<unset>");
  }
  // Leaves the variable unset, so that later tests in this process do not start with a value from
  // the table.
  qunsetenv("VN_DATA");
}

// The registry keeps one binding per provider, so a provider bound twice in
// the real set would lose one of its bindings without a word; what the
// bindings do is read back from a registry built on them.
TEST(RealDataOverrides, EachServiceIsBoundOnceAndTheScreensGetTheRealOnes) {
  QTemporaryDir data;
  const auto list = realDataOverrides(test::pathsIn(data.path()), prefs::PreferenceStore::inMemory());
  // Maps a provider's id to the index of the first entry that binds it.
  std::map<std::uint64_t, std::size_t> firstAt;
  for (std::size_t i = 0; i < list.size(); ++i) {
    // emplace does not replace an entry that exists. For a repeated id, fresh is false and at
    // points to the earlier entry, so the failure text can name both indexes.
    const auto [at, fresh] = firstAt.emplace(list[i].key().id, i);
    EXPECT_TRUE(fresh) << "entry " << i << " binds the provider of entry " << at->second << " again";
  }
  // The in-memory database goes into a copy, after the check for repeats, so that the check sees
  // the real set alone.
  auto withDatabase = list;
  withDatabase.push_back(db::databaseProvider.overrideWith([](services::Ref&) -> std::shared_ptr<db::AppDatabase> {
    return vn::test::openMemoryLibrary();
  }));
  services::Registry registry(withDatabase);
  // The library is empty, so no book can belong to the desktop yet.
  EXPECT_FALSE(test::await(registry.read(sync::desktopOwnershipProvider)->ownsBook("b1")));
  // The feed arrives through the event loop, which qWaitFor keeps running. Reading the provider
  // once, straight away, could still find it loading.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !registry.read(homeFeedProvider).isLoading(); }, 20000));
  const auto feed = registry.read(homeFeedProvider);
  ASSERT_TRUE(feed.value.has_value());
  EXPECT_TRUE(feed.value->continueListening.empty() && feed.value->recentlyAdded.empty())
      << "the real library starts empty, not demo";
  EXPECT_FALSE(registry.read(playbackProvider).book.has_value());
  // The providers hand out interface types. The cast gives null for another implementation, such
  // as a demo one, so it proves which class was bound.
  EXPECT_NE(std::dynamic_pointer_cast<audioingest::DesktopLocalAudioPicker>(
                registry.read(audioingest::localAudioPickerProvider)),
            nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<transcription::RealTranscriptionTools>(
                registry.read(transcription::transcriptionToolsProvider)),
            nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<RealLibraryRepository>(registry.read(libraryRepositoryProvider)), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<settings::RealSettingsRepository>(registry.read(settings::settingsRepositoryProvider)),
            nullptr);
}

// A library whose home feed the test feeds by hand.
class HandFedLibrary : public LibraryRepository {
 public:
  // Shared with the test: whatever is added to this stream reaches those who got it from
  // watchHomeFeed().
  std::shared_ptr<services::ValueStream<HomeFeed>> feed = std::make_shared<services::ValueStream<HomeFeed>>();
  std::shared_ptr<services::ValueStream<HomeFeed>> watchHomeFeed() override { return feed; }
  // Returns a new stream without events, which is enough here because the dock tests feed the
  // library through the home feed.
  std::shared_ptr<services::ValueStream<Book>> watchBook(const QString&) override {
    return std::make_shared<services::ValueStream<Book>>();
  }
  // Finishes at once with no chapters, without waiting for anything.
  QCoro::Task<std::vector<Chapter>> chapters(QString) override { co_return {}; }
};

TEST(Dock, VisibleOnlyWithABookAndABookInTheFirstTwoLists) {
  auto library = std::make_shared<HandFedLibrary>();
  auto jobs = std::make_shared<HandFedJobs>();
  // Only the library and the job service are replaced. The playing book comes from the default
  // playback provider.
  services::Registry registry({
      libraryRepositoryProvider.overrideWithValue(std::shared_ptr<LibraryRepository>(library)),
      transcriptionServiceProvider.overrideWithValue(std::shared_ptr<TranscriptionService>(jobs)),
  });
  QObject context;
  // Collects the values the watcher is told of, to be compared with the reads at the end.
  std::vector<bool> seen;
  registry.watch(dockVisibleProvider, &context, [&](const bool& v) { seen.push_back(v); });
  EXPECT_FALSE(registry.read(dockVisibleProvider)) << "hidden before the feed's first data";
  const Book book{.id = "b", .title = "T", .author = "A", .duration = 1h};
  library->feed->add(HomeFeed{});
  EXPECT_FALSE(registry.read(dockVisibleProvider)) << "a playing book with an empty library";
  // The book is in the second list here and in the third one below, so the two steps differ in
  // nothing but the list.
  library->feed->add(HomeFeed{{}, {book}, {}});
  EXPECT_TRUE(registry.read(dockVisibleProvider));
  library->feed->add(HomeFeed{{}, {}, {book}});
  EXPECT_FALSE(registry.read(dockVisibleProvider)) << "the catalogue list does not count";
  // The empty feed left the value at false and so told the watcher nothing. It heard of the two
  // changes alone: to true with the second list, and back to false with the third.
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));

  EXPECT_FALSE(registry.read(dockLipVisibleProvider)) << "false before the stream's first event";
  // A job shows the lip. The nullopt added below means that no job is active and hides it again.
  jobs->active->add(TranscriptionJob{"b", 0.5});
  EXPECT_TRUE(registry.read(dockLipVisibleProvider));
  jobs->active->add(std::nullopt);
  EXPECT_FALSE(registry.read(dockLipVisibleProvider));
}

TEST(Clock, FixedByVnNowOrTheWallClock) {
  // clockFromText returns a function, and the second pair of brackets asks it for the time.
  const QDateTime fixed = clockFromText("2024-05-01T10:30:00Z")();
  EXPECT_EQ(fixed, QDateTime(QDate(2024, 5, 1), QTime(10, 30), Qt::UTC));
  // A date without a time is accepted too.
  EXPECT_EQ(clockFromText("2024-05-01")().date(), QDate(2024, 5, 1));
  // An empty text gives the wall clock. The two readings are taken one after the other, so they
  // may differ by up to a second.
  EXPECT_LE(std::abs(clockFromText("")().msecsTo(QDateTime::currentDateTime())), 1000);
  qputenv("VN_NOW", "yesterday-ish");
  services::Registry registry;
  // The bad value must surface when the clock is read, as an exception that names the variable,
  // and not as a silent return to the wall clock. FAIL is reached when nothing was thrown.
  try {
    registry.read(clockProvider);
    FAIL() << "an unparsable VN_NOW must fail the clock";
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find("VN_NOW"), std::string::npos);
  }
  qputenv("VN_NOW", "2030-01-01T00:00:00Z");
  // A fresh registry builds its clock from the variable as it is now, independent of the failed
  // read above.
  services::Registry fixedRegistry;
  EXPECT_EQ(fixedRegistry.read(clockProvider)().date(), QDate(2030, 1, 1));
  // The variable holds for the whole process, and later tests that read the clock would otherwise
  // live in 2030.
  qunsetenv("VN_NOW");
}

// Every name here is answered on this machine (the hosts file, an address,
// a name the resolver refuses before asking anyone): no query leaves it.
TEST(Online, HostLookUpIsBoundedInTime) {
  // One timer covers the four look-ups that are allowed 3 s each.
  QElapsedTimer timer;
  timer.start();
  EXPECT_TRUE(test::await(hostResolves("localhost", 3s)));
  EXPECT_TRUE(test::await(hostResolves("127.0.0.1", 3s)));
  EXPECT_FALSE(test::await(hostResolves("not a host name", 3s)));
  EXPECT_FALSE(test::await(hostResolves("", 3s)));
  // Four look-ups that all ran to their limit would take 12 s. Staying under 7 s shows that most
  // of that time was not used.
  EXPECT_LT(timer.elapsed(), 7000);
  // The name itself resolves, as shown above, so the false here comes from the limit.
  EXPECT_FALSE(test::await(hostResolves("localhost", 0ms))) << "no time left answers false";
}

class DataFolderTest : public ::testing::Test {
 protected:
  // The log is shared by the whole process. It is reset before and after each test so that lines
  // from one test do not end up in the data folder of another.
  void SetUp() override { diagnostics::AppLog::resetForTests(); }
  void TearDown() override { diagnostics::AppLog::resetForTests(); }
  QByteArray logText() {
    // The log is opened on the test's folder before its text is read, so a test can call this
    // after the step that should have logged something.
    test::await(diagnostics::AppLog::init(*paths_));
    return vn::test::appLogText(dir_.path());
  }
  void write(const QString& name, const QByteArray& bytes) {
    // Opening with WriteOnly empties an existing file, so a second write under the same name
    // replaces the first. The file is closed, and its bytes written out, when f goes out of scope.
    QFile f(dir_.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  // Must stay above paths_. Members are initialised in the order they are declared, and paths_ is
  // made from this folder's path. The folder is deleted with the test.
  QTemporaryDir dir_;
  std::shared_ptr<storage::AppPaths> paths_ = test::pathsIn(dir_.path());
};

TEST_F(DataFolderTest, FolderGrantsAtLaunchNeverFail) {
  // This is not valid JSON, so loading the grants fails. The launch must still get its overrides,
  // with an empty report, and leave the failure in the log.
  write("folder-grants.json", "{broken");
  auto overrides = test::await(folderAccessBootOverrides(paths_));
  services::Registry registry(overrides);
  EXPECT_EQ(registry.read(folderAccessReportProvider), FolderAccessReport{});
  EXPECT_EQ(test::await(registry.read(folderGrantsProvider)->resolveAll()), FolderAccessReport{});
  EXPECT_TRUE(logText().contains("\"feature\":\"folder grants: load\""));

  // Replaces the broken file. %1 becomes the folder "gone", which was not created, and %2 the data
  // folder, which exists, so the file holds one grant of each kind.
  write("folder-grants.json",
        QStringLiteral(R"({"version":1,"migrated":true,"grants":[{"token":"%1","path":"%1","createdAtMs":5},)"
                       R"({"token":"%2","path":"%2","createdAtMs":6}]})")
            .arg(dir_.filePath("gone"), dir_.path())
            .toUtf8());
  // Path tokens resolve as themselves: the launch finds nothing moved or
  // unreachable, and the grants of the file are the process's.
  services::Registry second(test::await(folderAccessBootOverrides(paths_)));
  EXPECT_EQ(second.read(folderAccessReportProvider), FolderAccessReport{});
  const auto grants = second.read(folderGrantsProvider)->grants();
  // An assertion, since the next line reads the first entry.
  ASSERT_EQ(grants.size(), 2u);
  // The fields are token, path and creation time, so the first grant comes back with 5 as written,
  // although its folder does not exist.
  EXPECT_EQ(grants[0], (libraryimport::FolderGrant{dir_.filePath("gone"), dir_.filePath("gone"), 5}));
  EXPECT_TRUE(second.read(folderGrantsProvider)->store()->migrated());
}

TEST_F(DataFolderTest, GrantSourcesReadTheLibraryAndTheImportEngine) {
  auto database = vn::test::openMemoryLibrary();
  // The id, kind, locator and name are bound for each row below. The creation time is fixed at 0.
  const QString insert = QStringLiteral(
      "INSERT INTO audio_sources (id, source_kind, locator, display_name, created_at) VALUES (?, ?, ?, ?, 0)");
  struct Row {
    const char* id;
    const char* kind;
    std::optional<QString> locator;
  };
  // No two sources share a kind and locator: the schema's unique index refuses it.
  for (const Row& r : {Row{"1", "desktop_path", QString("/music/a.mp3")},
                       Row{"3", "managed_copy", QString("/books/x.mp3")}, Row{"4", "desktop_path", QString("/music/b.mp3")}}) {
    // The locator can be read without a check because all three rows have one.
    test::await(database->customInsert(insert, {QString(r.id), QString(r.kind), *r.locator, QString("n")}));
  }
  // Bound without paths, preferences or an import engine, so that asking for the library roots
  // below has to fail.
  services::Registry registry({db::databaseProvider.overrideWithValue(database)});
  auto sources = registry.read(folderGrantSourcesProvider);
  QStringList paths = test::await(sources.audioFiles());
  // Sorted here, so the test does not depend on the order in which the rows are read.
  paths.sort();
  // The managed copy is left out: of the two kinds in the table, only desktop_path counts as a
  // file that needs a grant.
  EXPECT_EQ(paths, (QStringList{"/music/a.mp3", "/music/b.mp3"}));
  // The failure comes as an exception rather than an empty list, which a caller could take for a
  // library without roots.
  try {
    test::await(sources.libraryRoots());
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "folder grants: no import engine for the roots");
  }
  // The real engine over an index file that is not a JSON object, then over one with a root.
  const auto withEngine = [&database, this] {
    // Each call builds a new registry, and with it a new engine, so the index file is read as it
    // stands at that time.
    return std::make_unique<services::Registry>(std::vector<services::Override>{
        db::databaseProvider.overrideWithValue(database), test::pathsOverride(paths_),
        prefs::sharedPrefsProvider.overrideWithValue(prefs::PreferenceStore::inMemory()),
        importengine::importEngineProvider.overrideWith(importengine::buildImportEngine)});
  };
  // Valid JSON, but an array where an object belongs. It must be reported as unreadable and not
  // pass for an index without roots.
  write("import-index.json", "[1]");
  auto broken = withEngine();
  try {
    test::await(broken->read(folderGrantSourcesProvider).libraryRoots());
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "folder grants: the import index cannot be read");
  }
  write("import-index.json", R"({"version":1,"files":{},"roots":[{"path":"/music/lib","mode":"library"}]})");
  // The temporary registry lives until the end of the whole statement, so it is still there while
  // the task is awaited.
  EXPECT_EQ(test::await(withEngine()->read(folderGrantSourcesProvider).libraryRoots()), QStringList{"/music/lib"});
  EXPECT_EQ(sources.booksFolder, std::nullopt) << "before the runtime boot";
}

TEST_F(DataFolderTest, RuntimeBootLogsABooksFolderFailureAndMigrates) {
  // A plain file takes the name the folder needs, so the folder cannot be created. The boot has to
  // log this and carry on.
  write("books", "a file where the folder belongs");
  // Holds the speed under the older key. The migration during the boot carries the 2.5 over to the
  // key checked below.
  write("preferences.json", R"({"playback_speed":2.5})");
  // Opened after the file has been written, so that the store starts with the old value.
  auto stored = prefs::PreferenceStore::openInDataFolder(*paths_);
  const runtime::RuntimeBoot boot = test::await(bootDesktopRuntime(paths_, stored));
  EXPECT_EQ(boot.paths, paths_);
  EXPECT_TRUE(boot.audioBackend) << "the boot readies libmpv first";
  EXPECT_EQ(boot.prefs, stored) << "the run's one store, migrated";
  const auto store = boot.prefs;
  EXPECT_EQ(store->getDouble("playback_speed_reading_comprehension"), 2.5);
  EXPECT_EQ(store->getBool("lyrics_appearance_v2_migrated"), true);
  // The folder could not be set up, so no path may be remembered for it.
  EXPECT_EQ(paths_->rememberedBooksFolder(), std::nullopt);
  EXPECT_TRUE(logText().contains("\"feature\":\"desktop runtime: initBooksDir\""));
}

TEST_F(DataFolderTest, SettingsReloadWhenAWatchedPreferenceChanges) {
  auto store = prefs::PreferenceStore::inMemory();
  services::Registry real(realDataOverrides(paths_, store));
  // The same notifier is used before and after the change, so the new theme must reach an object
  // that is already in use.
  auto settingsNotifier = real.notifier(settings::settingsProvider);
  EXPECT_EQ(settingsNotifier->state().theme, settings::ThemePreference::light);
  // The preference is changed through its own notifier, not through the settings. Just the link
  // between the two can bring the new theme across.
  test::await(real.notifier(prefs::darkModeProvider)->set(true));
  EXPECT_EQ(settingsNotifier->state().theme, settings::ThemePreference::dark) << "the token reloaded the settings";
  // The store is empty, so the profile falls back to its default name.
  EXPECT_EQ(real.read(settings::userProfileProvider).name, "Reader");

  // A registry without overrides uses the providers' defaults, which are the demo set.
  services::Registry demo;
  EXPECT_EQ(demo.read(settings::settingsSourceProvider), nullptr) << "the demo set has no token";
}

TEST_F(DataFolderTest, MockPreferencesCopyTheStoreAndAddTheDemoCompanion) {
  write("preferences.json", R"({"user_name":"Ann"})");
  auto stored = prefs::PreferenceStore::openInDataFolder(*paths_);
  auto demo = mockPreferences(*stored);
  // The values of the stored preferences are carried over, so the demo run greets the same user.
  EXPECT_EQ(demo->getString("user_name"), "Ann");
  // The companion is kept as text, so it is decoded again here. The strict decoder gives no value
  // for a text it cannot read, and the next line stops the test in that case.
  const auto companion = companion::CompanionSpec::decodeStrict(demo->getString("profile_companion"), QDateTime());
  ASSERT_TRUE(companion.has_value());
  EXPECT_EQ(*companion, settings::demoCompanion());
  EXPECT_EQ(companion->id, "otter");
  EXPECT_EQ(companion->tint, companion::CompanionTint::clay);
  EXPECT_EQ(companion->since.date(), QDate(2026, 9, 1));
  // Without a file path the demo store has nowhere to save to, which keeps the user's file
  // unchanged.
  EXPECT_EQ(demo->filePath(), std::nullopt);

  const settings::UserProfile profile = settings::MockSettingsRepository().profile();
  // The demo profile and the demo preferences both carry a companion, and the two must agree.
  EXPECT_EQ(profile.companion, settings::demoCompanion());
  EXPECT_FALSE(profile.companionUnreadable);
  EXPECT_EQ(profile.streakDays, 12);
  EXPECT_DOUBLE_EQ(profile.hoursThisMonth, 17.6);
  EXPECT_EQ(profile.booksFinished, 9);
  test::await(demo->setString("user_name", "Bea"));
  EXPECT_EQ(stored->getString("user_name"), "Ann") << "the demo run writes nothing back";
  // The line above checks the store in memory. Opening the folder again checks that the file on
  // disk was not changed either.
  EXPECT_EQ(prefs::PreferenceStore::openInDataFolder(*paths_)->getString("user_name"), "Ann");
}

TEST_F(DataFolderTest, TheDemoSetReadsTheDemoLibrarysDatabase) {
  services::Registry demo(runtime::mockDataOverrides(paths_, prefs::PreferenceStore::inMemory()));
  EXPECT_EQ(demo.read(storage::appPathsProvider), paths_);
  // Compares the pointers. Both providers must give the same database object, or a change made
  // through one would be missing from the other.
  EXPECT_EQ(demo.read(db::databaseProvider), demo.read(desktoplibrary::libraryEnvironmentProvider)->database);
}

TEST_F(DataFolderTest, OpenFolderIgnoresAMissingFolder) {
  // await passes on an exception thrown inside the task, so a missing folder that raised an error
  // would fail here.
  EXPECT_NO_THROW(test::await(openFolder(dir_.filePath("no/such/folder"))));
}

}  // namespace
}  // namespace vn::app
