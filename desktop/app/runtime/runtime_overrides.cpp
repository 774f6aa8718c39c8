// The runtime's own real bindings.
#include "desktop/app/runtime/runtime_overrides.h"

#include "desktop/app/runtime/boot_recovery_services.h"
#include "desktop/app/runtime/close_providers.h"
#include "desktop/app/runtime/host_access.h"
#include "desktop/app/runtime/runtime_hooks.h"
#include "desktop/app/runtime/tray_providers.h"
#include "desktop/data/phone/link/phone_link_provider.h"
#include "desktop/services/notifications/notification_opener.h"
#include "desktop/features/quit/quit_prompt.h"
#include "desktop/features/updates/update_controller.h"
#include "desktop/services/phone/phone_engine_wiring.h"
#include "desktop/services/phone/place_sync.h"
#include "shared/core/player/player_session_providers.h"
#include "shared/features/transcription/run_provenance_stamper.h"
#include "shared/features/transcription/transcribe_jobs_controller.h"
#include "shared/features/transcription/transcribe_jobs_providers.h"

#include <QPointer>

namespace vn::runtime {
namespace {

using services::Ref;
using services::Registry;
using transcription::transcribeJobsControllerProvider;

// A tapped toast shows the host's window, then gives it the focus.
std::function<void()> bringHostWindowForward(Ref& ref) {
  QPointer<desktopplatform::WindowManager> window = ref.watch(windowManagerProvider);
  return [window] {
    if (!window) return;
    window->show();
    window->focus();
  };
}

// Only a session that exists has a place to save; reading it would make one.
QCoro::Task<void> flushPlayerSession(Registry* registry) {
  if (!registry->exists(player::playerSessionProvider)) co_return;
  auto session = registry->notifier(player::playerSessionProvider);
  co_await session->flushNow();
}

// A queue that never started has nothing to stop; reading it would start one.
QCoro::Task<void> stopTranscription(Registry* registry) {
  if (!registry->exists(transcribeJobsControllerProvider)) co_return;
  auto jobs = registry->notifier(transcribeJobsControllerProvider);
  co_await jobs->stopForShutdown();
}

// A link that never started has nothing to stop; reading it would make one.
QCoro::Task<void> stopPhoneLink(Registry* registry) {
  if (!registry->exists(phonelink::phoneLinkProvider)) co_return;
  std::shared_ptr<phonelink::PhoneLink> link = registry->read(phonelink::phoneLinkProvider);
  QCoro::Task<void> stopping = link->shutdown();
  co_await std::move(stopping);
}

std::shared_ptr<CloseServices> realCloseServices(Ref& ref) {
  Registry* registry = &ref.registry();
  auto s = std::make_shared<CloseServices>();
  s->setPhoneJobsQuitting = [registry] { registry->read(phone::phoneJobsQuitProvider)->setQuitting(); };
  s->flushPlayerSession = [registry] { return flushPlayerSession(registry); };
  s->stopTranscriptionForShutdown = [registry] { return stopTranscription(registry); };
  s->shutdownPhoneLink = [registry] { return stopPhoneLink(registry); };
  s->placeStoreLoaded = [registry] { return phone::loadedPlaceStore(*registry) != nullptr; };
  s->flushPlaceStore = [registry]() -> QCoro::Task<void> {
    if (auto store = phone::loadedPlaceStore(*registry)) co_await store->flush();
  };
  return s;
}

app::RuntimeService stampDesktopRuns(Ref& ref) {
  auto stamper = ref.read(transcription::runProvenanceStamperProvider);
  auto jobs = ref.registry().notifier(transcribeJobsControllerProvider);
  return transcription::stampRunsOf(std::move(jobs), std::move(stamper));
}

}  // namespace

std::vector<services::Override> realRuntimeOverrides() {
  return {
      notifications::bringWindowForwardProvider.overrideWith(bringHostWindowForward),
      trayPlatformProvider.overrideWith(realTrayPlatform),
      quit::quitActionProvider.overrideWith(quitThroughClose),
      quitItemsOverride(),
      updates::appQuitProvider.overrideWith(quitThroughClose),
      // The runtime hooks and what the start-up recovery and the close run.
      runtimeHooksProvider.overrideWith(realRuntimeHooks),
      bootRecoveryServicesProvider.overrideWith(realBootRecoveryServices),
      closeServicesProvider.overrideWith(realCloseServices),
      runProvenanceHookProvider.overrideWith(stampDesktopRuns),
  };
}

}  // namespace vn::runtime
