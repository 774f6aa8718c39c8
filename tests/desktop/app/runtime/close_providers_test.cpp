// The providers of the tray and the close over a registry: the run status,
// the tray service, the ten close tasks, the close button and the quit
// actions of the real set.
#include "desktop/app/runtime_service.h"
#include "desktop/data/repositories/app_providers.h"
#include "desktop/app/runtime/close_providers.h"
#include "desktop/app/runtime/host_access.h"
#include "desktop/app/runtime/real_services.h"
#include "desktop/app/keep_awake/keep_awake_providers.h"
#include "desktop/app/media_controls/media_controls_platform.h"
#include "desktop/app/runtime/tray_providers.h"
#include "desktop/platform/notifications/desktop_notifier.h"
#include "desktop/data/repositories/mock_library.h"
#include "desktop/data/store/store_environment.h"
#include "desktop/services/add/batch_importer/batch_importer_providers.h"
#include "desktop/data/phone/link/mock_phone_link.h"
#include "desktop/data/phone/link/phone_link_provider.h"
#include "desktop/services/phone/phone_uploads.h"
#include "desktop/features/quit/quit_prompt.h"
#include "desktop/features/updates/update_controller.h"
#include "shared/core/audio/audio_player_providers.h"
#include "shared/core/db/app_database.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/player/player_session_providers.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/prefs/shared_prefs_provider.h"
#include "shared/core/storage/async_queue.h"
#include "shared/core/storage/path_source.h"
#include "tests/support/data_folder/new_library_file.h"
#include "tests/support/tray/fake_tray.h"
#include "tests/support/await_task.h"
#include "tests/support/wait_until.h"
#include "tests/support/audio/fake_audio_player.h"
#include "tests/support/data_folder/scoped_app_log.h"
#include "tests/desktop/app/hand_fed_jobs.h"

#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace vn::runtime {
namespace {

using app::HandFedJobs;
using repositories::nowPlayingControllerProvider;
using quit::quitActionProvider;
using mediacontrols::mediaControlsPlatformProvider;
using notifications::desktopNotifierProvider;
using repositories::transcriptionServiceProvider;
using updates::appQuitProvider;
using batchimporter::importBatchProvider;

using namespace std::chrono_literals;
using namespace repositories;

// Inert controls that note each clear.
class ClearedControls final : public mediacontrols::NoopMediaControls {
 public:
  // The list is borrowed, not owned. The tests pass the fixture's `calls`, which outlives the
  // registry that holds this object.
  explicit ClearedControls(QStringList* log) : log_(log) {}
  QCoro::Task<void> clear() override {
    *log_ << "media-clear";
    co_return;
  }

 private:
  QStringList* log_;
};

// A scripted engine player that notes its stop.
class StopNotingPlayer final : public vn::test::FakeAudioPlayer {
 public:
  explicit StopNotingPlayer(QStringList* log) : log_(log) {}
  // The note is written before the base class is awaited, so its place in the list is the moment
  // the stop was asked for, not the moment it finished.
  QCoro::Task<void> stop() override {
    *log_ << "player-stop";
    co_await FakeAudioPlayer::stop();
  }

