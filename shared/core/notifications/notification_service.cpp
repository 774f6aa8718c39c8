// The notification service and its provider.
#include "shared/core/notifications/notification_service.h"

#include "shared/core/prefs/preference_store.h"
#include "shared/core/prefs/shared_prefs_provider.h"

namespace vn::notifications {

// Holds the shared preference store that supplies the notification texts and answers each
// announcement. The base announcements finish with none without reading their arguments. The
// yearly summary alone does more: it builds its body and hands over to the virtual engagement
// sender, so a subclass that overrides that sender also receives the yearly summary. The provider
// at the end builds the service from the store it watches.
NotificationService::NotificationService(std::shared_ptr<prefs::PreferenceStore> preferences)
    : preferences_(std::move(preferences)) {}

NotificationCopy NotificationService::copy() const {
  return preferences_ ? NotificationCopy::fromPrefs(preferences_.get()) : NotificationCopy::english();
}

// Each announcement is sent only where the platform's capabilities enable
// system notifications through this service; no platform of this build does
// (PlatformCaps::appNotifications is off), so each answers none at once.

QCoro::Task<std::optional<NotificationSent>> NotificationService::notifyModelReady(QString) { co_return std::nullopt; }

QCoro::Task<std::optional<NotificationSent>> NotificationService::notifyTranscriptReady(QString, QString) {
  co_return std::nullopt;
}

QCoro::Task<std::optional<NotificationSent>> NotificationService::notifyTranscriptFailed(QString, QString, QString) {
  co_return std::nullopt;
}

QCoro::Task<std::optional<NotificationSent>> NotificationService::notifyEngagement(QString, NotificationCopy,
                                                                                  std::optional<QString>) {
  co_return std::nullopt;
}

QCoro::Task<std::optional<NotificationSent>> NotificationService::notifyYearlyWrap(NotificationCopy copy,
                                                                                  std::optional<QString> payload,
                                                                                  int target, int thisYear, int) {
  // The body is taken before `copy` is moved into the next call; read afterwards, it would come
  // from a moved-from object.
  const QString body = copy.yearly(thisYear, target).body;
  auto sending = notifyEngagement(body, std::move(copy), std::move(payload));
  // The engagement sender's answer is passed on unchanged, so none here means that sender showed
  // nothing.
  co_return co_await std::move(sending);
}

const services::Provider<std::shared_ptr<NotificationService>> notificationServiceProvider{
    "notificationServiceProvider", [](services::Ref& ref) {
      return std::make_shared<NotificationService>(ref.watch(prefs::sharedPrefsProvider));
    }};

}  // namespace vn::notifications
