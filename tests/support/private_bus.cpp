// The test's own session bus daemon.
#include "tests/support/private_bus.h"

#include <QProcess>

#include <atomic>

namespace vn::test {

// Waits up to 5 seconds for the daemon to start and as long again for its address. On failure
// address_ stays empty, which makes isUp() false, and process_ stays null, so the destructor has
// no daemon to stop.
PrivateBus::PrivateBus() {
  auto* process = new QProcess;
  // Without forking, the daemon remains the direct child, so killing this process ends the bus.
  // The printed address is the line read below.
  process->start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                 QStringLiteral("--print-address")});
  if (!process->waitForStarted(5000) || !process->waitForReadyRead(5000)) {
    delete process;
    return;
  }
  address_ = QString::fromUtf8(process->readLine()).trimmed();
  // Qt keeps connection names for the whole process, so each bus needs its own: the first is
  // "vn-private-bus-1", the next "vn-private-bus-2".
  static std::atomic<int> counter{0};
  name_ = QStringLiteral("vn-private-bus-%1").arg(++counter);
  QDBusConnection::connectToBus(address_, name_);
  process_ = process;
}

// The role becomes part of the connection name, as in "vn-private-bus-1-player". The name is
// remembered so that the destructor can close the connection.
QDBusConnection PrivateBus::open(const QString& role) {
  const QString name = name_ + QLatin1Char('-') + role;
  opened_.append(name);
  return QDBusConnection::connectToBus(address_, name);
}

// Connections are let go while the daemon still runs; only then is it killed and waited for.
PrivateBus::~PrivateBus() {
  for (const QString& name : opened_) QDBusConnection::disconnectFromBus(name);
  if (!name_.isEmpty()) QDBusConnection::disconnectFromBus(name_);
  if (process_) {
    process_->kill();
    process_->waitForFinished(2000);
    delete process_;
  }
}

RecordingBusObject::RecordingBusObject(QString member, Answer answer, QString refusal)
    : member_(std::move(member)), answer_(std::move(answer)), refusal_(std::move(refusal)) {}

QList<QVariantList> RecordingBusObject::calls() const {
  QMutexLocker lock(&mutex_);
  return calls_;
}

// Returning false leaves the call unhandled for QtDBus. A matching call is recorded before the
// reply is sent, even when it is refused, so a test that has its reply will find the call in
// calls(). The lock ends before answer_ runs, so the callback may itself use calls() without a
// deadlock.
bool RecordingBusObject::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
  if (message.member() != member_) return false;
  {
    QMutexLocker lock(&mutex_);
    calls_ << message.arguments();
  }
  connection.send(refuse ? message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"), refusal_)
                         : answer_(message));
  return true;
}

// The object must have no parent and must belong to the calling thread, or Qt will not move it.
BusServiceHost::BusServiceHost(PrivateBus& bus, QDBusVirtualObject& object) : bus_(bus), object_(object) {
  thread_.start();
  object_.moveToThread(&thread_);
}

// A QThread must not be destroyed while it runs, so the event loop is told to quit and is then
// waited for.
BusServiceHost::~BusServiceHost() {
  thread_.quit();
  thread_.wait();
}

// The object is registered before the name is claimed, so a client that sees the service appear
// can already reach it. The connection belongs to the bus, which closes it in its destructor.
bool BusServiceHost::publish(const QString& service, const QString& path) {
  QDBusConnection connection = bus_.open(service);
  connectionName_ = connection.name();
  return connection.registerVirtualObject(path, &object_) && connection.registerService(service);
}

namespace {
const QString kNotificationsPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kNotificationsInterface = QStringLiteral("org.freedesktop.Notifications");
}  // namespace

QList<QVariantList> FakeNotificationServer::notifies() const {
  QMutexLocker lock(&mutex_);
  return notifies_;
}

bool FakeNotificationServer::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
  const QString member = message.member();
  const auto refusal = [&message](const char* why) {
    return message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"), QString::fromLatin1(why));
  };
  if (member == QLatin1String("GetCapabilities")) {
    connection.send(refuseCapabilities ? refusal("off")
                                       : message.createReply(QStringList{QStringLiteral("actions"), QStringLiteral("body")}));
    return true;
  }
  if (member == QLatin1String("GetServerInformation")) {
    connection.send(message.createReply(QVariantList{QStringLiteral("fake"), QStringLiteral("vn"), QStringLiteral("1"),
                                                     QStringLiteral("1.2")}));
    return true;
  }
  if (member != QLatin1String("Notify")) return false;
  // A refused Notify is recorded and uses up an id as well: if the first call is refused, the next
  // one gets 2. The id stays a uint so that it travels as the unsigned type the notification
  // interface uses.
  uint id = 0;
  {
    QMutexLocker lock(&mutex_);
    notifies_ << message.arguments();
    id = nextId_++;
  }
  connection.send(refuseNotify ? refusal("do not disturb") : message.createReply(QVariant::fromValue(id)));
  return true;
}

// True means that the signal was queued for sending, not that anyone received it. The argument
// types and their order form the signature that listeners match, here an unsigned id followed by a
// string.
bool FakeNotificationServer::emitAction(const QDBusConnection& from, uint id, const QString& action) {
  QDBusMessage signal = QDBusMessage::createSignal(kNotificationsPath, kNotificationsInterface, QStringLiteral("ActionInvoked"));
  signal << id << action;
  return QDBusConnection(from).send(signal);
}

bool FakeNotificationServer::emitClosed(const QDBusConnection& from, uint id, uint reason) {
  QDBusMessage signal =
      QDBusMessage::createSignal(kNotificationsPath, kNotificationsInterface, QStringLiteral("NotificationClosed"));
  signal << id << reason;
  return QDBusConnection(from).send(signal);
}

}  // namespace vn::test
