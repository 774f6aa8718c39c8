// A dbus-daemon of the test's own, so services a test plays never meet the
// session's (or another test's) names.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <functional>

class QProcess;

namespace vn::test {

// address() for children, connectionName() for this process. Stopped at
// destruction.
class PrivateBus {
 public:
  PrivateBus();
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;
  bool isUp() const { return !address_.isEmpty(); }
  QString address() const { return address_; }
  QString connectionName() const { return name_; }
  // Another connection to the same bus, e.g. for a service the test plays.
  QDBusConnection open(const QString& role);

 private:
  QProcess* process_ = nullptr;
  QString address_;
  QString name_;
  QStringList opened_;
};

// A played service method: records the arguments of every call to `member`
// and answers with `answer`, or with an error carrying `refusal` while
// `refuse` is set. Other calls are left unhandled.
class RecordingBusObject final : public QDBusVirtualObject {
 public:
  using Answer = std::function<QDBusMessage(const QDBusMessage& call)>;
  RecordingBusObject(QString member, Answer answer, QString refusal);

  std::atomic<bool> refuse{false};
  QList<QVariantList> calls() const;

  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

 private:
  QString member_;
  Answer answer_;
  QString refusal_;
  mutable QMutex mutex_;
  QList<QVariantList> calls_;
};

// Plays a service on a private bus from a thread of its own, so its answers
// never wait for the test's event loop. The object must outlive the host.
class BusServiceHost {
 public:
  BusServiceHost(PrivateBus& bus, QDBusVirtualObject& object);
  ~BusServiceHost();
  BusServiceHost(const BusServiceHost&) = delete;
  BusServiceHost& operator=(const BusServiceHost&) = delete;
  // Registers the object at `path` and claims `service` on a connection of
  // its own; false when either fails.
  bool publish(const QString& service, const QString& path);
  // The connection of the last publish, e.g. to emit the service's signals.
  QDBusConnection connection() const { return QDBusConnection(connectionName_); }

 private:
  PrivateBus& bus_;
  QDBusVirtualObject& object_;
  QThread thread_;
  QString connectionName_;
};

// Plays org.freedesktop.Notifications: answers GetCapabilities and
// GetServerInformation, and Notify with ids from 1 up (or an error while
// `refuseNotify` is set), recording every Notify's arguments; the test emits
// the service's signals through the host's connection.
class FakeNotificationServer final : public QDBusVirtualObject {
 public:
  std::atomic<bool> refuseNotify{false};
  std::atomic<bool> refuseCapabilities{false};
  QList<QVariantList> notifies() const;

  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

  // ActionInvoked(id, action) or NotificationClosed(id, reason) sent on `from`.
  static bool emitAction(const QDBusConnection& from, uint id, const QString& action);
  static bool emitClosed(const QDBusConnection& from, uint id, uint reason);

 private:
  mutable QMutex mutex_;
  QList<QVariantList> notifies_;
  uint nextId_ = 1;
};

}  // namespace vn::test
