// The controller's provider.
#include "shared/core/background/background_progress_providers.h"

#include "shared/core/notifications/notification_copy.h"
#include "shared/core/prefs/shared_prefs_provider.h"

namespace vn::background {
namespace {

// The app title of the texts produced outside the UI, from the catalogue of
// the application's language. It reads the same in every locale.
QString notificationAppTitle(services::Registry& registry) {
  std::shared_ptr<prefs::PreferenceStore> store;
  try {
    store = registry.read(prefs::sharedPrefsProvider);
  } catch (...) {
    store.reset();  // no store: the platform's locale decides
  }
  return notifications::NotificationCopy::fromPrefs(store.get()).localizations->appTitle();
}

}  // namespace

const services::Provider<std::shared_ptr<BackgroundProgressController>>
    backgroundProgressControllerProvider{
        "backgroundProgressControllerProvider", [](services::Ref& ref) {
          services::Registry* registry = &ref.registry();
          return std::make_shared<BackgroundProgressController>(
              clock::systemClock(), desktopBackgroundProgressDisplay(),
              [registry] { return notificationAppTitle(*registry); });
        }};

}  // namespace vn::background