 private:
  QStringList* log_;
};

// The fakes are shared pointers kept by the fixture as well as by the registry, so a test can
// script them, let the providers react and then inspect them. The registry is a local of the test
// body and holds raw pointers into the fixture, so it has to go before these members do.
struct ProvidersTest : ::testing::Test {
  QTemporaryDir dir;
  QWidget widget;
  // Holds a pointer to `widget`, which is declared first and is therefore destroyed after it.
  desktopplatform::WindowManager window{&widget};
  // Counts the calls of the destroyer set in SetUp. A finished close shows here as 1, and a second
  // run of the close would show as 2.
  int destroyed = 0;
  std::shared_ptr<tray::test::FakeTrayPlatform> trayPlatform = std::make_shared<tray::test::FakeTrayPlatform>();
  std::shared_ptr<tray::test::FakeNotifier> notifier = std::make_shared<tray::test::FakeNotifier>();
  std::shared_ptr<MockNowPlayingController> controller = std::make_shared<MockNowPlayingController>(true);
  std::shared_ptr<HandFedJobs> jobs = std::make_shared<HandFedJobs>();
  std::shared_ptr<prefs::PreferenceStore> prefs = prefs::PreferenceStore::inMemory();
  // Starts with no member set; a test fills in those its tasks need. The object is shared with the
  // registry, so a member replaced later is seen by tasks that were already built.
  std::shared_ptr<CloseServices> closeServices = std::make_shared<CloseServices>();
  // One list for the whole close: the recording services, the player and the media controls write
  // to it, so the order between them can be compared.
  QStringList calls;
  // Optional because the log needs the temporary folder's path and is opened in SetUp.
  std::optional<test::ScopedAppLog> log;

