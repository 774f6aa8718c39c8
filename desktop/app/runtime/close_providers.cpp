// The close tasks and the providers of the close.
#include "desktop/app/runtime/close_providers.h"
#include "shared/core/services/inert_defaults.h"

#include "desktop/app/runtime_service.h"
#include "desktop/app/runtime/host_access.h"
#include "desktop/app/host_messenger.h"
#include "desktop/app/keep_awake/keep_awake_providers.h"
#include "desktop/app/listening_recorder.h"
#include "desktop/app/media_controls/media_controls_platform.h"
#include "desktop/app/runtime/runtime_hooks.h"
#include "desktop/app/runtime/tray_providers.h"
#include "desktop/app/runtime/window_state.h"
#include "desktop/features/quit/quit_prompt.h"
#include "desktop/features/updates/update_controller.h"
#include "shared/core/audio/audio_player_providers.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/platform/platform_caps.h"
#include "shared/core/storage/async_queue.h"

#include <QTimer>

#include <stdexcept>

namespace vn::runtime {

using app::hostMessengerProvider;
using app::listeningRecorderProvider;
using app::runIfSet;
using mediacontrols::mediaControlsPlatformProvider;
using services::Ref;
using services::Registry;

namespace {

std::shared_ptr<CloseServices> closeServices(Registry& registry) { return registry.read(closeServicesProvider); }

// Completes when `action` has ended (with its failure) or, without an error,
// once `limit` has passed; the action then goes on in the background.
QCoro::Task<void> waitAtMost(std::function<QCoro::Task<void>()> action, std::chrono::milliseconds limit) {
  // Both are shared because the detached action can outlive this call: after a timeout it still
  // needs somewhere to put its failure and a latch to open.
  auto ended = std::make_shared<storage::Latch>();
  auto failure = std::make_shared<std::exception_ptr>();
  // The lambda captures nothing and gets everything as parameters, which are copied into the
  // coroutine. Captures would vanish with the temporary lambda at the end of this statement.
  diagnostics::runDetached([](std::function<QCoro::Task<void>()> run, std::shared_ptr<storage::Latch> done,
                              std::shared_ptr<std::exception_ptr> error) -> QCoro::Task<void> {
    // A failure must not skip the opening of the latch, or the waiter would sit out the whole
    // limit and then miss the error.
    try {
      co_await run();
    } catch (...) {
      *error = std::current_exception();
    }
    // Opened only after the failure is stored, so whoever finds the latch open can rely on the
    // error slot.
    done->open();
  }(action, ended, failure));
  // The detached task runs at once up to its first real wait, so a short action may have ended
  // already and needs no timer.
  if (ended->isOpen()) {
    if (*failure) std::rethrow_exception(*failure);
    co_return;
  }
  // A second latch that either the timer or the action can open. The first one stays closed on a
  // timeout, which is how the two cases are told apart below.
  auto wake = std::make_shared<storage::Latch>();
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, wake.get(), [wake] { wake->open(); });
  // The lambda owns wake, so an action that ends after the limit still finds it alive.
  QObject::connect(ended.get(), &storage::Latch::opened, wake.get(), [wake] { wake->open(); });
  timer.start(limit);
  co_await wake->wait();
  // With a limit of 2000 ms, a failure after 300 ms is thrown here at once. One after 2500 ms
  // comes too late: the wait returned normally at 2000 ms and the error stays in the shared slot.
  if (ended->isOpen() && *failure) std::rethrow_exception(*failure);
}

QCoro::Task<void> saveWindowState(Registry& r) {
  auto state = r.notifier(windowStateProvider);
  co_await state->flush();
}

// The phone jobs are told first, so they know of the quit before the wait for the transcription
// begins.
QCoro::Task<void> stopTranscription(Registry& r) {
  auto svc = closeServices(r);
  if (svc->setPhoneJobsQuitting) svc->setPhoneJobsQuitting();
  co_await runIfSet(svc->stopTranscriptionForShutdown);
}

QCoro::Task<void> releaseKeepAwake(Registry& r) {
  r.read(keepawake::pcKeepAwakeProvider)->close();
  co_return;
}

QCoro::Task<void> endListeningSession(Registry& r) {
  auto recorder = r.read(listeningRecorderProvider);
  co_await recorder->onWindowClose();
}

QCoro::Task<void> saveListeningPlaces(Registry& r, std::chrono::milliseconds limit) {
  auto svc = closeServices(r);
  // The checks run left to right, so neither function is called while empty. A store that has not
  // finished loading is not flushed.
  if (!svc->placeStoreLoaded || !svc->placeStoreLoaded() || !svc->flushPlaceStore) co_return;
  co_await waitAtMost(svc->flushPlaceStore, limit);
}

QCoro::Task<void> saveAndStopPlayback(Registry& r) {
  auto svc = closeServices(r);
  // The session is saved before the player is stopped, and also when no player exists.
  co_await runIfSet(svc->flushPlayerSession);
  // A player nobody asked for has nothing to stop; reading it would make one.
  if (!r.exists(audio::audioPlayerProvider)) co_return;
  auto player = r.read(audio::audioPlayerProvider);
  co_await player->stop();
}

QCoro::Task<void> clearMediaControls(Registry& r) {
  auto controls = r.read(mediaControlsPlatformProvider);
  co_await controls->clear();
}

QCoro::Task<void> stopPhoneLink(Registry& r) {
  auto svc = closeServices(r);
  co_await runIfSet(svc->shutdownPhoneLink);
}

QCoro::Task<void> removeTrayIcon(Registry& r) {
  r.read(trayServiceProvider)->remove();
  co_return;
}

// Stands in for a task that has nothing to do but keeps its name and place in the list.
QCoro::Task<void> nothing() { co_return; }

// Windows: destroy the window, which ends the host's run; macOS: the quit
// hook's finish.
QCoro::Task<void> finishFor(Registry* r) {
  if (r->read(platform::vnPlatformProvider) == platform::VnPlatform::macos) {
    auto hook = r->read(macQuitHookProvider);
    co_await hook->finish();
    co_return;
  }
  desktopplatform::WindowManager* window = r->read(windowManagerProvider);
  // Thrown so that a missing window reaches the awaiting caller as a failure instead of a null
  // pointer being used.
  if (!window) throw std::logic_error("there is no window to destroy");
  window->destroy();
}

QCoro::Task<bool> trayIntercept(Registry* r) {
  auto tray = r->read(trayServiceProvider);
  co_return co_await tray->handleCloseRequest();
}

// The window comes as a QPointer, which turns null if the window is destroyed before the intercept
// runs. The quit prompt is cancelled whether or not the close was absorbed, but not if the
// intercept throws.
QCoro::Task<bool> macIntercept(Registry* r, QPointer<desktopplatform::WindowManager> window) {
  const bool absorbed = co_await close::macInterceptClose(window);
  r->notifier(quit::quitPromptProvider)->cancel();
  co_return absorbed;
}

// The coordinator is looked up at the time of the close and held until it has ended.
QCoro::Task<void> closeThrough(Registry* r) {
  auto coordinator = r->read(windowCloseCoordinatorProvider);
  co_await coordinator->close();
}

QCoro::Task<void> endSessionThrough(Registry* r) {
  auto coordinator = r->read(windowCloseCoordinatorProvider);
  co_await coordinator->endSession();
}

}  // namespace

