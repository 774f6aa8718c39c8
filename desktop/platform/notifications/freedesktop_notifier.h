// The system's notifications on this platform: org.freedesktop.Notifications
// on a bus (the session bus in a real run), standing in for the Windows toast
// platform with the same set-up constants, two text lines and tap payloads.
//
// Set-up asks the service for its capabilities and learns which connection
// owns its name. A tap (ActionInvoked) is taken only from that owner and only
// for a notification this notifier sent with a payload, so no other client
// on the bus can make up taps.
#pragma once

#include "desktop/platform/notifications/desktop_notifier.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <map>

class QDBusServiceWatcher;

namespace vn::notifications {

inline const QString kNotificationsService = QStringLiteral("org.freedesktop.Notifications");

// The set-up constants the Windows build gives its toast platform.
inline constexpr char kAppDisplayName[] = "Varnolet";
inline constexpr char kAppUserModelId[] = "com.varnolet.varnolet";
inline constexpr char kToastActivatorGuid[] = "5f0c2a4e-8d1b-4c7e-9a36-2b7d4e1f6c93";

class FreedesktopNotifier final : public DesktopNotifier {
  Q_OBJECT
 public:
  static constexpr int kCallTimeoutMs = 5000;
  static constexpr char kUnavailable[] =
      "Your desktop would not set up notifications for Varnolet. Check that notifications are on for Varnolet in "
      "your desktop's settings.";

  explicit FreedesktopNotifier(QDBusConnection bus, std::optional<QString> iconPath = std::nullopt,
                               QString service = kNotificationsService);
  ~FreedesktopNotifier() override;

  // A failed set-up is not final: the next init or toast tries again.
  QCoro::Task<bool> init() override;
  // Awaits init; every toast attempted after a set-up takes the next id, also
  // when the service then refuses it ("desktop notifier: toast").
  QCoro::Task<bool> showWithTarget(QString title, QString body, std::optional<QString> payload) override;
  std::optional<QString> unavailableReason() const override { return reason_; }
  bool isReady() const override { return ready_; }
  // The id the next toast takes: 0 at the start of every run.
  qint64 nextId() const { return nextId_; }

 private slots:
  void onActionInvoked(const QDBusMessage& message);
  void onClosed(const QDBusMessage& message);

 private:
  QCoro::Task<void> setUp();
  void follow(const QString& owner);
  bool fromOwner(const QDBusMessage& message) const;

  QDBusConnection bus_;
  std::optional<QString> iconPath_;
  QString service_;
  bool ready_ = false;
  bool listening_ = false;
  std::optional<QString> reason_;
  qint64 nextId_ = 0;
  QString owner_;  // the unique name that owns the service
  // Payloads of this run's notifications, by the service's id.
  std::map<uint, QString> payloads_;
  QDBusServiceWatcher* watcher_ = nullptr;
};

}  // namespace vn::notifications
