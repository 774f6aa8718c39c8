// The real service set over a temporary data folder: which members of the
// start-up recovery, the listening recorder and the close are bound, what the
// new bindings do, the providers it leaves unbound, Rescan's remembered folders,
// and the refreshers reaching the transcript views the screens read.
#include "desktop/app/keep_awake/keep_awake_providers.h"
#include "desktop/app/listening_recorder.h"
#include "desktop/app/media_controls/channel_media_controls.h"
#include "desktop/app/media_controls/media_controls_platform.h"
#include "desktop/app/runtime/close_providers.h"
#include "desktop/app/runtime/real_services.h"
#include "desktop/features/notifications/desktop_engines.h"
#include "desktop/features/notifications/notification_clock.h"
#include "desktop/features/notifications/notification_log_repository.h"
#include "desktop/features/notifications/reminder_scheduler.h"
#include "desktop/data/phone/jobs/phone_job_engine.h"
#include "desktop/data/phone/link/lan_phone_link.h"
#include "desktop/data/phone/link/mock_phone_link.h"
#include "desktop/data/phone/link/phone_link_provider.h"
#include "desktop/features/phone/phone_engine_wiring.h"
#include "desktop/features/phone/phone_link_state.h"
#include "desktop/features/phone/place_sync.h"
#include "desktop/features/bundle/phone_job_parts.h"
#include "desktop/app/runtime/runtime_hooks.h"
#include "desktop/app/runtime_service.h"
#include "desktop/data/library/real_retranscribers.h"
#include "desktop/data/real/real_now_playing_controller.h"
#include "desktop/data/repositories/app_providers.h"
#include "desktop/data/settings/app_settings.h"
#include "desktop/data/store/store_environment.h"
#include "desktop/features/bundle/desktop_bundle_importer.h"
#include "desktop/features/add/import_engine/import_engine.h"
#include "desktop/features/library_page/wall/library_wall.h"
#include "desktop/features/transcription/real_transcription_tools.h"
#include "desktop/features/transcription/transcription_providers.h"
#include "desktop/ui/kit/controls/vn_pressable.h"
#include "desktop/ui/kit/overlays/vn_popups.h"
#include "desktop/data/repositories/map_book.h"
#include "desktop/features/transcription/transcription_dialogs.h"
#include "desktop/features/transcription/transcription_board.h"
#include "desktop/platform/notifications/desktop_notifier.h"
#include "desktop/platform/notifications/freedesktop_notifier.h"
#include "desktop/state/read_along_visible.h"
#include "shared/core/audio/audio_player_providers.h"
#include "shared/core/transcripts/lines/transcript_line_providers.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/services/inert_defaults.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/app_paths_provider.h"
#include "shared/core/transcripts/changed/transcripts_changed.h"
#include "shared/core/transcripts/transcript_files.h"
#include "shared/core/whisper/engine/desktop_engine.h"
#include "shared/features/library/book_deletion_providers.h"
#include "shared/features/transcription/job_store.h"
#include "shared/features/transcription/speed_test_service.h"
#include "shared/features/transcription/transcribe_jobs_providers.h"
#include "shared/core/util/clock/manual_clock.h"
#include "tests/support/audio/fake_audio_player.h"
#include "tests/support/transcription_jobs/transcribe_jobs_fixture.h"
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
using transcriptlines::chapterTranscriptProvider;
using vn::test::await;

// Joins the real overrides to the base fixture's library, preferences, paths and scripted queue. A
// test either calls real(), which builds the registry on first use, or assigns `registry_` itself
// beforehand when it needs other overrides; real() then returns that one.
class RealServicesTest : public transcription::test::TranscribeJobsTest {
 protected:
  void TearDown() override {
    // The registry's services use the base fixture's database and queue, so they are released
    // before the base takes those down.
    registry_.reset();
    TranscribeJobsTest::TearDown();
  }
  // The real set over the fixture's library file, with the fixture's queue
  // (its engine is scripted, so nothing transcribes for real) and a player
  // that plays nothing.
  // The real set's overrides over the fixture's library file and queue.
  OverrideList realOverFixture() {
    // Called for its effect: it makes the queue that `controller_` holds. The copy captured below
    // keeps that queue alive for as long as the override exists.
    controller();
    auto jobs = controller_;
    OverrideList overrides = realDataOverrides(paths_, prefs_);
    overrides.push_back(db::databaseProvider.overrideWithValue(db_));
    overrides.push_back(
        transcription::transcribeJobsControllerProvider.overrideWith([jobs](services::Ref&) { return jobs; }));
    return overrides;
  }
  // Later calls return the same registry, so values read in one step of a test are the instances
  // the next step sees.
  services::Registry& real() {
    if (!registry_) {
      OverrideList overrides = realOverFixture();
      overrides.push_back(audio::audioPlayerProvider.overrideWithValue(
          std::shared_ptr<audio::AudioPlayer>(std::make_shared<vn::test::FakeAudioPlayer>())));
      registry_ = std::make_unique<services::Registry>(std::move(overrides));
    }
    return *registry_;
  }
  // The words of chapter 0 of book A as the reader reads them; -1 while
  // they load or when they failed.
  int chapterWords() {
    // 0 and -1 differ: 0 is a chapter that loaded and has no words, -1 has no value yet. The tests
    // write versions of a chapter with different word counts and tell from the number which
    // version the view shows.
    const auto lines = real().read(chapterTranscriptProvider({kA, 0}));
    if (!lines.value) return -1;
    int words = 0;
    for (const auto& line : *lines.value) words += int(line.words.size());
    return words;
  }
  std::unique_ptr<services::Registry> registry_;
};

