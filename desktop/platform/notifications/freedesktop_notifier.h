// Desktop notifications through org.freedesktop.Notifications on a bus (the
// session bus in a real run): one Notify call per notification.
#pragma once

#include "desktop/platform/notifications/desktop_notifier.h"

#include <QDBusConnection>

namespace vn::notifications {

inline const QString kNotificationsService = QStringLiteral("org.freedesktop.Notifications");

class FreedesktopNotifier final : public DesktopNotifier {
 public:
  static constexpr int kCallTimeoutMs = 5000;

  explicit FreedesktopNotifier(QDBusConnection bus, QString service = kNotificationsService);
  // True when the service answered with a notification id; false when the
  // bus is not connected, the service is absent, or it answers an error (the
  // failure is logged as "desktop-notifier").
  QCoro::Task<bool> show(QString title, QString body) override;

 private:
  QDBusConnection bus_;
  QString service_;
};

}  // namespace vn::notifications
