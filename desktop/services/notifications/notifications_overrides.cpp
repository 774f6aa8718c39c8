// The notifications' real bindings.
#include "desktop/services/notifications/notifications_overrides.h"

#include "desktop/services/notifications/notification_log_repository.h"
#include "desktop/platform/notifications/desktop_notifier.h"
#include "shared/core/db/daos/notification_log_dao.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/platform/platform_caps.h"

namespace vn::notifications {
namespace {

// Binds the notifier and the notification log to their real implementations: the notifier follows
// the platform the registry gives, and the log goes through a DAO over the library database.
std::shared_ptr<DesktopNotifier> platformNotifier(services::Ref& ref) {
  return desktopNotifierFor(ref.watch(platform::vnPlatformProvider));
}

std::shared_ptr<NotificationLogRepository> storedNotificationLog(services::Ref& ref) {
  return std::make_shared<SqlNotificationLogRepository>(
      std::make_shared<db::NotificationLogDao>(*ref.watch(db::databaseProvider)));
}

}  // namespace

// Hands over the two functions themselves, so calling this creates neither a notifier nor a
// repository; they need a ref, which only the registry can give.
std::vector<services::Override> realOverrides() {
  return {
      desktopNotifierProvider.overrideWith(platformNotifier),
      notificationLogRepositoryProvider.overrideWith(storedNotificationLog),
  };
}

}  // namespace vn::notifications