  void SetUp() override {
    log.emplace(dir.path(), false);
    widget.resize(300, 200);
    widget.show();
    // Replaces the real destruction of the window with a count, so the widget stays alive and can
    // still be asked whether it is visible.
    window.setDestroyer([this] { ++destroyed; });
  }
  // Closes the log while the temporary folder still exists.
  void TearDown() override { log.reset(); }
  // Puts the fixture's fakes behind the overrides a test brings. The tests pass providers this
  // list does not name, so no provider is bound twice.
  std::unique_ptr<services::Registry> registry(std::vector<services::Override> more = {}) {
    more.push_back(windowManagerProvider.overrideWithValue(&window));
    more.push_back(trayPlatformProvider.overrideWithValue(trayPlatform));
    more.push_back(desktopNotifierProvider.overrideWithValue(notifier));
    more.push_back(nowPlayingControllerProvider.overrideWithValue(controller));
    more.push_back(transcriptionServiceProvider.overrideWithValue(jobs));
    more.push_back(prefs::sharedPrefsProvider.overrideWithValue(prefs));
    more.push_back(closeServicesProvider.overrideWithValue(closeServices));
    more.push_back(closeLimitsProvider.overrideWithValue(close::CloseLimits{2000ms, 8000ms}));
    return std::make_unique<services::Registry>(std::move(more));
  }
  // Records the call, then completes.
  std::function<QCoro::Task<void>()> record(const QString& name) {
    // A lambda's captures live in the lambda, not in the coroutine's frame. That is enough here
    // because a QCoro task starts at once and this body never suspends, so it is finished before
    // the call returns.
    return [this, name]() -> QCoro::Task<void> {
      calls << name;
      co_return;
    };
  }
};

// A catalogue book of one chapter.
store::StoreDetail catalogBook(const QString& sourceId, const QString& title) {
  // The same arguments give an equal `ref`, which is how the run status test cancels a download:
  // it builds the book again and passes that book's reference.
  catalog::CatalogBookDetail detail;
  detail.providerId = "librivox";
  detail.sourceId = sourceId;
  detail.title = title;
  detail.author = "Someone";
  // The .invalid domain is reserved and never resolves, so this address cannot reach a server.
  detail.chapters = {catalog::CatalogChapter{1, "One", "https://example.invalid/1.mp3", 60, std::nullopt}};
  return store::StoreDetail::from(detail);
}

// A running batch of four books, the first of them added.
batchimporter::BatchSnapshot runningBatch() {
  batchimporter::BatchSnapshot batch;
  batch.running = true;
  // Items 2 and 3 keep their default state. With one item done and one being read, the status has
  // to count 1 of 4.
  std::vector<batchimporter::BatchItem> items(4);
  items[0].state = batchimporter::BatchItemState::done;
  items[1].state = batchimporter::BatchItemState::reading;
  batch.items = std::move(items);
  return batch;
}

// Each source of the status is given its own recognisable content before the first read, so a
// value that ends up in the wrong field shows. The second half then changes or ends the sources
// and reads the status again.
TEST_F(ProvidersTest, TheRunStatusFollowsPlaybackTranscriptionPhoneDownloadsAndImports) {
  TranscriptionJob job;
  // No book has this id, so the title lookup finds nothing and the status falls back to "a book".
  job.bookId = "no-such-book";
  job.status = TranscriptStatus::queued;
  jobs->active->add(job);
  // The phone link's jobs: one for the book the queue runs, one queued
  // behind it, one receiving its upload and one waiting for it.
  auto link = std::make_shared<phonelink::MockPhoneLink>();
  phonelink::PhoneLinkState phone = link->current();
  // Builds a phone job with the fields the status looks at. The desktop book id is what ties a
  // phone job to the job the queue is running.
  const auto view = [](QString id, QString title, sync::WireJobState state, QString bookId) {
    phonelink::PhoneJobView v;
    v.jobId = std::move(id);
    v.title = std::move(title);
    v.state = state;
    v.desktopBookId = std::move(bookId);
    return v;
  };
  // Traced through the status: j1 has the queue's book, so it turns on transcriptionForPhone and
  // is not listed again; j2 is listed as waiting; j3 is listed as receiving; j4 has received
  // nothing yet and is left out.
  phone.jobs = {view("j1", "Phone book", sync::WireJobState::queued, "no-such-book"),
                view("j2", "Other", sync::WireJobState::queued, "b9"),
                view("j3", "Sent now", sync::WireJobState::waitingUpload, "b10"),
                view("j4", "Not yet", sync::WireJobState::waitingUpload, "b11")};
  link->debugSet(phone);
  auto r = registry({
      phonelink::phoneLinkProvider.overrideWithValue(std::shared_ptr<phonelink::PhoneLink>(link)),
      importBatchProvider.overrideWithValue(runningBatch()),
  });
  // A stored chunk is the one thing that sets j3 apart from j4, which is in the same state.
  r->notifier(phone::phoneUploadsProvider)->chunkStored("j3");
  // Two downloads of the demo store, running until they are cancelled.
  test::await(r->notifier(desktopstore::storeDownloadFolderProvider)->set(dir.path()));
  auto downloads = r->notifier(desktopstore::storeDownloadsProvider);
  EXPECT_EQ(test::await(downloads->start(catalogBook("dracula", "Dracula"))), desktopstore::StoreStartResult::started);
  EXPECT_EQ(test::await(downloads->start(catalogBook("emma", "Emma"))), desktopstore::StoreStartResult::started);
  // The status is a copy of the moment, so it is read again after each change below.
  tray::RunStatus status = r->read(runStatusProvider);
  EXPECT_EQ(status.playingTitle, controller->current().book->title);
  // A book that is loaded but paused still gives its title.
  EXPECT_FALSE(status.playing);
  EXPECT_EQ(status.transcriptionTitle, QString("a book")) << "the book provider has no title for it";
  EXPECT_TRUE(status.transcriptionWaiting);
  EXPECT_TRUE(status.transcriptionForPhone);
  // The entries keep the order of the phone's job list.
  EXPECT_EQ(status.phoneWork, (std::vector<tray::PhoneWork>{{tray::PhoneWorkKind::waiting, "Other"},
                                                            {tray::PhoneWorkKind::receiving, "Sent now"}}));
  EXPECT_EQ(status.downloads, 2);
  // With two downloads running, the title is that of the one started first.
  EXPECT_EQ(status.downloadTitle, QString("Dracula"));
  EXPECT_EQ(status.addingTotal, 4);
  EXPECT_EQ(status.addingDone, 1);

  controller->play();
  // The same book is fed again with a failed job, which must take the title away.
  job.status = TranscriptStatus::failed;
  jobs->active->add(job);
  status = r->read(runStatusProvider);
  EXPECT_TRUE(status.playing);
  EXPECT_FALSE(status.transcriptionTitle.has_value()) << "only a running or queued job counts";

  downloads->cancel(catalogBook("dracula", "Dracula").ref);
  downloads->cancel(catalogBook("emma", "Emma").ref);
  // A cancelled download ends through the event loop, so the count is polled instead of being read
  // straight after the cancel.
  ASSERT_TRUE(vn::test::waitUntil([&] { return r->read(runStatusProvider).downloads == 0; }));
  EXPECT_FALSE(r->read(runStatusProvider).downloadTitle.has_value());
}

// Follows one tray service from its first appearance through the menu to the close button. The
// steps build on each other: the prompt opened by the menu's quit is the one the close button has
// to shut.
TEST_F(ProvidersTest, TheTrayServiceShowsFollowsAndHidesToTheTray) {
  auto r = registry();
  auto tray = r->read(trayServiceProvider);
  // The icon appears asynchronously. Playback starts after it is shown, so the tooltip is the
  // second platform call and can be read at index 1.
  QTRY_VERIFY_WITH_TIMEOUT(tray->shown(), 10000);
  controller->play();
  QTRY_COMPARE_WITH_TIMEOUT(trayPlatform->calls.size(), 2, 10000);
  EXPECT_TRUE(trayPlatform->calls[1].startsWith("tooltip:Varnolet\nPlaying: "));

  // Menu events are handled within send(), so the controller can be checked on the next line. It
  // was playing, so the toggle pauses it.
  trayPlatform->send(tray::TrayEvent::menuChosen("play-pause"));
  EXPECT_FALSE(controller->current().playing);
  // Taken while paused, so the 30 seconds of the skip are the whole difference.
  const auto before = controller->current().position;
  trayPlatform->send(tray::TrayEvent::menuChosen("skip-back"));
  EXPECT_EQ(controller->current().position, before - 30s);
  trayPlatform->send(tray::TrayEvent::menuChosen("quit"));
  // The menu's quit asks first: it opens the prompt and does not start the close.
  EXPECT_TRUE(r->read(quit::quitPromptProvider).open);

  // The close button: hidden to the tray, the prompt closed, the hint once.
  auto hook = r->read(windowCloseHookProvider);
  // The hook was read just before this, so it is in place when the close event arrives.
  widget.close();
  QTRY_VERIFY_WITH_TIMEOUT(!widget.isVisible(), 10000);
  QTRY_COMPARE_WITH_TIMEOUT(notifier->shown.size(), 1, 10000);
  EXPECT_FALSE(r->read(quit::quitPromptProvider).open);
  // Hiding to the tray is not a close, so the coordinator must not count as closing; a later quit
  // still has its run to do.
  EXPECT_FALSE(r->read(windowCloseCoordinatorProvider)->closing());
  EXPECT_FALSE(prefs->getBool("desktop_tray_hint_shown").has_value());
}

// Runs the whole close over services that write down their calls. First the task list is checked
// as data, then the calls the run made.
TEST_F(ProvidersTest, TheTenTasksRunInOrderAndTheWindowIsDestroyed) {
  closeServices->setPhoneJobsQuitting = [this] { calls << "phone-jobs-quit"; };
  closeServices->stopTranscriptionForShutdown = record("stopForShutdown");
  closeServices->placeStoreLoaded = [] { return true; };
  closeServices->flushPlaceStore = record("place-store-flush");
  closeServices->flushPlayerSession = record("flushNow");
  closeServices->shutdownPhoneLink = record("phone-link-shutdown");
  auto player = std::make_shared<StopNotingPlayer>(&calls);
  // Both ways to quit are bound to the same function, which the end of the test relies on when it
  // uses the second after the first.
  auto r = registry({quitActionProvider.overrideWith(quitThroughClose), appQuitProvider.overrideWith(quitThroughClose),
                     mediaControlsPlatformProvider.overrideWithValue(
                         std::shared_ptr<mediacontrols::MediaControlsPlatform>(std::make_shared<ClearedControls>(&calls))),
                     audio::audioPlayerProvider.overrideWithValue(player)});
  r->read(audio::audioPlayerProvider);  // a player exists, so the close stops it
  auto tray = r->read(trayServiceProvider);
  QTRY_VERIFY_WITH_TIMEOUT(tray->shown(), 10000);

  QStringList names;
  // Besides the order, this checks that stop-transcription alone carries a limit of its own for
  // the end of the session.
  for (const auto& task : r->read(windowCloseCoordinatorProvider)->tasks()) {
    names << task.name;
    EXPECT_EQ(task.sessionEndLimit.has_value(), task.name == "stop-transcription") << task.name.toStdString();
  }
  EXPECT_EQ(names, (QStringList{"save-window-state", "stop-transcription", "release-keep-awake", "clear-gpu-markers",
                                "listening-session", "save-listening-places", "save-and-stop-playback",
                                "clear-media-controls", "stop-phone-link", "remove-tray-icon"}));

  vn::test::await(r->read(quitActionProvider)());
  // Seven notes come from ten tasks, as the others write nothing to the list; two of those are
  // checked below through the keep-awake provider and the tray. flushNow has to stand before
  // player-stop, so the place is saved before the engine stops.
  EXPECT_EQ(calls, (QStringList{"phone-jobs-quit", "stopForShutdown", "place-store-flush", "flushNow", "player-stop",
                                "media-clear", "phone-link-shutdown"}));
  EXPECT_TRUE(r->read(keepawake::pcKeepAwakeProvider)->closed());
  EXPECT_EQ(trayPlatform->calls.last(), "remove");
  EXPECT_EQ(destroyed, 1);
  // The close has already run, so this await returns without running the tasks or the destroyer
  // again.
  vn::test::await(r->read(appQuitProvider)());
  EXPECT_EQ(destroyed, 1) << "one run for every way in";
}

TEST_F(ProvidersTest, APlaceStoreThatIsSlowOrNotLoadedEndsItsStepQuietly) {
  // Nobody opens this latch, so a flush that waits on it never finishes by itself.
  auto never = std::make_shared<storage::Latch>();
  closeServices->placeStoreLoaded = [] { return true; };
  closeServices->flushPlaceStore = [never]() -> QCoro::Task<void> {
    // The latch is handed over as a parameter because parameters are copied into the coroutine's
    // frame and captures are not. This flush is still suspended when flushPlaceStore is replaced
    // below, which destroys the outer lambda and its capture.
    return [](std::shared_ptr<storage::Latch> l) -> QCoro::Task<void> { co_await l->wait(); }(never);
  };
  auto r = registry();
  CloseTaskTimings timings;
  // A short limit keeps the test quick; the step has to give up after it.
  timings.placeFlush = 100ms;
  const auto tasks = realCloseTasks(*r, timings);
  // Looked up by name, so the test does not depend on the step's position. The assertion below
  // stops the test before an end iterator is used.
  auto step = std::find_if(tasks.begin(), tasks.end(), [](const auto& t) { return t.name == "save-listening-places"; });
  ASSERT_NE(step, tasks.end());
  vn::test::await(step->run());  // ends after the limit, without an error

  int flushes = 0;
  // The step built above is run again with these replacements, so it must ask the services at each
  // run and not keep what it found when it was built.
  closeServices->placeStoreLoaded = [] { return false; };
  closeServices->flushPlaceStore = [&flushes]() -> QCoro::Task<void> {
    ++flushes;
    co_return;
  };
  vn::test::await(step->run());
  EXPECT_EQ(flushes, 0) << "a store that has not loaded is left alone";
}

// Reading the player provider would create an engine during the close just to stop it. The step
// has to ask whether one exists, and the session's save still runs.
TEST_F(ProvidersTest, PlaybackStepMakesNoPlayerWhenNoneExists) {
  closeServices->flushPlayerSession = record("flushNow");
  auto r = registry();
  const auto tasks = realCloseTasks(*r, CloseTaskTimings{});
  auto step = std::find_if(tasks.begin(), tasks.end(), [](const auto& t) { return t.name == "save-and-stop-playback"; });
  ASSERT_NE(step, tasks.end());
  vn::test::await(step->run());
  EXPECT_EQ(calls, QStringList{"flushNow"});
  // exists() looks without building, so the check does not create what it tests for.
  EXPECT_FALSE(r->exists(audio::audioPlayerProvider));
}

TEST_F(ProvidersTest, WithoutATrayIconTheCloseButtonRunsTheClose) {
  // Set before the registry is built, so the first attempt to show the icon already fails.
  trayPlatform->answerShown = false;
  auto r = registry();
  auto hook = r->read(windowCloseHookProvider);
  widget.close();
  // With no icon to bring the window back, hiding it would leave the program out of reach; the
  // close runs through to the destroyer instead.
  QTRY_COMPARE_WITH_TIMEOUT(destroyed, 1, 10000);
  EXPECT_TRUE(widget.isVisible()) << "the window goes with the host's destroy";
}

TEST_F(ProvidersTest, OnWindowsThereIsNoMenuBarPlayer) {
  auto r = registry();
  // A null value is the regular answer here, not an error.
  EXPECT_EQ(r->read(menuBarPlayerProvider), nullptr);
}

}  // namespace
}  // namespace vn::runtime