// The services are structs of callables that may be empty. Converting one to bool asks whether it
// is set without calling it, so the whole set can be checked without starting any work.
TEST_F(RealServicesTest, EveryRecoveryListeningAndCloseMemberWhoseServiceExistsIsBound) {
  auto recovery = real().read(bootRecoveryServicesProvider);
  auto listening = real().read(app::listeningServicesProvider);
  auto close = real().read(closeServicesProvider);
  // The name is printed on failure, since a bare false would not say which member is missing.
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
  // A non-fatal check, so one run reports each member that is not bound.
  for (const Member& m : members) EXPECT_EQ(m.bound, m.wanted) << m.name;
}

// Gives the three books different fates: kA is pending, kB is paused and kC is deleted. The repair
// needs to know these before the queue is restored, so they are read from the preferences and the
// library.
TEST_F(RealServicesTest, TheRepairSkipsQueuedAndDeletedBooksAndTheFlagsFollowTheStateFiles) {
  addChapteredBook(kA, 1);
  addBook(kB, 60'000);
  addBook(kC, 60'000);
  // The time itself does not matter; a value in deleted_at is what marks the book as deleted.
  await(db_->customUpdate(QStringLiteral("UPDATE books SET deleted_at = 5 WHERE id = ?"), db::sqlArgs(kC)));
  await(prefs_->setStringList(QString::fromLatin1(transcription::job_key::kPending), {kA}));
  await(prefs_->setStringList(QString::fromLatin1(transcription::job_key::kPaused), {kB}));
  auto recovery = real().read(bootRecoveryServicesProvider);
  EXPECT_EQ(recovery->booksWithUnfinishedJobs(), (std::set<QString>{kA, kB}))
      << "the saved pending and paused books, which the queue restores only later";
  EXPECT_EQ(await(recovery->deletedBookIds()), std::vector<QString>{kC});

  writeComplete(kA, 0, 60'000, "f0", "separateFiles");
  // Makes the two records disagree: the chapter's state file is complete while the book's row says
  // partial. Reconciling has to side with the file.
  await(dao_->markTranscriptPartial(kA, *transcripts::chapterTranscriptFile(*paths_, kA, 0)));
  EXPECT_FALSE(await(dao_->findById(kA))->transcriptReady);
  // kA is the one book with a state file, so one correction is expected.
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
  // Two books are queued but one run exists, since the queue works on one book at a time. kB must
  // wait until kA's job is gone.
  ASSERT_TRUE(eventually([&] { return engine_->runs.size() == 1; }));
  ASSERT_EQ(engine_->last().request.bookId, kA);
  // Starts as true, so the check below also fails when the cancel callback is never called.
  bool deletedWhenCancelled = true;
  // Looks the book up at the very moment of the cancel. A deleted book is not found, so a found
  // one proves that the deletion had not been written yet.
  engine_->runs[0]->onCancel = [&] { deletedWhenCancelled = !await(dao_->findById(kA)).has_value(); };

  const library::BookDeletionResult result = await(real().read(library::deleteBookProvider)(kA));
  EXPECT_TRUE(result.deleted);
  EXPECT_TRUE(engine_->runs[0]->cancelled) << "the running job was cancelled";
  EXPECT_FALSE(deletedWhenCancelled) << "the job stops before the tombstone is written";
  EXPECT_EQ(job(kA), nullptr);
  // The saved list is checked as well as the live one: an id left here would bring the deleted
  // book's job back at the next start.
  EXPECT_FALSE(stored(transcription::job_key::kPending).contains(kA));
  // The second run appears without another enqueue, so the cancelled job has given up its place.
  ASSERT_TRUE(eventually([&] { return engine_->runs.size() == 2; }));
  EXPECT_EQ(engine_->last().request.bookId, kB) << "the other book's job is left alone";
  EXPECT_FALSE(engine_->runs[1]->cancelled);
}

TEST_F(RealServicesTest, TheRecorderWritesTheFocusSessionAndFollowsTheReadAlongView) {
  auto listening = real().read(app::listeningServicesProvider);
  // Start and end in milliseconds: 61'000 - 1'000 gives the 60'000 expected in the row.
  await(listening->insertAppFocusSession(1'000, 61'000));
  const auto rows = await(db_->customSelect(QStringLiteral("SELECT focus_ms FROM app_focus_sessions")));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(std::get<qint64>(rows[0].value("focus_ms")), 60'000);

  std::vector<bool> seen;
  // The callback gets the present value while the watch is being set up, then one call for each
  // change: false at once, true on attach, false on detach. The returned handle owns the
  // subscription and has to be kept for as long as the calls are wanted.
  app::RuntimeService hold = listening->watchReadAlongVisible([&](bool visible) { seen.push_back(visible); });
  real().notifier(state::readAlongVisibleProvider)->attach();
  real().notifier(state::readAlongVisibleProvider)->detach();
  EXPECT_EQ(seen, (std::vector<bool>{false, true, false})) << "now, then on each change";
  hold.reset();
  // A change after the handle is released. The count stays at 3, where a subscription still alive
  // would make it 4.
  real().notifier(state::readAlongVisibleProvider)->attach();
  EXPECT_EQ(seen.size(), 3u) << "the hold ends the subscription";
}

TEST_F(RealServicesTest, TheQueueIsEmptiedOnceAtStartUpAndTheCloseLeavesAnUnstartedQueueAlone) {
  const QString pending = QString::fromLatin1(transcription::job_key::kPending);
  await(prefs_->setStringList(pending, {kA}));
  // Built without the fixture's queue, so the queue's provider has not been read and exists() can
  // tell whether the close built it.
  services::Registry registry(realDataOverrides(paths_, prefs_));
  auto close = registry.read(closeServicesProvider);
  // The saved list still names kA here. Building the queue just to stop it could take up that
  // saved work during a quit.
  await(close->stopTranscriptionForShutdown());
  EXPECT_FALSE(registry.exists(transcription::transcribeJobsControllerProvider))
      << "quitting does not start a queue that never ran";
  // The start-up step is what clears the saved list; the close above left it alone.
  await(registry.read(bootRecoveryServicesProvider)->forgetPersistedPending());
  EXPECT_EQ(prefs_->getStringList(pending), QStringList{});
}

// A provider whose default does nothing hides a feature that never starts in
// the real program, so each marked one is bound here or kept inert on purpose
// with its reason, never both.
TEST_F(RealServicesTest, EveryInertDefaultIsBoundOrKeptInertWithItsReason) {
  std::set<std::uint64_t> bound;
  // Providers are compared by id alone, so the argument of a parameterised provider plays no part.
  for (const services::Override& o : realDataOverrides(paths_, prefs_)) bound.insert(o.key().id);
  std::set<std::uint64_t> kept;
  for (const KeptInert& k : realKeptInert()) {
    // A kept default has to say why it is kept; an empty reason counts as none.
    EXPECT_GT(std::strlen(k.reason), 0u) << k.provider->name() << " is kept inert without a reason";
    kept.insert(k.provider->key().id);
  }
  // Guards the loop below: if the marked providers were not linked in, the list would be empty and
  // the loop would pass without checking anything.
  ASSERT_GE(services::inertDefaults().size(), 10u) << "the marked providers are linked into this program";
  for (const services::InertDefault& inert : services::inertDefaults()) {
    const bool isBound = bound.count(inert.key.id) > 0;
    const bool isKept = kept.count(inert.key.id) > 0;
    // Exactly one of the two must hold. Neither means a feature that silently does nothing, and
    // both means the reason is out of date.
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
    // A binding for one argument is written with it, so a provider "p" bound for "7" becomes
    // "p(7)", while a binding without an argument keeps its plain name.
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
  // Compared in both directions, one name at a time, so a failure says which binding was lost or
  // which one is new instead of printing two long sets.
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
  // Compares pointers: it has to be the same object, not an equal copy.
  EXPECT_EQ(real().read(storage::appPathsProvider), paths_);
}

// The phone link's jobs reach the keep-awake rule: a ready job the phone has
// not fetched yet holds the computer awake, and the list follows each change.
TEST_F(RealServicesTest, ThePhoneLinksJobsFeedTheKeepAwakeRule) {
  // Made by hand so the test can set the phone link's state directly. The override below gives the
  // registry this same notifier.
  auto state = std::make_shared<phonescreen::PhoneLinkStateNotifier>(nullptr);
  OverrideList overrides = realDataOverrides(paths_, prefs_);
  overrides.push_back(phonescreen::phoneLinkStateProvider.overrideWith([state](services::Ref&) { return state; }));
  services::Registry registry(std::move(overrides));
  std::vector<keepawake::PhoneJobKeepAwakeView> seen;
  QObject context;
  // The watch reports changes, while the read below checks the list before any change.
  registry.watch(keepawake::phoneKeepAwakeJobsProvider, &context,
                 [&seen](const std::vector<keepawake::PhoneJobKeepAwakeView>& views) { seen = views; });
  EXPECT_TRUE(registry.read(keepawake::phoneKeepAwakeJobsProvider).empty());

  const QDateTime finished = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
  phonelink::PhoneLinkState next;
  phonelink::PhoneJobView ready;
  ready.jobId = QStringLiteral("j1");
  ready.state = sync::WireJobState::ready;
  ready.terminalAt = finished;
  // Keeps its default state and has no finishing time, so its view must be not ready and without a
  // time, not with a time of zero.
  phonelink::PhoneJobView queued;
  queued.jobId = QStringLiteral("j2");
  next.jobs = {ready, queued};
  state->set(next);
  // set() reaches the watcher before it returns, so no waiting is needed. A missing view would
  // make the indexing below invalid, hence the fatal assertion.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(seen[0].ready);
  EXPECT_FALSE(seen[0].acked);
  // The link keeps a date and the keep-awake view keeps milliseconds since the epoch; this checks
  // the conversion between them.
  EXPECT_EQ(seen[0].terminalAtMs, finished.toMSecsSinceEpoch());
  EXPECT_FALSE(seen[1].ready);
  EXPECT_EQ(seen[1].terminalAtMs, std::nullopt);

  // The job stays ready and just its acknowledgement changes, so the list must be sent again for a
  // change in one field of one job.
  next.jobs[0].acked = true;
  state->set(next);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(seen[0].acked) << "the phone fetched its results";
}

TEST_F(RealServicesTest, SlotsWithoutAServiceStayInertAndTheScreensGetTheRealOnes) {
  std::set<std::uint64_t> replaced;
  for (const services::Override& o : realDataOverrides(paths_, prefs_)) replaced.insert(o.key().id);
  EXPECT_TRUE(replaced.count(phone::placeStoreProvider.key().id)) << "the real set keeps listening places";
  // The argument is a placeholder: the id belongs to the provider as a whole and is the same for
  // each book.
  EXPECT_TRUE(replaced.count(phonescreen::pcCatalogListsBookProvider("x").key().id)) << "the real set checks the catalogue";

  // A dynamic cast gives null when the object is of another class, so each of these checks fails
  // if the provider has fallen back to a different default.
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
  // Assigned to `registry_` before real() is first called, so the calls below use this set with
  // its still clock. The lambda lets the overrides be put together inside the constructor call.
  registry_ = std::make_unique<services::Registry>([&] {
    OverrideList overrides = realDataOverrides(paths_, prefs_);
    overrides.push_back(db::databaseProvider.overrideWithValue(db_));
    overrides.push_back(notifications::notificationClockProvider.overrideWithValue(
        std::shared_ptr<clock::Clock>(clock)));
    return overrides;
  }());
  // Reading the provider is what builds and starts the engines.
  ASSERT_NE(real().read(notifications::desktopEnginesProvider), nullptr);
  // The scheduler evaluated as it started.
  EXPECT_TRUE(vn::test::waitUntil([&] {
    // The scheduler writes the day once it has dealt with the reminder. The clock does not move,
    // so the wait just lets pending work in the event loop finish.
    return prefs_->getString(QString::fromLatin1(notifications::kRhythmDayKey)) == QStringLiteral("2025-03-10");
  })) << "the engines' scheduler settles today's rhythm reminder in the real preferences";
  // Exactly three: a fourth would mean that something had been scheduled twice.
  EXPECT_EQ(clock->activeTimers(), 3) << "the first rule tick, the periodic tick and the reminder tick";
}

// Follows one link through its life: found by its class, started by the recovery step, then marked
// as quitting and shut down by the close services. The pointer comparisons show that both sides
// work on the same link and not on one of their own.
TEST_F(RealServicesTest, ThePhoneLinkIsTheLanLinkWhoseJobsTheRecoveryStartsAndTheCloseStops) {
  auto link = std::dynamic_pointer_cast<phonelink::LanPhoneLink>(real().read(phonelink::phoneLinkProvider));
  ASSERT_TRUE(link) << "real data: the LAN link";
  // A registry without overrides gives the provider's default.
  EXPECT_TRUE(std::dynamic_pointer_cast<phonelink::MockPhoneLink>(services::Registry().read(phonelink::phoneLinkProvider)))
      << "demo data: the scripted link";
  // Read before the recovery and completed by it later. The handle shares its state with the
  // registry's, so this copy sees the completion.
  const bundle::PhoneJobPartsCompleter parts = real().read(bundle::phoneJobPartsProvider);
  EXPECT_FALSE(parts.isCompleted());
  // Awaited to its end, so the job side and its parts must be there straight afterwards.
  await(real().read(bootRecoveryServicesProvider)->recoverPhoneJobs());
  auto jobs = std::dynamic_pointer_cast<phoneengine::PhoneJobEngine>(await(link->startedJobs()));
  ASSERT_TRUE(jobs) << "the recovery step starts the job side of the same link";
  ASSERT_TRUE(parts.isCompleted()) << "bundle work and chapter edits get the job side's parts";
  // The same store and matcher objects, so bundle work and the phone's jobs do not keep two views
  // of the same data.
  EXPECT_EQ(parts.value().store, jobs->store());
  EXPECT_EQ(parts.value().matcher, jobs->matcher());
  EXPECT_TRUE(QFileInfo(QDir(paths_->appDocumentsRoot()).filePath("phone")).isDir()) << "the phone folder";

  auto close = real().read(closeServicesProvider);
  EXPECT_FALSE(real().read(phone::phoneJobsQuitProvider)->quitting());
  // Marked as quitting before the link is shut down, the order in which the close also calls the
  // two.
  close->setPhoneJobsQuitting();
  EXPECT_TRUE(real().read(phone::phoneJobsQuitProvider)->quitting());
  await(close->shutdownPhoneLink());
  EXPECT_EQ(real().read(phonelink::phoneLinkProvider), link) << "the close step reaches the same link";
  // After the shutdown the link answers with no job side, where it gave one before.
  EXPECT_EQ(await(link->startedJobs()), nullptr);
}

TEST_F(RealServicesTest, BundleFilesOpenThroughTheRealImporterAndTheDemoSetHasNone) {
  // Without overrides the provider gives an empty pointer, so opening a bundle is available in the
  // real set alone.
  EXPECT_FALSE(services::Registry().read(bundle::desktopBundleImportProvider));
  const std::shared_ptr<bundle::DesktopBundleImporter> importer = real().read(bundle::desktopBundleImportProvider);
  ASSERT_TRUE(importer);
  std::vector<bundle::BundleImportEvent> seen;
  // The returned handle is named so that it lives to the end of the test; a discarded one would
  // end the listening at once.
  const auto listening = importer->listen([&seen](const bundle::BundleImportEvent& e) { seen.push_back(e); });
  const QString text = QDir(dir_.path()).filePath("notes.varnolet");
  QFile file(text);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // The name has the bundle's ending but the content is 200 equal letters, so the importer has to
  // judge the bytes and not the name.
  file.write(QByteArray(200, 'n'));
  // Closed before the import, so the bytes have left Qt's buffer and can be read through the path.
  file.close();
  const bundle::DesktopImportOutcome outcome = await(importer->run(text));
  EXPECT_EQ(outcome, bundle::DesktopImportOutcome::error(bundle::importcopy::kNotBundle));
  // A file that is refused reports its end and nothing before it, so a listener must be ready for
  // a finish without a start.
  ASSERT_EQ(seen.size(), 1u) << "nothing started: the file never opened";
  EXPECT_TRUE(std::holds_alternative<bundle::BundleImportFinished>(seen[0]));
  // The gate must be free again after a failure too, or the next import would be held up.
  EXPECT_FALSE(real().read(bundle::bundleBusyGateProvider)->busy());
}

TEST_F(RealServicesTest, SavingTheSettingsConfiguresTheOneEngineTheSpeedTestAndTheScreensRead) {
  // Taken before the settings are saved, so the checks below show that this engine itself was
  // changed and not replaced by another.
  const std::shared_ptr<whisper::DesktopEngine> engine = real().read(whisper::desktopEngineProvider);
  ASSERT_TRUE(engine->prefs().gpuAllowed);
  auto repository = real().read(settings::settingsRepositoryProvider);
  // Loaded, changed in two fields and saved whole, so the other settings keep their values.
  settings::AppSettings changed = repository->load();
  changed.useGpu = false;
  changed.engineModel = QStringLiteral("base");
  await(repository->save(changed));
  // Checked without waiting: the save has configured the engine by the time it completes.
  EXPECT_EQ(engine->prefs(), (whisper::DesktopEnginePrefs{whisper::EngineModel::base, false}));

  // The speed test and the screens reach the engine by different providers. Both must report what
  // was saved, or a measurement would be for another setup than the one in use.
  const auto inputs = await(real().read(transcription::speedTestServiceProvider)->read());
  EXPECT_EQ(inputs.prefs, engine->prefs()) << "the speed test plans on the registry's engine";
  const transcription::EnginePlan plan = await(real().read(transcription::transcriptionToolsProvider)->enginePlan());
  EXPECT_EQ(plan.modelId, "base");
  EXPECT_EQ(plan.gpuProblem, transcription::gpuProblemName(transcription::GpuProblem::turnedOff))
      << "the screens read the same engine";
  // This set has the same preference store, with the saved settings in it, and its engine still
  // has the default preferences: saving configured the first set's engine alone.
  EXPECT_EQ(services::Registry(realDataOverrides(paths_, prefs_)).read(whisper::desktopEngineProvider)->prefs(),
            whisper::DesktopEnginePrefs{})
      << "another service set has an engine of its own";
}

TEST_F(RealServicesTest, TheStoreDownloadsIntoTheChosenFolderAndTheFolderGrantSweepKeepsThatFolder) {
  const std::shared_ptr<desktopstore::StoreEnvironment> store = real().read(desktopstore::storeEnvironmentProvider);
  // The downloader and the journal are checked by class, since defaults of other classes would
  // satisfy the same interfaces without keeping anything in the folder or the preferences.
  EXPECT_NE(std::dynamic_pointer_cast<desktopstore::FolderStoreDownloader>(store->downloader), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<store::PrefsStoreDownloadJournal>(store->journal), nullptr);
  // Taken before a folder is chosen and asked again afterwards, so it has to look the folder up at
  // each call.
  auto sources = real().read(folderGrantSourcesProvider);
  EXPECT_EQ(await(sources.downloadFolder()), std::nullopt);

  const QString folder = QDir(dir_.path()).filePath("Downloads");
  ASSERT_TRUE(QDir().mkpath(folder));
  await(real().notifier(desktopstore::storeDownloadFolderProvider)->set(folder));
  EXPECT_EQ(prefs_->getString(desktopstore::PrefsStoreSettings::kKey), folder) << "kept in the preferences";
  // A chosen folder missing from this answer could lose its access in the sweep, and later
  // downloads would have nowhere to go.
  EXPECT_EQ(await(sources.downloadFolder()), folder) << "the sweep keeps the grant of the download folder";
}

TEST_F(RealServicesTest, PlaybackUsesTheBackEndTheBootReadiedAndEachSetHasItsOwnPlayer) {
  // The audio back end is a factory passed to the real set. It decides which now-playing
  // controller is bound and makes the player when one is first needed.
  const auto setOver = [this](audio::AudioPlayerFactory backend) {
    OverrideList overrides = realDataOverrides(paths_, prefs_, std::move(backend));
    overrides.push_back(db::databaseProvider.overrideWithValue(db_));
    return overrides;
  };
  // An empty factory stands for a start at which no back end was ready.
  services::Registry silent(setOver({}));
  EXPECT_EQ(std::dynamic_pointer_cast<repositories::RealNowPlayingController>(
                silent.read(repositories::nowPlayingControllerProvider)),
            nullptr)
      << "without a back end nothing plays";

  // Counts the players made. The factory refers to it, so it is declared before the registries
  // that hold the factory.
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
  // The second read returns the player already made, so the count at the end is 2: one for each
  // registry, although three reads took place.
  EXPECT_EQ(first.read(audio::audioPlayerProvider), player);
  EXPECT_NE(second.read(audio::audioPlayerProvider), player) << "each service set has a player of its own";
  EXPECT_EQ(made, 2);
}

// System media controls that keep the handler of their button presses.
class PressedKeys final : public mediacontrols::MediaControlsPlatform {
 public:
  // Public so that a test can call it as if a media key had been pressed. It is empty until
  // listen() has been called.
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
    // Filler bytes: the fake player decodes nothing, so the content does not matter.
    file.write(QByteArray(4000, 'x'));
  }
  // A place 30 seconds in is what makes this a book under way.
  await(db_->customStatement("UPDATE books SET last_position_ms = 30000 WHERE id = ?", db::SqlArgs{kA}));
  controller();
  auto jobs = controller_;
  auto player = std::make_shared<vn::test::FakeAudioPlayer>();
  auto keys = std::make_shared<PressedKeys>();
  // The player is handed in as the back end and not as an override of the player provider, because
  // the real now-playing controller is bound only when there is a back end. The factory returns
  // this one player each time, so its calls can be counted below.
  OverrideList overrides =
      realDataOverrides(paths_, prefs_, [player]() -> std::shared_ptr<audio::AudioPlayer> { return player; });
  overrides.push_back(db::databaseProvider.overrideWithValue(db_));
  overrides.push_back(
      transcription::transcribeJobsControllerProvider.overrideWith([jobs](services::Ref&) { return jobs; }));
  overrides.push_back(mediacontrols::mediaControlsPlatformProvider.overrideWithValue(
      std::shared_ptr<mediacontrols::MediaControlsPlatform>(keys)));
  registry_ = std::make_unique<services::Registry>(std::move(overrides));
  // Read for its effect: building the hooks starts the restoring of the book and the other
  // start-up work.
  registry_->read(runtimeHooksProvider);

  auto nowPlaying = registry_->read(repositories::nowPlayingControllerProvider);
  // Restoring reads the library asynchronously, so the snapshot has no book at first; that is why
  // the book is tested before its id.
  ASSERT_TRUE(eventually([&] {
    const repositories::PlaybackSnapshot s = nowPlaying->current();
    return s.book && s.book->id == kA;
  })) << "the dock has the book under way";
  EXPECT_FALSE(nowPlaying->current().playing) << "loaded paused";

  // Play at once, while the restored book may still be loading.
  ASSERT_TRUE(eventually([&] { return static_cast<bool>(keys->handler); })) << "the media keys are listened to";
  // The state moves from paused to playing through the handler alone; no page has been opened.
  keys->handler(QStringLiteral("play"), 0);
  EXPECT_TRUE(vn::test::waitUntil([&] { return nowPlaying->current().playing; })) << "the media keys' Play plays it";
  // One press must reach the engine once. Play can arrive during the load, where a request kept
  // for later and a direct one could both get through.
  EXPECT_EQ(std::count(player->calls.begin(), player->calls.end(), "play"), 1);
  // toggle() decides by the present state, so each of the two waits must finish before the next
  // toggle is sent.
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

// The book as left by a chapter removed and added back: its other chapters
// transcribed, the new row without a transcript, the flag cleared. "Transcribe
// this chapter" from the row's menu, through the real service set and queue:
// the run writes the chapter, and the book is whole and ready again, not
// stuck as failed.
TEST_F(RealServicesTest, TranscribingTheAddedChapterFromItsMenuLeavesTheBookReady) {
  // Index 1 of the three chapters is the added one: 0 and 2 get complete files below, and the
  // ready flag is cleared to match the gap.
  addChapteredBook(kA, 3);
  for (int k : {0, 2}) writeComplete(kA, k, 60'000, QString("f%1").arg(k), "separateFiles");
  await(dao_->setTranscriptReady(kA, false));
  OverrideList overrides = realOverFixture();
  // The start flow's questions answered as a user who starts at once.
  transcription::TranscriptionDialogs answers;
  // Without these answers the start flow would open its dialogs and wait for a user, and the
  // chapter would never be queued.
  answers.speedTest = [](QWidget*, QString, int, std::function<QCoro::Task<bool>()>)
      -> QCoro::Task<std::optional<transcription::SpeedAskAnswer>> { co_return transcription::SpeedAskAnswer::now; };
  answers.startNotice = [](QWidget*, transcription::StartNotice) -> QCoro::Task<bool> { co_return true; };
  overrides.push_back(transcription::transcriptionDialogsProvider.overrideWithValue(answers));
  registry_ = std::make_unique<services::Registry>(std::move(overrides));

  // Mapped from the library rows with the program's own functions, so the cell gets data of the
  // same form as on the book page.
  const repositories::Book book =
      repositories::mapBook(*registry_->read(storage::appPathsProvider), *await(dao_->findById(kA)), std::nullopt);
  const std::vector<repositories::Chapter> chapters = repositories::mapChapters(await(dao_->chaptersFor(kA)));
  ASSERT_EQ(chapters.size(), 3u);
  QWidget window;
  window.resize(400, 120);
  // The window is the cell's parent and deletes it. The cell refers to the registry, which is
  // released later, in TearDown.
  auto* cell = new transcription::ChapterTranscriptCell(*registry_, book, chapters[1], false, &window);
  cell->resize(200, 40);
  window.show();
  // The cell loads its status asynchronously; the click waits until it has one and can be acted
  // on.
  ASSERT_TRUE(eventually([&] { return cell->status().has_value() && cell->actionable(); }));
  QTest::mouseClick(cell, Qt::LeftButton, {}, cell->rect().center());
  ASSERT_TRUE(eventually([&] { return cell->menu() != nullptr; }));
  // Found by object name and not by its label, so the wording can change without breaking the
  // lookup.
  auto* start = cell->menu()->findChild<kit::VnPressable*>(QStringLiteral("chapter-menu-start"));
  ASSERT_NE(start, nullptr) << "the added chapter offers Transcribe this chapter";
  start->activate();

  ASSERT_TRUE(eventually([&] { return engine_->runs.size() == 1; })) << "the chapter is queued and run";
  // The scripted engine writes no files, so the chapter is put there by hand. It has to be there
  // before the run ends, because the book is judged by its files at that point.
  writeComplete(kA, 1, 60'000, "f1", "separateFiles", 3);
  // What the engine ends a run with when its scope left chapters out.
  engine_->last().send(whisper::TranscribeProgress::error(whisper::progress_text::kScopeIncomplete, 0.4));
  // The job may vanish or stay as finished, and either will do. The active book is checked too, so
  // the queue has really let go of kA before the row is read.
  ASSERT_TRUE(eventually([&] { return !job(kA) || (!job(kA)->running && controller().activeBook() != kA); }));
  EXPECT_FALSE(job(kA) && job(kA)->isFailed()) << "the book is not left failed";
  EXPECT_TRUE(await(dao_->findById(kA))->transcriptReady) << "transcript_ready follows the files";
  // The page's view is refreshed after the row is written, so it is waited for separately.
  EXPECT_TRUE(eventually([&] {
    const auto shown = registry_->read(repositories::bookProvider(kA));
    return shown.value && shown.value->transcript == repositories::TranscriptStatus::synced;
  })) << "the book page reads it as transcribed, so Open read along is on";
}

TEST_F(RealServicesTest, RescanKnowsTheFoldersTheAddFlowRemembers) {
  const QString folder = QDir(dir_.path()).filePath("Audiobooks");
  ASSERT_TRUE(QDir().mkpath(folder));
  QObject page;
  // Watching keeps the folder list alive between reads, so the value loaded once stays in place
  // until it is invalidated.
  real().watch(libraryscreen::libraryRootsProvider, &page, [](const auto&) {});
  // An empty list is also what a list still loading could look like, so the load is waited for
  // before "none" is checked.
  ASSERT_TRUE(eventually([&] { return real().read(libraryscreen::libraryRootsProvider).value.has_value(); }));
  EXPECT_EQ(libraryscreen::knownLibraryRoots(real()), QStringList{}) << "none remembered yet";

  auto engine = real().read(importengine::importEngineProvider);
  ASSERT_NE(engine, nullptr);
  await(engine->rememberRoot(folder, importscanner::ScanMode::library));
  // The list does not notice the new folder by itself: remembering writes it down, and the view
  // reads it again once it is invalidated.
  real().invalidate(libraryscreen::libraryRootsProvider);
  ASSERT_TRUE(eventually([&] { return libraryscreen::knownLibraryRoots(real()) == QStringList{folder}; }));
}

// The chapter is written with 2, 3 and 4 words in turn and then removed, so the count tells which
// version the view shows and whether a refresh has reached it.
TEST_F(RealServicesTest, TheRefreshersReloadTheTranscriptViewsTheReaderWatches) {
  addChapteredBook(kA, 2);
  writeComplete(kA, 0, 60'000, "f0", "separateFiles", 2);
  QObject reader;
  // The watches stand for an open reader: they hold both views alive, so a new value has to come
  // from a refresh and not from a view built anew.
  real().watch(chapterTranscriptProvider({kA, 0}), &reader, [](const auto&) {});
  real().watch(transcriptlines::transcriptLinesProvider(kA), &reader, [](const auto&) {});
  ASSERT_TRUE(eventually([&] { return chapterWords() == 2; }));

  // The start-up repair: a replace cut between its two renames left the new
  // file as a backup beside an older temporary one.
  const QString file = *transcripts::chapterTranscriptFile(*paths_, kA, 0);
  writeComplete(kA, 0, 60'000, "f0", "separateFiles", 3);
  // The chapter's own file is now gone. The backup numbered 200 is newer than the temporary file
  // numbered 150, so the repair should choose the backup.
  ASSERT_TRUE(QFile::rename(file, file + ".backup-200"));
  // An empty list: had the repair chosen this file, the view would show 0 words and not 3.
  writeFile(file + ".tmp-150", "[]");
  await(repairTranscriptFilesStep(real()));
  ASSERT_TRUE(QFile::exists(file)) << "the backup was restored";
  EXPECT_TRUE(eventually([&] { return chapterWords() == 3; })) << "the repair's refresh reaches the reader's view";

  // A run wrote the chapter again; its writer reports the write.
  writeComplete(kA, 0, 60'000, "f0", "separateFiles", 4);
  // The file on disk already has 4 words. Views do not watch the disk, so whoever writes a file
  // has to report it.
  EXPECT_EQ(chapterWords(), 3) << "kept until invalidated";
  transcripts::chapterTranscriptsChanged(real(), kA, {0});
  EXPECT_TRUE(eventually([&] { return chapterWords() == 4; })) << "the writer's report reaches the reader's view";

  // Transcribing the chapter again removes its file.
  await(desktoplibrary::realChapterRetranscriber(real()).call(kA, 0));
  EXPECT_FALSE(QFile::exists(file));
  // 0 and not -1: the view loaded again and found no transcript, which is not an error.
  EXPECT_TRUE(eventually([&] { return chapterWords() == 0; })) << "transcribe again reaches the reader's view";
  // The view of the whole book is separate from the chapter's, so the same refresh has to reach
  // both.
  const auto lines = real().read(transcriptlines::transcriptLinesProvider(kA));
  EXPECT_TRUE(lines.value && lines.value->empty()) << "and the book's lines";
}

// A run's writer reports each write of a chapter's file itself, so the queue
// that hears of the write must not send the views after it a second time.
TEST_F(RealServicesTest, TheQueueOverTheRealSetLeavesTheTranscriptViewsToTheRunsWriter) {
  addChapteredBook(kA, 2);
  // Shared, so the provider's function and the test see one number. The first build brings it from
  // -1 to 0, and each later report adds one.
  auto routed = std::make_shared<int>(-1);  // its first build is no report
  const services::Provider<int> filesRouted{"filesRouted", [routed](services::Ref& ref) {
                                              // Depends on the book's transcript files in the way
                                              // a view does, so it is built again whenever they
                                              // are reported as changed.
                                              ref.watch(transcripts::transcriptFilesProvider(kA));
                                              return ++*routed;
                                            }};
  QObject view;
  // Without a watcher the provider would not be rebuilt on a report, and the count would stay at 0
  // whatever the queue did.
  real().watch(filesRouted, &view, [](int) {});

  // The queue as the real set wires it, on the fixture's scripted runs.
  transcription::TranscribeJobsServices wired = transcription::transcribeJobsServicesOf(real());
  const transcription::TranscribeJobsServices scripted = services();
  wired.engine = scripted.engine;
  wired.chooseModel = scripted.chooseModel;
  wired.waitForModel = scripted.waitForModel;
  wired.ensureModelInstalled = scripted.ensureModelInstalled;
  wired.clock = scripted.clock;
  // Made outside the registry, which does not know of it, so the test disposes of it at the end.
  auto queue = std::make_shared<transcription::TranscribeJobsController>(std::move(wired));
  ASSERT_EQ(await(queue->enqueue(kA, {})), transcription::EnqueueResult::enqueued);
  ASSERT_TRUE(eventually([&] { return engine_->runs.size() == 1; }));

  whisper::TranscribeProgress written = transcription::test::event("transcribe", 0.5, "Syncing Chapter 1...");
  // Marks the event as one that follows a write of a chapter's file. It is sent for chapters 0 and
  // 1, so a queue that passed writes on would have two chances to do so.
  written.transcriptUpdated = true;
  written.chapterIndex = 0;
  engine_->last().send(written);
  written.chapterIndex = 1;
  engine_->last().send(written);
  engine_->last().send(transcription::test::doneEvent(4));
  ASSERT_TRUE(eventually([&] { return queue->state().job(kA) && queue->state().job(kA)->done; }));
  // Lets work that is still queued run first, so a late report would be counted before the check.
  transcription::test::settle();
  // The scripted engine has no writer that reports, so nothing beyond the first build is expected;
  // a report from the queue would make this more than 0.
  EXPECT_EQ(*routed, 0) << "each write reaches the views once, from the writer";
  queue->dispose();
}

}  // namespace
}  // namespace vn::runtime
