// The tray's providers and the actions they wire into the tray service.
#include "desktop/app/runtime/tray_providers.h"

#include "desktop/app/host_messenger.h"
#include "desktop/app/runtime/host_access.h"
#include "desktop/app/runtime/window_state.h"
#include "desktop/app/tray/tray_manager_platform.h"
#include "desktop/data/repositories/app_providers.h"
#include "desktop/data/settings/app_settings.h"
#include "desktop/data/store/store_environment.h"
#include "desktop/services/add/batch_importer/batch_importer_providers.h"
#include "desktop/services/phone/phone_link_state.h"
#include "desktop/services/phone/phone_uploads.h"
#include "desktop/features/quit/quit_prompt.h"
#include "desktop/platform/notifications/desktop_notifier.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/prefs/shared_prefs_provider.h"
#include "shared/core/services/inert_defaults.h"

namespace vn::runtime {

using repositories::activeTranscriptionProvider;
using repositories::bookProvider;
using notifications::desktopNotifierProvider;
using app::hostMessengerProvider;
using repositories::nowPlayingControllerProvider;
using repositories::playbackProvider;
using batchimporter::importBatchProvider;
using services::Ref;
using services::Registry;
using tray::RunStatus;

// Turns the work in progress into one RunStatus and connects it to the tray in both directions.
// buildRunStatus watches the running work, and trayServiceProvider passes a changed status on to
// the tray service. Commands from the tray go the other way, through callbacks that look up the
// player, the settings or the quit prompt in the registry when they run. The tray service and the
// menu-bar bridge both watch trayPlatformProvider, so they work on the same platform object.
const services::Provider<std::shared_ptr<tray::TrayPlatform>> trayPlatformProvider{
    "trayPlatformProvider",
    [](Ref&) -> std::shared_ptr<tray::TrayPlatform> { return std::make_shared<tray::NoTrayPlatform>(); }};
VN_INERT_DEFAULT(trayPlatformProvider)

std::shared_ptr<tray::TrayPlatform> trayPlatformFor(platform::VnPlatform platform,
                                                    std::shared_ptr<embedding::Messenger> messenger) {
  if (platform == platform::VnPlatform::macos) return std::make_shared<tray::MenuBarPlayerPlatform>(std::move(messenger));
  return std::make_shared<tray::TrayManagerPlatform>();
}

std::shared_ptr<tray::TrayPlatform> realTrayPlatform(Ref& ref) {
  return trayPlatformFor(ref.watch(platform::vnPlatformProvider), ref.watch(hostMessengerProvider));
}

namespace {

// Narrows the wire states to the four the tray names. The default folds the rest into other, so a
// state added to the wire enum lands there without a compiler error.
tray::PhoneJobState trayStateOf(sync::WireJobState state) {
  switch (state) {
    case sync::WireJobState::waitingUpload: return tray::PhoneJobState::waitingUpload;
    case sync::WireJobState::queued: return tray::PhoneJobState::queued;
    case sync::WireJobState::processing: return tray::PhoneJobState::processing;
    case sync::WireJobState::ready: return tray::PhoneJobState::ready;
    default: return tray::PhoneJobState::other;
  }
}

// The phone link's jobs in its order, as the run status reads them.
std::vector<tray::PhoneJobView> phoneJobViews(Ref& ref) {
  std::vector<tray::PhoneJobView> views;
  for (const phonelink::PhoneJobView& job : ref.watch(phonescreen::phoneLinkStateProvider).jobs) {
    views.push_back({job.jobId, job.title, trayStateOf(job.state), job.desktopBookId.value_or(QString())});
  }
  return views;
}

// The jobs that stored an upload chunk within the last 120 s.
std::set<QString> recentPhoneUploads(Ref& ref) {
  const std::vector<QString> ids = ref.watch(phone::phoneUploadsProvider);
  return {ids.begin(), ids.end()};
}

bool transcriptionActive(const repositories::TranscriptionJob& job) {
  return job.status == repositories::TranscriptStatus::running || job.status == repositories::TranscriptStatus::queued;
}

// Starts from a default RunStatus and fills the playback, transcription and import fields only
// when that work exists. Each ref.watch also makes its source a trigger for a rebuild, and a
// book's record is watched only while its transcription is active.
RunStatus buildRunStatus(Ref& ref) {
  RunStatus status;
  const repositories::PlaybackSnapshot playback = ref.watch(playbackProvider);
  if (playback.book) {
    status.playingTitle = playback.book->title;
    status.playing = playback.playing;
  }
  std::optional<QString> activeBookId;
  const auto active = ref.watch(activeTranscriptionProvider);
  // Two empty cases are ruled out before the job is read: the provider has no value yet, or its
  // value says there is no job. A job that is neither running nor queued also fails here, so
  // activeBookId stays empty for phoneRunWork below.
  if (active.value && *active.value && transcriptionActive(**active.value)) {
    const repositories::TranscriptionJob& job = **active.value;
    activeBookId = job.bookId;
    const auto book = ref.watch(bookProvider(job.bookId));
    // The book's record may not be there yet while its job runs; the fixed words fill the line
    // until the title arrives and the watch rebuilds the status.
    status.transcriptionTitle = book.value ? book.value->title : QStringLiteral("a book");
    status.transcriptionProgress = job.progress;
    status.transcriptionWaiting = job.status == repositories::TranscriptStatus::queued;
  }
  const auto [forPhone, work] =
      tray::phoneRunWork(phoneJobViews(ref), recentPhoneUploads(ref), activeBookId);
  status.transcriptionForPhone = forPhone;
  status.phoneWork = work;
  const desktopstore::StoreDownloadsState downloads = ref.watch(desktopstore::storeDownloadsProvider);
  status.downloads = downloads.activeCount();
  if (const std::optional<desktopstore::StoreDownload> lead = downloads.lead()) status.downloadTitle = lead->title;
  status.downloadProgress = downloads.overallFraction();
  // A batch that is no longer running leaves both counts at their defaults. With 12 items of which
  // 5 are finished, the status holds 5 of 12.
  if (const auto batch = ref.watch(importBatchProvider); batch && batch->running) {
    status.addingTotal = int(batch->items.size());
    status.addingDone = batch->finishedCount();
  }
  return status;
}

// Acts on the player only while a book is loaded.
void withLoadedBook(Registry* registry, const std::function<void(repositories::NowPlayingController&)>& act) {
  auto controller = registry->read(nowPlayingControllerProvider);
  if (controller && controller->current().book) act(*controller);
}

QCoro::Task<void> flushWindowState(Registry* registry) {
  auto state = registry->notifier(windowStateProvider);
  co_await state->flush();
}

QCoro::Task<void> afterHideToTray(Registry* registry) {
  // The prompt is cancelled first so that it does not stay open in a hidden window. The lookups
  // that follow are done before the co_await, so nothing after the suspension touches the registry
  // pointer.
  registry->notifier(quit::quitPromptProvider)->cancel();
  const platform::VnPlatform platform = registry->read(platform::vnPlatformProvider);
  auto prefs = registry->read(prefs::sharedPrefsProvider);
  auto notifier = registry->read(notifications::desktopNotifierProvider);
  co_await tray::showTrayHintOnce(platform, prefs, notifier);
}

// The lambdas keep a bare Registry pointer, so the registry must outlive the tray service that
// holds them. They read providers at the moment of the click, which lets a changed skip length
// apply to the next press without rebuilding the actions.
tray::TrayActions trayActions(Registry* r) {
  tray::TrayActions actions;
  actions.readStatus = [r] { return r->read(runStatusProvider); };
  actions.playPause = [r] { withLoadedBook(r, [](repositories::NowPlayingController& c) { c.toggle(); }); };
  actions.skipBack = [r] {
    const int seconds = r->read(settings::settingsProvider).skipBackSeconds;
    // The sign is added here: a setting of 15 becomes seekBy(-15 s), while skipForward passes 15 s
    // as it is.
    withLoadedBook(r, [seconds](repositories::NowPlayingController& c) { c.seekBy(-std::chrono::seconds(seconds)); });
  };
  actions.skipForward = [r] {
    const int seconds = r->read(settings::settingsProvider).skipForwardSeconds;
    withLoadedBook(r, [seconds](repositories::NowPlayingController& c) { c.seekBy(std::chrono::seconds(seconds)); });
  };
  actions.quit = [r] { r->notifier(quit::quitPromptProvider)->open(); };
  actions.beforeHide = [r] { return flushWindowState(r); };
  actions.afterHide = [r] { return afterHideToTray(r); };
  return actions;
}

}  // namespace

const services::Provider<RunStatus> runStatusProvider{"runStatusProvider", buildRunStatus};

services::Override quitItemsOverride() {
  return quit::quitItemsProvider.overrideWith([](Ref& ref) { return ref.watch(runStatusProvider).quitItems(); });
}

const services::Provider<std::shared_ptr<tray::TrayService>> trayServiceProvider{
    "trayServiceProvider", [](Ref& ref) {
      Registry* registry = &ref.registry();
      auto window = std::make_shared<tray::WindowManagerTrayWindow>(ref.watch(windowManagerProvider));
      auto service = std::make_shared<tray::TrayService>(ref.watch(trayPlatformProvider), window, trayActions(registry));
      // The watch callback gets a raw pointer, since a shared one stored there would keep the
      // service alive for as long as the watch exists.
      tray::TrayService* raw = service.get();
      // Registered before start so that a status change during the start-up is not missed.
      registry->watch(runStatusProvider, raw, [raw](const RunStatus& status) { raw->statusChanged(status); });
      ref.onDispose([service] { service->dispose(); });
      // start is a coroutine that is not awaited here, so callers may receive the service before
      // its start has finished.
      diagnostics::runDetached(service->start());
      return service;
    }};

const services::Provider<std::shared_ptr<tray::MenuBarPlayerBridge>> menuBarPlayerProvider{
    "menuBarPlayerProvider", [](Ref& ref) -> std::shared_ptr<tray::MenuBarPlayerBridge> {
      auto platform = std::dynamic_pointer_cast<tray::MenuBarPlayerPlatform>(ref.watch(trayPlatformProvider));
      // A tray platform of another kind has no menu-bar player to bridge to, so readers of this
      // provider must accept null.
      if (!platform) return nullptr;
      auto bridge = std::make_shared<tray::MenuBarPlayerBridge>(platform, ref.watch(nowPlayingControllerProvider));
      bridge->start();
      ref.onDispose([bridge] { bridge->stop(); });
      return bridge;
    }};

}  // namespace vn::runtime
