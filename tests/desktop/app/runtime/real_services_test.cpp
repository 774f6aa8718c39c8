// The real service set over a temporary data folder: which members of the
// start-up recovery, the listening recorder and the close are bound, what the
// new bindings do, the providers it leaves unbound and Rescan's remembered
// folders (its transcription: real_services_transcription_test.cpp).
#include "desktop/app/keep_awake/keep_awake_providers.h"
#include "desktop/app/listening_recorder.h"
#include "desktop/app/media_controls/channel_media_controls.h"
#include "desktop/app/media_controls/media_controls_platform.h"
#include "desktop/app/runtime/close_providers.h"
#include "desktop/app/runtime/real_services.h"
#include "desktop/features/notifications/desktop_engines.h"
#include "desktop/features/notifications/notification_clock.h"
#include "desktop/services/notifications/notification_log_repository.h"
#include "desktop/features/notifications/reminder_scheduler.h"
#include "desktop/data/phone/jobs/phone_job_engine.h"
#include "desktop/data/phone/link/lan_phone_link.h"
#include "desktop/data/phone/link/mock_phone_link.h"
#include "desktop/data/phone/link/phone_link_provider.h"
#include "desktop/services/phone/phone_engine_wiring.h"
#include "desktop/services/phone/phone_link_state.h"
#include "desktop/services/phone/place_sync.h"
#include "desktop/app/runtime/runtime_hooks.h"
#include "desktop/app/runtime_service.h"
#include "desktop/data/real/real_now_playing_controller.h"
#include "desktop/data/repositories/app_providers.h"
#include "desktop/data/settings/app_settings.h"
#include "desktop/data/store/store_environment.h"
#include "desktop/data/phone/jobs/phone_job_cells.h"
#include "desktop/services/add/import_engine/import_engine.h"
#include "desktop/services/bundle/desktop_bundle_importer.h"
#include "desktop/features/library_page/wall/library_wall.h"
#include "desktop/features/transcription/real_transcription_tools.h"
#include "desktop/features/transcription/transcription_providers.h"
#include "desktop/platform/notifications/desktop_notifier.h"
#include "desktop/platform/notifications/freedesktop_notifier.h"
#include "desktop/state/read_along_visible.h"
#include "shared/core/audio/audio_player_providers.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/services/inert_defaults.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/app_paths_provider.h"
#include "shared/core/transcripts/transcript_files.h"
#include "shared/features/library/book_deletion_providers.h"
#include "shared/features/transcription/job_store.h"
#include "shared/features/transcription/transcribe_jobs_providers.h"
#include "shared/core/util/clock/manual_clock.h"
#include "tests/desktop/app/runtime/real_services_fixture.h"
#include "tests/support/wait_until.h"

#include <QDir>
#include <QTest>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

