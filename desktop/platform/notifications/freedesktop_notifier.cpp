// Notify over D-Bus, awaited without blocking the event loop.
#include "desktop/platform/notifications/freedesktop_notifier.h"

#include "shared/core/diagnostics/app_log.h"

#include <QCoro/QCoroSignal>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include <memory>

namespace vn::notifications {

namespace {

const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kApplicationName = QStringLiteral("Varnolet");
constexpr int kServerDecidesTimeout = -1;

QDBusMessage notifyCall(const QString& service, const QString& title, const QString& body) {
  QDBusMessage call = QDBusMessage::createMethodCall(service, kPath, kNotificationsService, QStringLiteral("Notify"));
  call << kApplicationName << uint(0) << QString() << title << body << QStringList() << QVariantMap()
       << kServerDecidesTimeout;
  return call;
}

}  // namespace

FreedesktopNotifier::FreedesktopNotifier(QDBusConnection bus, QString service)
    : bus_(std::move(bus)), service_(std::move(service)) {}

QCoro::Task<bool> FreedesktopNotifier::show(QString title, QString body) {
  if (!bus_.isConnected()) co_return false;
  auto watcher =
      std::make_unique<QDBusPendingCallWatcher>(bus_.asyncCall(notifyCall(service_, title, body), kCallTimeoutMs));
  if (!watcher->isFinished()) co_await qCoro(watcher.get(), &QDBusPendingCallWatcher::finished);
  const QDBusPendingReply<uint> reply = *watcher;
  if (reply.isError()) {
    diagnostics::AppLog::event(QStringLiteral("desktop-notifier"),
                               QStringLiteral("notification not shown: ") + reply.error().name(),
                               diagnostics::AppLogLevel::warning);
    co_return false;
  }
  co_return true;
}

}  // namespace vn::notifications