// The tasks keep a bare pointer to the registry, which must outlive them. Their order matters: for
// instance, playback is stopped before the media controls are cleared.
std::vector<close::CloseTask> realCloseTasks(Registry& registry, CloseTaskTimings timings) {
  Registry* r = &registry;
  // Copied out because the lambda that uses it runs long after timings is gone.
  const auto placeFlush = timings.placeFlush;
  return {
      {QStringLiteral("save-window-state"), [r] { return saveWindowState(*r); }},
      {QStringLiteral("stop-transcription"), [r] { return stopTranscription(*r); },
       timings.stopTranscriptionAtSessionEnd},
      {QStringLiteral("release-keep-awake"), [r] { return releaseKeepAwake(*r); }},
      {QStringLiteral("clear-gpu-markers"), [] { return nothing(); }},
      {QStringLiteral("listening-session"), [r] { return endListeningSession(*r); }},
      {QStringLiteral("save-listening-places"), [r, placeFlush] { return saveListeningPlaces(*r, placeFlush); }},
      {QStringLiteral("save-and-stop-playback"), [r] { return saveAndStopPlayback(*r); }},
      {QStringLiteral("clear-media-controls"), [r] { return clearMediaControls(*r); }},
      {QStringLiteral("stop-phone-link"), [r] { return stopPhoneLink(*r); }},
      {QStringLiteral("remove-tray-icon"), [r] { return removeTrayIcon(*r); }},
  };
}