namespace vn::runtime {
namespace {

// Unlike the tests above, this one takes the close services from the real overrides and binds just
// the window, an in-memory library and the noting player over them.
TEST_F(ProvidersTest, ThePlaybackStepSavesTheLoadedBookThenStopsTheEngine) {
  auto db = vn::test::openMemoryLibrary();
  auto book = db::BooksCompanion::insert("b", "Book", "b.mp3", 60000, QDateTime::fromSecsSinceEpoch(1714557600));
  vn::test::await(db->insert(db->books(), book));
  auto player = std::make_shared<StopNotingPlayer>(&calls);
  // The real set's close services: their player save is the session's.
  std::vector<services::Override> overrides = realDataOverrides(log->paths(), prefs);
  overrides.insert(overrides.end(), {windowManagerProvider.overrideWithValue(&window),
                                     db::databaseProvider.overrideWithValue(db),
                                     audio::audioPlayerProvider.overrideWithValue(player)});
  auto r = std::make_unique<services::Registry>(std::move(overrides));
  const auto tasks = realCloseTasks(*r, CloseTaskTimings{});
  auto step = std::find_if(tasks.begin(), tasks.end(), [](const auto& t) { return t.name == "save-and-stop-playback"; });
  ASSERT_NE(step, tasks.end());
  vn::test::await(step->run());
  // The first run finds no session and must not build one. The same step is then run again with a
  // book loaded.
  EXPECT_FALSE(r->exists(player::playerSessionProvider)) << "no session is made just to save nothing";

  auto session = r->notifier(player::playerSessionProvider);
  vn::test::await(session->load("b"));
  ASSERT_TRUE(session->state().ready);
  // The place is moved in the engine alone, so 42000 can reach the library row only if the step's
  // save takes it from the player.
  player->positionNow = 42000ms;
  vn::test::await(step->run());
  // Read as soon as the step has returned: the save must be complete by then, not merely started.
  EXPECT_EQ(vn::test::await(db->bookDao().findById("b"))->lastPositionMs, 42000);
  EXPECT_EQ(calls.last(), "player-stop");
  // The session handle goes before the registry, and the registry before the library is closed, so
  // nothing is left that could still use the database.
  session.reset();
  r.reset();
  vn::test::await(db->close());
}

}  // namespace
}  // namespace vn::runtime
