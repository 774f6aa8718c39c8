// The ordered start-up: files, data folder, diagnostics, window, service set.
#include "desktop/main/startup.h"

#include "desktop/state/frame_scheduler.h"
#include "desktop/app/host_hand_over.h"
#include "desktop/app/host_messenger.h"
#include "desktop/app/runtime/desktop_runtime.h"
#include "desktop/app/runtime/host_access.h"
#include "desktop/app/runtime/runtime_hooks.h"
#include "desktop/app/runtime/window_launch.h"
#include "desktop/app/runtime/window_state.h"
#include "desktop/app/runtime_service.h"
#include "desktop/dev/capture.h"
#include "desktop/services/notifications/desktop_notifications.h"
#include "desktop/shell/varnolet_app.h"
#include "desktop/state/window_state_suspension.h"
#include "desktop/theme/vn_fonts.h"
#include "host/embedding/engine_api.h"
#include "host/embedding/method_channel.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/data_dir_override.h"
#include "shared/core/storage/data_folder_lock.h"
#include "shared/core/whisper/varnolet_ffi.h"

#include <QVBoxLayout>
#include <QWidget>

namespace vn::startup {

using diagnostics::AppLog;

namespace {

void putIntoRoot(QWidget* root, QWidget* content) {
  auto* layout = root->layout() ? root->layout() : new QVBoxLayout(root);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(content);
  root->show();
}

}  // namespace

void startWithRootView(shell::VarnoletApp& view) {
  services::Registry& registry = view.registry();
  registry.watch(notifications::desktopNotificationsProvider, &view,
                 [](const std::shared_ptr<notifications::DesktopNotifications>&) {});
  registry.watch(runtime::runtimeHooksProvider, &view, [](const app::RuntimeService&) {});
  registry.watch(app::singleInstanceBridgeProvider, &view,
                 [](const std::shared_ptr<singleinstance::SingleInstanceBridge>&) {});
  std::shared_ptr<state::FrameScheduler> frames = registry.read(state::frameSchedulerProvider);
  frames->setDrivenByView(true);
  QObject::connect(&view, &shell::VarnoletApp::frameDrawn, frames.get(), &state::FrameScheduler::frameDrawn);
}

QCoro::Task<void> runMain(embedding::EngineHost& host, QWidget* root) {
  startupFiles() = filesFromArgs(host.entryArguments());
  QWidget* window = host.contentParent()->window();
  // Both live as long as the window.
  auto* windowManager = new desktopplatform::WindowManager(window);
  windowManager->setParent(window);
  // The close's last step destroys the window the host's way, which ends its run.
  windowManager->setDestroyer([owner = &host] { owner->destroyWindow(); });
  auto* windowChannel = new embedding::MethodChannel(host.messenger(), QString::fromLatin1(embedding::kWindowChannel));
  QObject::connect(window, &QObject::destroyed, [windowChannel] { delete windowChannel; });
  auto launchWindow = std::make_shared<runtime::RealLaunchWindow>(*windowManager, *windowChannel);
  auto crumb = [](const QString& text) { AppLog::breadcrumb(text); };
  embedding::EngineHost* hostPtr = &host;

  std::optional<dev::CaptureConfig> capture;
  std::exception_ptr failure;
  bool launched = false;
  try {
    // The run's folders, chosen once: everything that keeps files is handed these.
    const std::shared_ptr<storage::AppPaths> paths = storage::DataDirOverride::pathsForRun();
    // Held for the whole run, so no other process's start-up recovery takes
    // this run's unfinished work for a crashed run's.
    if (storage::holdDataFolder(paths->appDocumentsRoot()) == storage::DataFolderHold::heldElsewhere) {
      AppLog::breadcrumb(QStringLiteral("desktop main: another Varnolet holds this data folder"));
    }
    co_await diagnostics::installDesktopDiagnostics(
        paths, {&whisper::VarnoletFfi::crashGuardInstall, &whisper::VarnoletFfi::crashGuardLog});
    AppLog::breadcrumb(QStringLiteral("desktop main: %1 bundled font files").arg(desktoptheme::installAppFonts()));
    capture = dev::CaptureConfig::fromEnvironment();
    const runtime::Placement placement = capture ? runtime::capturePlacement() : runtime::initialWindow();
    const bool real = runtime::useRealData();
    // The run's one store over the preference file; the demo run reads a copy.
    const std::shared_ptr<prefs::PreferenceStore> fileStore = prefs::PreferenceStore::openInDataFolder(*paths);
    std::shared_ptr<prefs::PreferenceStore> demoStore;
    if (!real) demoStore = runtime::mockPreferences(*fileStore);

    std::shared_ptr<runtime::WindowStateController> controller;
    std::optional<runtime::RestorePlan> plan;
    if (!capture) {
      try {
        auto* platform = new runtime::RealWindowPlatform(*windowManager);
        platform->setParent(windowManager);
        auto store = real ? fileStore : demoStore;
        controller = std::make_shared<runtime::WindowStateController>(platform, runtime::WindowStateStore(store));
        plan = controller->plan(placement.minimumSize);
      } catch (...) {
        controller.reset();
        plan.reset();
      }
    }

    const QSizeF size = plan ? plan->logicalSize() : placement.initialSize;
    windowManager->prepare(runtime::windowOptionsFor(size, !plan, placement.minimumSize));
    runtime::WindowLaunch launch(launchWindow, controller, plan, placement.bounds, crumb);

    auto builder = [paths, real, demoStore, fileStore]() -> QCoro::Task<runtime::OverrideList> {
      if (!real) co_return runtime::mockDataOverrides(paths, demoStore);
      runtime::RuntimeBoot boot = co_await runtime::bootDesktopRuntime(paths, fileStore);
      runtime::OverrideList overrides = runtime::realDataOverrides(boot.paths, boot.prefs, std::move(boot.audioBackend));
      for (auto& o : co_await runtime::folderAccessBootOverrides(boot.paths)) overrides.push_back(std::move(o));
      co_return overrides;
    };
    auto runner = [root, controller, capture, hostPtr, windowManager](runtime::OverrideList overrides) {
      overrides.push_back(runtime::windowStateControllerProvider.overrideWithValue(controller));
      std::shared_ptr<state::WindowStateSuspension> suspension;
      if (controller) {
        suspension = std::make_shared<state::WindowStateSuspension>(state::WindowStateSuspension{
            [controller] { controller->suspend(); }, [controller] { controller->resume(); }});
      }
      overrides.push_back(state::windowStateSuspensionProvider.overrideWithValue(suspension));
      // The host's messenger lives as long as the process.
      std::shared_ptr<embedding::Messenger> messenger(&hostPtr->messenger(), [](embedding::Messenger*) {});
      overrides.push_back(app::hostMessengerProvider.overrideWithValue(messenger));
      overrides.push_back(runtime::windowManagerProvider.overrideWithValue(windowManager));
      auto* view = new shell::VarnoletApp(std::make_unique<services::Registry>(std::move(overrides)), capture, root,
                                          startWithRootView);
      if (auto* frame = view->captureFrame()) {
        QObject::connect(frame, &dev::CaptureFrame::finished, [hostPtr](bool) { hostPtr->destroyWindow(); });
      }
      putIntoRoot(root, view);
    };
    launched = true;  // from here the launch shows the window and sends "placed" itself
    co_await launch.open(builder, runner);
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  // Start-up failed (most often the service set): say so in the window
  // instead of leaving it blank. "placed" goes out once either way.
  AppLog::error(QStringLiteral("desktop main"), failure);
  runtime::WindowLaunch fallback(launchWindow, nullptr, std::nullopt, std::nullopt, crumb);
  if (!launched) co_await fallback.show();
  putIntoRoot(root, new shell::StartupErrorView(AppLog::errorText(failure), AppLog::filePath().value_or(QString())));
  if (capture) hostPtr->destroyWindow();
}

}  // namespace vn::startup
