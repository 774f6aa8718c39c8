// The close's providers: the ten close tasks of a real run, the coordinator
// with the finish action for the platform, the close hook, the session-end
// bridge, the macOS quit hook, and the quit actions bound to the close.
#pragma once

#include "desktop/app/close/mac_quit_hook.h"
#include "desktop/app/close/session_end_bridge.h"
#include "desktop/app/close/window_close_coordinator.h"
#include "desktop/app/close/window_close_hook.h"
#include "shared/core/services/registry.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace vn::runtime {

struct CloseTaskTimings {
  // The place store's flush is waited for at most this long.
  std::chrono::milliseconds placeFlush{2000};
  // "stop-transcription" at a session end (the host waits 4 s in all).
  std::chrono::milliseconds stopTranscriptionAtSessionEnd{1000};
};

// The ten tasks in their order; each reads the registry when it runs.
std::vector<close::CloseTask> realCloseTasks(services::Registry& registry, CloseTaskTimings timings = {});

// The step and overall limits (7 s and 12 s).
extern const services::Provider<close::CloseLimits> closeLimitsProvider;
// Over realCloseTasks; the finish action destroys the window (Windows) or is
// the quit hook's finish (macOS).
extern const services::Provider<std::shared_ptr<close::WindowCloseCoordinator>> windowCloseCoordinatorProvider;
// Attached at once, detached when disposed. The intercept: the tray's
// handleCloseRequest (Windows); macInterceptClose, then the quit prompt's
// cancel (macOS).
extern const services::Provider<std::shared_ptr<close::WindowCloseHook>> windowCloseHookProvider;
// Started over the host's session channel; a session end runs the close.
extern const services::Provider<std::shared_ptr<close::SessionEndBridge>> sessionEndBridgeProvider;
extern const services::Provider<close::AppKitExit> appKitExitProvider;
// Attached at once, detached when disposed.
extern const services::Provider<std::shared_ptr<close::MacQuitHook>> macQuitHookProvider;

// The operations of other parts of the app that the close tasks run. Each is
// empty by default, and an empty one does nothing and succeeds (no place
// store loaded); the real set binds those whose service exists.
struct CloseServices {
  // The phone jobs learn that the application is quitting.
  std::function<void()> setPhoneJobsQuitting;
  std::function<QCoro::Task<void>()> stopTranscriptionForShutdown;
  // The listening-place store: whether it has finished loading, and its flush.
  std::function<bool()> placeStoreLoaded;
  std::function<QCoro::Task<void>()> flushPlaceStore;
  // The player session's immediate save of chapter and position (the audio
  // player is stopped after it).
  std::function<QCoro::Task<void>()> flushPlayerSession;
  std::function<QCoro::Task<void>()> shutdownPhoneLink;
};
extern const services::Provider<std::shared_ptr<CloseServices>> closeServicesProvider;

// The real set's quit, for the quit prompt's Quit button
// (quit::quitActionProvider) and for the end of the updater's hand-over
// (updates::appQuitProvider): the close coordinator's close.
using QuitAction = std::function<QCoro::Task<void>()>;
QuitAction quitThroughClose(services::Ref& ref);

}  // namespace vn::runtime