namespace vn::runtime {
namespace {

using transcription::test::eventually;
using transcription::test::kA;
using transcription::test::kB;
using transcription::test::kC;
using vn::test::await;

TEST_F(RealServicesTest, EveryRecoveryListeningAndCloseMemberWhoseServiceExistsIsBound) {
  auto recovery = real().read(bootRecoveryServicesProvider);
  auto listening = real().read(app::listeningServicesProvider);
  auto close = real().read(closeServicesProvider);
  struct Member {
    const char* name;
    bool bound;
    bool wanted;
  };
  const Member members[] = {
      {"cardMayBeUsed", bool(recovery->cardMayBeUsed), true},
      {"detectGpu", bool(recovery->detectGpu), true},
      {"hasSpeedTestStore", bool(recovery->hasSpeedTestStore), true},
      {"openSpeedTestStore", bool(recovery->openSpeedTestStore), true},
      {"booksWithUnfinishedJobs", bool(recovery->booksWithUnfinishedJobs), true},
      {"deletedBookIds", bool(recovery->deletedBookIds), true},
      {"tryAcquireTranscriptionLock", bool(recovery->tryAcquireTranscriptionLock), true},
      {"repairTranscriptFiles", bool(recovery->repairTranscriptFiles), true},
      {"reconcileTranscriptFlags", bool(recovery->reconcileTranscriptFlags), true},
      {"cleanupPendingTombstones", bool(recovery->cleanupPendingTombstones), true},
      {"resumePendingManagedImports", bool(recovery->resumePendingManagedImports), true},
      {"forgetPersistedPending", bool(recovery->forgetPersistedPending), true},
      {"restoreAtBoot", bool(recovery->restoreAtBoot), true},
      {"recoverPhoneJobs", bool(recovery->recoverPhoneJobs), true},
      {"recoverBundleImports", bool(recovery->recoverBundleImports), true},
      {"sessionClockMs", bool(listening->sessionClockMs), true},
      {"insertAppFocusSession", bool(listening->insertAppFocusSession), true},
      {"watchReadAlongVisible", bool(listening->watchReadAlongVisible), true},
      {"repairOrphans", bool(listening->repairOrphans), true},
      {"startTracker", bool(listening->startTracker), true},
      {"onAppLifecycleChanged", bool(listening->onAppLifecycleChanged), true},
      {"endOpenSession", bool(listening->endOpenSession), true},
      {"stopTranscriptionForShutdown", bool(close->stopTranscriptionForShutdown), true},
      {"flushPlayerSession", bool(close->flushPlayerSession), true},
      {"setPhoneJobsQuitting", bool(close->setPhoneJobsQuitting), true},
      {"shutdownPhoneLink", bool(close->shutdownPhoneLink), true},
      {"placeStoreLoaded", bool(close->placeStoreLoaded), true},
      {"flushPlaceStore", bool(close->flushPlaceStore), true},
  };
  for (const Member& m : members) EXPECT_EQ(m.bound, m.wanted) << m.name;
}

TEST_F(RealServicesTest, TheRepairSkipsQueuedAndDeletedBooksAndTheFlagsFollowTheStateFiles) {
  addChapteredBook(kA, 1);
  addBook(kB, 60'000);
  addBook(kC, 60'000);
  await(db_->customUpdate(QStringLiteral("UPDATE books SET deleted_at = 5 WHERE id = ?"), db::sqlArgs(kC)));
  await(prefs_->setStringList(QString::fromLatin1(transcription::job_key::kPending), {kA}));
  await(prefs_->setStringList(QString::fromLatin1(transcription::job_key::kPaused), {kB}));
  auto recovery = real().read(bootRecoveryServicesProvider);
  EXPECT_EQ(recovery->booksWithUnfinishedJobs(), (std::set<QString>{kA, kB}))
      << "the saved pending and paused books, which the queue restores only later";
  EXPECT_EQ(await(recovery->deletedBookIds()), std::vector<QString>{kC});

  writeComplete(kA, 0, 60'000, "f0", "separateFiles");
  await(dao_->markTranscriptPartial(kA, *transcripts::chapterTranscriptFile(*paths_, kA, 0)));
  EXPECT_FALSE(await(dao_->findById(kA))->transcriptReady);
  EXPECT_EQ(await(recovery->reconcileTranscriptFlags()), 1);
  EXPECT_TRUE(await(dao_->findById(kA))->transcriptReady) << "a complete state file marks the book ready";
}

// The real set's deletion reaches the queue: the book's running job is
// cancelled and has stopped before the deletion finishes, and the queue goes
// on with the next book.
TEST_F(RealServicesTest, DeletingABookCancelsItsRunningTranscription) {
  addBook(kA, 60'000);
  addBook(kB, 60'000);
  EXPECT_EQ(enqueue(kA), transcription::EnqueueResult::enqueued);
  EXPECT_EQ(enqueue(kB), transcription::EnqueueResult::enqueued);
  ASSERT_TRUE(eventually([&] { return engine_->runs.size() == 1; }));
  ASSERT_EQ(engine_->last().request.bookId, kA);
  bool deletedWhenCancelled = true;
  engine_->runs[0]->onCancel = [&] { deletedWhenCancelled = !await(dao_->findById(kA)).has_value(); };

  const library::BookDeletionResult result = await(real().read(library::deleteBookProvider)(kA));
  EXPECT_TRUE(result.deleted);
  EXPECT_TRUE(engine_->runs[0]->cancelled) << "the running job was cancelled";
  EXPECT_FALSE(deletedWhenCancelled) << "the job stops before the tombstone is written";
  EXPECT_EQ(job(kA), nullptr);
  EXPECT_FALSE(stored(transcription::job_key::kPending).contains(kA));
  ASSERT_TRUE(eventually([&] { return engine_->runs.size() == 2; }));
  EXPECT_EQ(engine_->last().request.bookId, kB) << "the other book's job is left alone";
  EXPECT_FALSE(engine_->runs[1]->cancelled);
}

TEST_F(RealServicesTest, TheRecorderWritesTheFocusSessionAndFollowsTheReadAlongView) {
  auto listening = real().read(app::listeningServicesProvider);
  await(listening->insertAppFocusSession(1'000, 61'000));
  const auto rows = await(db_->customSelect(QStringLiteral("SELECT focus_ms FROM app_focus_sessions")));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(std::get<qint64>(rows[0].value("focus_ms")), 60'000);

  std::vector<bool> seen;
  app::RuntimeService hold = listening->watchReadAlongVisible([&](bool visible) { seen.push_back(visible); });
  real().notifier(state::readAlongVisibleProvider)->attach();
  real().notifier(state::readAlongVisibleProvider)->detach();
  EXPECT_EQ(seen, (std::vector<bool>{false, true, false})) << "now, then on each change";
  hold.reset();
  real().notifier(state::readAlongVisibleProvider)->attach();
  EXPECT_EQ(seen.size(), 3u) << "the hold ends the subscription";
}

TEST_F(RealServicesTest, TheQueueIsEmptiedOnceAtStartUpAndTheCloseLeavesAnUnstartedQueueAlone) {
  const QString pending = QString::fromLatin1(transcription::job_key::kPending);
  await(prefs_->setStringList(pending, {kA}));
  services::Registry registry(realDataOverrides(paths_, prefs_));
  auto close = registry.read(closeServicesProvider);
  await(close->stopTranscriptionForShutdown());
  EXPECT_FALSE(registry.exists(transcription::transcribeJobsControllerProvider))
      << "quitting does not start a queue that never ran";
  await(registry.read(bootRecoveryServicesProvider)->forgetPersistedPending());
  EXPECT_EQ(prefs_->getStringList(pending), QStringList{});
}

// A provider whose default does nothing hides a feature that never starts in
// the real program, so each marked one is bound here or kept inert on purpose
// with its reason, never both.
TEST_F(RealServicesTest, EveryInertDefaultIsBoundOrKeptInertWithItsReason) {
  std::set<std::uint64_t> bound;
  for (const services::Override& o : realDataOverrides(paths_, prefs_)) bound.insert(o.key().id);
  std::set<std::uint64_t> kept;
  for (const KeptInert& k : realKeptInert()) {
    EXPECT_GT(std::strlen(k.reason), 0u) << k.provider->name() << " is kept inert without a reason";
    kept.insert(k.provider->key().id);
  }
  ASSERT_GE(services::inertDefaults().size(), 10u) << "the marked providers are linked into this program";
  for (const services::InertDefault& inert : services::inertDefaults()) {
    const bool isBound = bound.count(inert.key.id) > 0;
    const bool isKept = kept.count(inert.key.id) > 0;
    EXPECT_TRUE(isBound || isKept) << inert.name << " keeps its inert default in the real program";
    EXPECT_FALSE(isBound && isKept) << inert.name << " is bound and also listed as kept inert";
  }
}

// Every binding of the real set, by provider name. A binding dropped puts a
// screen or a service back on its default without a sound (and the default is
// often the same class over demo data), so each one is named here; a binding
// added is named here too.
std::set<std::string> realBindingNames(const OverrideList& overrides) {
  std::set<std::string> names;
  for (const services::Override& o : overrides) {
    const std::string name = services::detail::providerName(o.key().id);
    names.insert(o.key().arg.empty() ? name : name + "(" + o.key().arg + ")");
  }
  return names;
}

TEST_F(RealServicesTest, TheRealSetBindsExactlyTheProvidersItNames) {
  const std::set<std::string> expected{
      "appPathsProvider", "appQuitProvider", "audioBackendProvider", "audiobookshelfTokenStoreProvider",
      "batchImporterProvider", "bootRecoveryServicesProvider", "bringWindowForwardProvider",
      "chapterAppenderProvider", "chapterEditorProvider", "closeServicesProvider",
      "deletionCancelTranscriptionProvider", "desktopBundleImportProvider", "desktopNotifierProvider",
      "desktopOwnershipProvider", "importEngineProvider", "insightsRepositoryProvider", "libraryEnvironmentProvider",
      "libraryFolderAccessProvider", "libraryRepositoryProvider", "listeningServicesProvider",
      "localAudioPickerProvider", "mediaControlsPlatformProvider", "notificationLogRepositoryProvider",
      "nowPlayingControllerProvider", "pcCatalogListsBookProvider", "phoneKeepAwakeJobsProvider",
      "phoneLinkProvider", "placeStoreProvider", "playerSessionHooksProvider", "postImportWorkProvider",
      "powerRequestApiProvider", "quitActionProvider", "quitItemsProvider", "runProvenanceHookProvider",
      "runtimeHooksProvider", "screenWakeLockProvider", "settingsRepositoryProvider", "settingsSourceProvider",
      "sharedPrefsProvider", "speedTestQueueProvider", "speedTestSampleProvider", "storeEnvironmentProvider",
      "transcriptionServiceProvider", "transcriptionToolsProvider", "trayPlatformProvider",
      "windowsFirewallProvider"};
  const std::set<std::string> bound = realBindingNames(realDataOverrides(paths_, prefs_));
  for (const std::string& name : expected) {
    EXPECT_TRUE(bound.count(name)) << name << " lost its real binding";
  }
  for (const std::string& name : bound) {
    EXPECT_TRUE(expected.count(name)) << name << " is bound by the real set: name it in this list";
  }
}

// What ran before the registry (the data folder, the books folder the boot
// remembered) and what the registry's services read are one set of paths.
TEST_F(RealServicesTest, TheRealSetReadsThePathsStartUpInstalled) {
  EXPECT_EQ(real().read(storage::appPathsProvider), paths_);
}

// The phone link's jobs reach the keep-awake rule: a ready job the phone has
// not fetched yet holds the computer awake, and the list follows each change.
TEST_F(RealServicesTest, ThePhoneLinksJobsFeedTheKeepAwakeRule) {
  auto state = std::make_shared<phonescreen::PhoneLinkStateNotifier>(nullptr);
  OverrideList overrides = realDataOverrides(paths_, prefs_);
  overrides.push_back(phonescreen::phoneLinkStateProvider.overrideWith([state](services::Ref&) { return state; }));
  services::Registry registry(std::move(overrides));
  std::vector<keepawake::PhoneJobKeepAwakeView> seen;
  QObject context;
  registry.watch(keepawake::phoneKeepAwakeJobsProvider, &context,
                 [&seen](const std::vector<keepawake::PhoneJobKeepAwakeView>& views) { seen = views; });
  EXPECT_TRUE(registry.read(keepawake::phoneKeepAwakeJobsProvider).empty());

  const QDateTime finished = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
  phonelink::PhoneLinkState next;
  phonelink::PhoneJobView ready;
  ready.jobId = QStringLiteral("j1");
  ready.state = sync::WireJobState::ready;
  ready.terminalAt = finished;
  phonelink::PhoneJobView queued;
  queued.jobId = QStringLiteral("j2");
  next.jobs = {ready, queued};
  state->set(next);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(seen[0].ready);
  EXPECT_FALSE(seen[0].acked);
  EXPECT_EQ(seen[0].terminalAtMs, finished.toMSecsSinceEpoch());
  EXPECT_FALSE(seen[1].ready);
  EXPECT_EQ(seen[1].terminalAtMs, std::nullopt);

  next.jobs[0].acked = true;
  state->set(next);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(seen[0].acked) << "the phone fetched its results";
}

TEST_F(RealServicesTest, SlotsWithoutAServiceStayInertAndTheScreensGetTheRealOnes) {
  std::set<std::uint64_t> replaced;
  for (const services::Override& o : realDataOverrides(paths_, prefs_)) replaced.insert(o.key().id);
  EXPECT_TRUE(replaced.count(phone::placeStoreProvider.key().id)) << "the real set keeps listening places";
  EXPECT_TRUE(replaced.count(phonescreen::pcCatalogListsBookProvider("x").key().id)) << "the real set checks the catalogue";

  EXPECT_NE(std::dynamic_pointer_cast<notifications::FreedesktopNotifier>(
                real().read(notifications::desktopNotifierProvider)),
            nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<notifications::SqlNotificationLogRepository>(
                real().read(notifications::notificationLogRepositoryProvider)),
            nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<mediacontrols::ChannelMediaControls>(
                real().read(mediacontrols::mediaControlsPlatformProvider)),
            nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<transcription::RealTranscriptionTools>(
                real().read(transcription::transcriptionToolsProvider)),
            nullptr);
}

TEST_F(RealServicesTest, TheNotificationEnginesBringTheRemindersOverTheLibraryAndThePreferences) {
  // A Monday at the rhythm reminder's time, on a clock that stands still.
  auto clock = std::make_shared<clock::ManualClock>(QDateTime(QDate(2025, 3, 10), QTime(17, 6)).toMSecsSinceEpoch());
  registry_ = std::make_unique<services::Registry>([&] {
    OverrideList overrides = realDataOverrides(paths_, prefs_);
    overrides.push_back(db::databaseProvider.overrideWithValue(db_));
    overrides.push_back(notifications::notificationClockProvider.overrideWithValue(
        std::shared_ptr<clock::Clock>(clock)));
    return overrides;
  }());
  ASSERT_NE(real().read(notifications::desktopEnginesProvider), nullptr);
  // The scheduler evaluated as it started.
  EXPECT_TRUE(vn::test::waitUntil([&] {
    return prefs_->getString(QString::fromLatin1(notifications::kRhythmDayKey)) == QStringLiteral("2025-03-10");
  })) << "the engines' scheduler settles today's rhythm reminder in the real preferences";
  EXPECT_EQ(clock->activeTimers(), 3) << "the first rule tick, the periodic tick and the reminder tick";
}

TEST_F(RealServicesTest, ThePhoneLinkIsTheLanLinkWhoseJobsTheRecoveryStartsAndTheCloseStops) {
  auto link = std::dynamic_pointer_cast<phonelink::LanPhoneLink>(real().read(phonelink::phoneLinkProvider));
  ASSERT_TRUE(link) << "real data: the LAN link";
  EXPECT_TRUE(std::dynamic_pointer_cast<phonelink::MockPhoneLink>(services::Registry().read(phonelink::phoneLinkProvider)))
      << "demo data: the scripted link";
  EXPECT_EQ(real().read(phone::phoneJobStorePhaseProvider), phone::PhoneJobStorePhase::unused);
  await(real().read(bootRecoveryServicesProvider)->recoverPhoneJobs());
  auto jobs = std::dynamic_pointer_cast<phoneengine::PhoneJobEngine>(await(link->startedJobs()));
  ASSERT_TRUE(jobs) << "the recovery step starts the job side of the same link";
  ASSERT_NE(real().read(phone::phoneJobStorePhaseProvider), phone::PhoneJobStorePhase::unused)
      << "bundle work and chapter edits get the job side's parts";
  EXPECT_EQ(real().read(phone::phoneJobStoreProvider), jobs->store());
  EXPECT_EQ(real().read(phone::phoneBookMatcherProvider), jobs->matcher());
  EXPECT_TRUE(QFileInfo(QDir(paths_->appDocumentsRoot()).filePath("phone")).isDir()) << "the phone folder";

  auto close = real().read(closeServicesProvider);
  EXPECT_FALSE(real().read(phone::phoneJobsQuitProvider)->quitting());
  close->setPhoneJobsQuitting();
  EXPECT_TRUE(real().read(phone::phoneJobsQuitProvider)->quitting());
  await(close->shutdownPhoneLink());
  EXPECT_EQ(real().read(phonelink::phoneLinkProvider), link) << "the close step reaches the same link";
  EXPECT_EQ(await(link->startedJobs()), nullptr);
}

TEST_F(RealServicesTest, BundleFilesOpenThroughTheRealImporterAndTheDemoSetHasNone) {
  EXPECT_FALSE(services::Registry().read(bundle::desktopBundleImportProvider));
  const std::shared_ptr<bundle::DesktopBundleImporter> importer = real().read(bundle::desktopBundleImportProvider);
  ASSERT_TRUE(importer);
  std::vector<bundle::BundleImportEvent> seen;
  const auto listening = importer->listen([&seen](const bundle::BundleImportEvent& e) { seen.push_back(e); });
  const QString text = QDir(dir_.path()).filePath("notes.varnolet");
  QFile file(text);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray(200, 'n'));
  file.close();
  const bundle::DesktopImportOutcome outcome = await(importer->run(text));
  EXPECT_EQ(outcome, bundle::DesktopImportOutcome::error(bundle::importcopy::kNotBundle));
  ASSERT_EQ(seen.size(), 1u) << "nothing started: the file never opened";
  EXPECT_TRUE(std::holds_alternative<bundle::BundleImportFinished>(seen[0]));
  EXPECT_FALSE(real().read(bundle::bundleBusyGateProvider)->busy());
}

TEST_F(RealServicesTest, TheStoreDownloadsIntoTheChosenFolderAndTheFolderGrantSweepKeepsThatFolder) {
  const std::shared_ptr<desktopstore::StoreEnvironment> store = real().read(desktopstore::storeEnvironmentProvider);
  EXPECT_NE(std::dynamic_pointer_cast<desktopstore::FolderStoreDownloader>(store->downloader), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<store::PrefsStoreDownloadJournal>(store->journal), nullptr);
  auto sources = real().read(folderGrantSourcesProvider);
  EXPECT_EQ(await(sources.downloadFolder()), std::nullopt);

  const QString folder = QDir(dir_.path()).filePath("Downloads");
  ASSERT_TRUE(QDir().mkpath(folder));
  await(real().notifier(desktopstore::storeDownloadFolderProvider)->set(folder));
  EXPECT_EQ(prefs_->getString(desktopstore::PrefsStoreSettings::kKey), folder) << "kept in the preferences";
  EXPECT_EQ(await(sources.downloadFolder()), folder) << "the sweep keeps the grant of the download folder";
}

TEST_F(RealServicesTest, PlaybackUsesTheBackEndTheBootReadiedAndEachSetHasItsOwnPlayer) {
  const auto setOver = [this](audio::AudioPlayerFactory backend) {
    OverrideList overrides = realDataOverrides(paths_, prefs_, std::move(backend));
    overrides.push_back(db::databaseProvider.overrideWithValue(db_));
    return overrides;
  };
  services::Registry silent(setOver({}));
  EXPECT_EQ(std::dynamic_pointer_cast<repositories::RealNowPlayingController>(
                silent.read(repositories::nowPlayingControllerProvider)),
            nullptr)
      << "without a back end nothing plays";

  int made = 0;
  const audio::AudioPlayerFactory backend = [&]() -> std::shared_ptr<audio::AudioPlayer> {
    ++made;
    return std::make_shared<vn::test::FakeAudioPlayer>();
  };
  services::Registry first(setOver(backend));
  services::Registry second(setOver(backend));
  EXPECT_NE(std::dynamic_pointer_cast<repositories::RealNowPlayingController>(
                first.read(repositories::nowPlayingControllerProvider)),
            nullptr);
  const auto player = first.read(audio::audioPlayerProvider);
  EXPECT_EQ(first.read(audio::audioPlayerProvider), player);
  EXPECT_NE(second.read(audio::audioPlayerProvider), player) << "each service set has a player of its own";
  EXPECT_EQ(made, 2);
}

// System media controls that keep the handler of their button presses.
class PressedKeys final : public mediacontrols::MediaControlsPlatform {
 public:
  mediacontrols::MediaEventHandler handler;
  QCoro::Task<bool> init() override { co_return true; }
  void listen(mediacontrols::MediaEventHandler h) override { handler = std::move(h); }
  QCoro::Task<void> setMetadata(QString, QString, std::optional<QString>) override { co_return; }
  QCoro::Task<void> setPlayback(std::chrono::milliseconds, bool, std::chrono::milliseconds, double, double) override {
    co_return;
  }
  QCoro::Task<void> setSkipIntervals(int, int) override { co_return; }
  QCoro::Task<void> clear() override { co_return; }
};

// A start after a run that ended with a book under way: the runtime hooks
// load that book again, paused at its place, so the dock has it; the media
// keys' Play and the window's play key then play it before any page opens it.
TEST_F(RealServicesTest, AfterARestartTheBookUnderWayIsInTheDockAndPlayPlaysIt) {
  addChapteredBook(kA, 2);
  for (const char* name : {"s0", "s1"}) {
    QFile file(dir_.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4000, 'x'));
  }
  await(db_->customStatement("UPDATE books SET last_position_ms = 30000 WHERE id = ?", db::SqlArgs{kA}));
  controller();
  auto jobs = controller_;
  auto player = std::make_shared<vn::test::FakeAudioPlayer>();
  auto keys = std::make_shared<PressedKeys>();
  OverrideList overrides =
      realDataOverrides(paths_, prefs_, [player]() -> std::shared_ptr<audio::AudioPlayer> { return player; });
  overrides.push_back(db::databaseProvider.overrideWithValue(db_));
  overrides.push_back(
      transcription::transcribeJobsControllerProvider.overrideWith([jobs](services::Ref&) { return jobs; }));
  overrides.push_back(mediacontrols::mediaControlsPlatformProvider.overrideWithValue(
      std::shared_ptr<mediacontrols::MediaControlsPlatform>(keys)));
  registry_ = std::make_unique<services::Registry>(std::move(overrides));
  registry_->read(runtimeHooksProvider);

  auto nowPlaying = registry_->read(repositories::nowPlayingControllerProvider);
  ASSERT_TRUE(eventually([&] {
    const repositories::PlaybackSnapshot s = nowPlaying->current();
    return s.book && s.book->id == kA;
  })) << "the dock has the book under way";
  EXPECT_FALSE(nowPlaying->current().playing) << "loaded paused";

  // Play at once, while the restored book may still be loading.
  ASSERT_TRUE(eventually([&] { return static_cast<bool>(keys->handler); })) << "the media keys are listened to";
  keys->handler(QStringLiteral("play"), 0);
  EXPECT_TRUE(vn::test::waitUntil([&] { return nowPlaying->current().playing; })) << "the media keys' Play plays it";
  EXPECT_EQ(std::count(player->calls.begin(), player->calls.end(), "play"), 1);
  nowPlaying->toggle();
  EXPECT_TRUE(eventually([&] { return !nowPlaying->current().playing; })) << "the play key pauses it";
  nowPlaying->toggle();
  EXPECT_TRUE(eventually([&] { return nowPlaying->current().playing; })) << "and plays it again";

  // The hooks started the phone link's recovery too; close it as the window's
  // close does, so none of its work outlives the set.
  auto close = registry_->read(closeServicesProvider);
  close->setPhoneJobsQuitting();
  await(close->shutdownPhoneLink());
}

TEST_F(RealServicesTest, RescanKnowsTheFoldersTheAddFlowRemembers) {
  const QString folder = QDir(dir_.path()).filePath("Audiobooks");
  ASSERT_TRUE(QDir().mkpath(folder));
  QObject page;
  real().watch(libraryscreen::libraryRootsProvider, &page, [](const auto&) {});
  ASSERT_TRUE(eventually([&] { return real().read(libraryscreen::libraryRootsProvider).value.has_value(); }));
  EXPECT_EQ(libraryscreen::knownLibraryRoots(real()), QStringList{}) << "none remembered yet";

  auto engine = real().read(importengine::importEngineProvider);
  ASSERT_NE(engine, nullptr);
  await(engine->rememberRoot(folder, importscanner::ScanMode::library));
  real().invalidate(libraryscreen::libraryRootsProvider);
  ASSERT_TRUE(eventually([&] { return libraryscreen::knownLibraryRoots(real()) == QStringList{folder}; }));
}

}  // namespace
}  // namespace vn::runtime
