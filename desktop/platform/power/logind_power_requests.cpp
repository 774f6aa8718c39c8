// The logind sleep inhibitor behind PowerRequestApi, over QtDBus.
#include "desktop/platform/power/logind_power_requests.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>

#include <fcntl.h>
#include <unistd.h>

namespace vn::power {
namespace {

// Holds off sleep by keeping logind inhibitor descriptors open. `create` asks logind for one and
// stores its own duplicate in `open_`; clearing, closing or destroying the object closes it.
// `open_` decides which handles are ours, so one that is not in it is neither confirmed nor
// closed. The factory gives out the object only when the bus has the service or can start it.
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kInterface = QStringLiteral("org.freedesktop.login1.Manager");

// Descriptors below 3 would be mistaken for the standard streams (and 0 for a
// refusal), so ours always start at 3.
constexpr int kLowestDescriptor = 3;

}  // namespace

LogindPowerRequests::LogindPowerRequests(QDBusConnection bus, QString service)
    : bus_(std::move(bus)), service_(std::move(service)) {}

LogindPowerRequests::~LogindPowerRequests() {
  for (qintptr fd : open_) ::close(static_cast<int>(fd));
}

qintptr LogindPowerRequests::create(const QString& reason) {
  QDBusMessage call = QDBusMessage::createMethodCall(service_, kPath, kInterface,
                                                     QStringLiteral("Inhibit"));
  call << QStringLiteral("sleep") << QStringLiteral("Varnolet") << reason
       << QStringLiteral("block");
  // The calling thread waits here, up to the 2000 ms limit; a timeout comes back as an error
  // message and so ends as 0.
  const QDBusMessage reply = bus_.call(call, QDBus::Block, kCallTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) return 0;
  const auto descriptor = qvariant_cast<QDBusUnixFileDescriptor>(reply.arguments().front());
  if (!descriptor.isValid()) return 0;
  // The reply closes its own copy; ours keeps the inhibitor alive.
  const int fd = ::fcntl(descriptor.fileDescriptor(), F_DUPFD_CLOEXEC, kLowestDescriptor);
  if (fd < 0) return 0;
  open_.insert(fd);
  return fd;
}

bool LogindPowerRequests::setExecutionRequired(qintptr handle) { return open_.contains(handle); }

bool LogindPowerRequests::clearExecutionRequired(qintptr handle) {
  // Erased before closing, so a second clear or a later `close` finds nothing and cannot close a
  // number the system has since given to another file.
  if (open_.erase(handle) == 0) return false;
  return ::close(static_cast<int>(handle)) == 0;
}

void LogindPowerRequests::close(qintptr handle) {
  if (open_.erase(handle) != 0) ::close(static_cast<int>(handle));
}

std::shared_ptr<PowerRequestApi> logindPowerRequests(const QDBusConnection& bus,
                                                     const QString& service) {
  if (!bus.isConnected() || !bus.interface()) return nullptr;
  const QDBusReply<bool> running = bus.interface()->isServiceRegistered(service);
  // A service that is not running still counts when the bus can activate it, since the first call
  // to it then starts it.
  if (!(running.isValid() && running.value())) {
    const QDBusReply<QStringList> activatable = bus.interface()->activatableServiceNames();
    if (!activatable.isValid() || !activatable.value().contains(service)) return nullptr;
  }
  return std::make_shared<LogindPowerRequests>(bus, service);
}

}  // namespace vn::power
