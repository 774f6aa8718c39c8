// The application's own real bindings.
#include "desktop/app/app_overrides.h"

#include "desktop/app/host_messenger.h"
#include "desktop/app/listening_recorder.h"
#include "desktop/app/media_controls/channel_media_controls.h"
#include "desktop/app/media_controls/media_controls_platform.h"
#include "desktop/state/read_along_visible.h"
#include "shared/core/db/analytics_providers.h"
#include "shared/core/db/daos/analytics_dao.h"
#include "shared/core/platform/platform_caps.h"
#include "shared/features/analytics/session_clock.h"
#include "shared/features/analytics/session_tracker.h"

#include <QDateTime>

namespace vn::app {
namespace {

using services::Ref;
using services::Registry;

// Supplies the overrides that connect the listening-session services and the media controls to
// their real implementations. realListeningServices fills a struct of closures, most of which look
// up the DAO or the session tracker in the registry at the moment they are called. They share one
// raw Registry pointer, so the registry must outlive them. The database coroutines hold the DAO's
// shared_ptr in a local, which keeps it alive until the awaited work ends.
QCoro::Task<void> insertAppFocusSession(Registry* registry, qint64 openedAtMs, qint64 closedAtMs) {
  std::shared_ptr<db::AnalyticsDao> analytics = registry->read(db::analyticsDaoProvider);
  QCoro::Task<void> inserting = analytics->insertAppFocusSession(openedAtMs, closedAtMs);
  co_await std::move(inserting);
}

RuntimeService watchReadAlongVisible(Registry* registry, std::function<void(bool)> onChange) {
  auto context = std::make_shared<QObject>();
  // Delivers the current value before subscribing, so the caller has a starting state without
  // waiting for a change; onChange therefore runs before this function returns.
  onChange(registry->read(state::readAlongVisibleProvider));
  registry->watch(state::readAlongVisibleProvider, context.get(), [onChange](const bool& visible) {
    onChange(visible);
  });
  return context;
}

QCoro::Task<void> repairOrphanSessions(Registry* registry) {
  std::shared_ptr<db::AnalyticsDao> analytics = registry->read(db::analyticsDaoProvider);
  QCoro::Task<qint64> repairing =
      analytics::SessionTrackerNotifier::repairOrphans(*analytics, QDateTime::currentMSecsSinceEpoch());
  co_await std::move(repairing);
}

// Creates the recorder and keeps it watched for as long as the hold lives.
RuntimeService holdSessionTracker(Registry* registry) {
  auto context = std::make_shared<QObject>();
  // The callback is empty because only the subscription matters: it is tied to the returned
  // object, which the caller must keep.
  registry->watch(analytics::sessionTrackerProvider, context.get(), [](const analytics::SessionState&) {});
  return context;
}

QCoro::Task<void> endOpenListeningSession(Registry* registry) {
  // Checking first avoids creating a recorder at close merely to end a session it never opened.
  if (!registry->exists(analytics::sessionTrackerProvider)) co_return;
  auto tracker = registry->notifier(analytics::sessionTrackerProvider);
  QCoro::Task<void> ending = tracker->endOpenSession();
  co_await std::move(ending);
}

// The listening-session recorder: its orphan repair, start, lifecycle and
// the end of the open session at window close.
std::shared_ptr<ListeningServices> realListeningServices(Ref& ref) {
  // The closures outlive this call, so they capture the registry's address and not the Ref
  // parameter, which is only borrowed here.
  Registry* registry = &ref.registry();
  auto s = std::make_shared<ListeningServices>();
  std::shared_ptr<analytics::SessionClock> clock = ref.read(analytics::sessionClockProvider);
  s->sessionClockMs = [clock] { return clock->nowMs(); };
  s->repairOrphans = [registry] { return repairOrphanSessions(registry); };
  s->startTracker = [registry] { return holdSessionTracker(registry); };
  // This lambda is itself a coroutine, and its capture lives in the closure object, not in the
  // coroutine frame. The body never suspends, so it finishes within the call; an await placed
  // before the registry is used would make it depend on the closure still existing.
  s->onAppLifecycleChanged = [registry](int state) -> QCoro::Task<void> {
    if (registry->exists(analytics::sessionTrackerProvider)) {
      registry->notifier(analytics::sessionTrackerProvider)
          ->onAppLifecycleChanged(static_cast<lifecycle::AppLifecycleState>(state));
    }
    co_return;
  };
  s->endOpenSession = [registry] { return endOpenListeningSession(registry); };
  s->insertAppFocusSession = [registry](qint64 openedAtMs, qint64 closedAtMs) {
    return insertAppFocusSession(registry, openedAtMs, closedAtMs);
  };
  s->watchReadAlongVisible = [registry](std::function<void(bool)> onChange) {
    return watchReadAlongVisible(registry, std::move(onChange));
  };
  return s;
}

std::shared_ptr<mediacontrols::MediaControlsPlatform> platformMediaControls(Ref& ref) {
  return mediacontrols::mediaControlsPlatformFor(ref.watch(platform::vnPlatformProvider),
                                                 ref.watch(hostMessengerProvider));
}

}  // namespace

// Passes the builder functions themselves, so calling this creates neither the services nor the
// media controls.
std::vector<services::Override> realOverrides() {
  return {
      mediacontrols::mediaControlsPlatformProvider.overrideWith(platformMediaControls),
      listeningServicesProvider.overrideWith(realListeningServices),
  };
}

}  // namespace vn::app