const services::Provider<close::CloseLimits> closeLimitsProvider{"closeLimitsProvider",
                                                                 [](Ref&) { return close::CloseLimits{}; }};

const services::Provider<std::shared_ptr<close::WindowCloseCoordinator>> windowCloseCoordinatorProvider{
    "windowCloseCoordinatorProvider", [](Ref& ref) {
      Registry* r = &ref.registry();
      // The coordinator ends in the quit hook on macOS, and the quit hook starts the coordinator.
      // Both look the other up only when they run, so neither factory needs the other to be built
      // first.
      return std::make_shared<close::WindowCloseCoordinator>(
          realCloseTasks(*r), [r] { return finishFor(r); }, ref.read(closeLimitsProvider));
    }};

const services::Provider<std::shared_ptr<close::WindowCloseHook>> windowCloseHookProvider{
    "windowCloseHookProvider", [](Ref& ref) {
      Registry* r = &ref.registry();
      desktopplatform::WindowManager* window = ref.read(windowManagerProvider);
      close::WindowCloseHook::Intercept intercept;
      if (ref.read(platform::vnPlatformProvider) == platform::VnPlatform::macos) {
        // Guarded because the hook keeps the intercept and may call it after the window is gone.
        QPointer<desktopplatform::WindowManager> guarded(window);
        intercept = [r, guarded] { return macIntercept(r, guarded); };
      } else {
        intercept = [r] { return trayIntercept(r); };
      }
      auto hook = std::make_shared<close::WindowCloseHook>(window, ref.read(windowCloseCoordinatorProvider), intercept);
      hook->attach();
      // The callback holds a share of the hook, so it still exists when it has to be detached.
      ref.onDispose([hook] { hook->detach(); });
      return hook;
    }};

const services::Provider<std::shared_ptr<close::SessionEndBridge>> sessionEndBridgeProvider{
    "sessionEndBridgeProvider", [](Ref& ref) {
      Registry* r = &ref.registry();
      auto messenger = ref.read(hostMessengerProvider);
      auto bridge = std::make_shared<close::SessionEndBridge>(*messenger, [r] { return endSessionThrough(r); });
      bridge->start();
      // The bridge was given the messenger by reference, so the callback holds both and the
      // messenger is still there when the bridge stops.
      ref.onDispose([bridge, messenger] { bridge->stop(); });
      return bridge;
    }};

const services::Provider<close::AppKitExit> appKitExitProvider{"appKitExitProvider",
                                                               [](Ref&) { return close::toolkitExit(); }};

const services::Provider<std::shared_ptr<close::MacQuitHook>> macQuitHookProvider{
    "macQuitHookProvider", [](Ref& ref) {
      Registry* r = &ref.registry();
      auto hook = std::make_shared<close::MacQuitHook>([r] { return closeThrough(r); }, ref.read(appKitExitProvider));
      hook->attach();
      ref.onDispose([hook] { hook->detach(); });
      return hook;
    }};

const services::Provider<std::shared_ptr<CloseServices>> closeServicesProvider{
    "closeServicesProvider", [](Ref&) { return std::make_shared<CloseServices>(); }};
VN_INERT_DEFAULT(closeServicesProvider)

QuitAction quitThroughClose(Ref& ref) {
  Registry* r = &ref.registry();
  // Captures the registry and not ref, since the action is called later, when the ref passed in
  // may no longer exist.
  return [r] { return closeThrough(r); };
}

}  // namespace vn::runtime
