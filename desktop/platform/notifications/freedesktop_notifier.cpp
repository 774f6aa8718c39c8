// Set-up, Notify and taps over D-Bus, awaited without blocking the event loop.
#include "desktop/platform/notifications/freedesktop_notifier.h"

#include "shared/core/diagnostics/app_log.h"

#include <QCoro/QCoroSignal>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QPointer>
#include <QVariantMap>

#include <stdexcept>

namespace vn::notifications {

namespace {

// Sends toasts to the notification service over D-Bus and turns its signals back into taps. Each
// toast first awaits init, which repeats the set-up until one succeeds: find the owner of the
// name, ask for capabilities, connect both signals and record the owner. A payload then waits in
// `payloads_` until a tap emits it, a close drops it or a change of owner clears them all.
// Awaiting gives control back to the event loop, where the notifier can be destroyed, so QPointer
// guards are checked before its state is updated.
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kDefaultAction = QStringLiteral("default");
// In Notify, an expiry of -1 leaves the display time to the service, whereas 0 would ask for a
// toast that never expires.
constexpr int kServerDecidesTimeout = -1;

// Sends `call` and waits for its answer on the event loop.
QCoro::Task<QDBusMessage> ask(QDBusConnection bus, QDBusMessage call) {
  auto watcher = std::make_unique<QDBusPendingCallWatcher>(bus.asyncCall(call, FreedesktopNotifier::kCallTimeoutMs));
  // A call can come back already finished, for example with an error on a closed connection; its
  // reply is then read at once.
  if (!watcher->isFinished()) co_await qCoro(watcher.get(), &QDBusPendingCallWatcher::finished);
  co_return watcher->reply();
}

std::runtime_error refused(const QString& why) {
  return std::runtime_error(("The notification service refused the setup: " + why).toStdString());
}

}  // namespace

FreedesktopNotifier::FreedesktopNotifier(QDBusConnection bus, std::optional<QString> iconPath, QString service)
    : bus_(std::move(bus)), iconPath_(std::move(iconPath)), service_(std::move(service)) {}

FreedesktopNotifier::~FreedesktopNotifier() = default;

QCoro::Task<void> FreedesktopNotifier::setUp() {
  if (!bus_.isConnected()) throw refused(QStringLiteral("no session bus"));
  QPointer<FreedesktopNotifier> alive(this);
  const QDBusMessage owner = co_await ask(
      bus_, QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                           QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"))
                << service_);
  if (owner.type() != QDBusMessage::ReplyMessage || owner.arguments().isEmpty()) {
    throw refused(QStringLiteral("no notification service"));
  }
  const QDBusMessage capabilities = co_await ask(
      bus_, QDBusMessage::createMethodCall(service_, kPath, kNotificationsService, QStringLiteral("GetCapabilities")));
  if (capabilities.type() != QDBusMessage::ReplyMessage) throw refused(capabilities.errorName());
  if (!alive) co_return;
  // Two toasts sent before the first set-up ends each run it; the flag keeps the later one from
  // connecting again and adding a second watcher.
  if (!listening_) {
    listening_ = bus_.connect(service_, kPath, kNotificationsService, QStringLiteral("ActionInvoked"), this,
                              SLOT(onActionInvoked(QDBusMessage))) &&
                 bus_.connect(service_, kPath, kNotificationsService, QStringLiteral("NotificationClosed"), this,
                              SLOT(onClosed(QDBusMessage)));
    if (!listening_) throw refused(QStringLiteral("cannot listen for taps"));
    watcher_ = new QDBusServiceWatcher(service_, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& next) { follow(next); });
  }
  // The watcher reports only later changes, so the present owner must be recorded here; with
  // `owner_` left empty, `fromOwner` would refuse every tap.
  follow(owner.arguments().first().toString());
}

void FreedesktopNotifier::follow(const QString& owner) {
  // A new server knows nothing of the ids the old one gave.
  if (owner != owner_) payloads_.clear();
  // Empty when the service leaves the bus, which makes `fromOwner` refuse signals until a new
  // owner appears.
  owner_ = owner;
}

QCoro::Task<bool> FreedesktopNotifier::init() {
  if (ready_) co_return true;
  QPointer<FreedesktopNotifier> alive(this);
  try {
    co_await setUp();
    if (!alive) co_return false;
    ready_ = true;
    reason_ = std::nullopt;
  } catch (const std::exception& e) {
    if (!alive) co_return false;
    ready_ = false;
    reason_ = QString::fromLatin1(kUnavailable);
    diagnostics::AppLog::error(QStringLiteral("desktop notifier: init"), e);
  }
  co_return ready_;
}

QCoro::Task<bool> FreedesktopNotifier::showWithTarget(QString title, QString body, std::optional<QString> payload) {
  QPointer<FreedesktopNotifier> alive(this);
  const bool ready = co_await init();
  if (!alive || !ready) co_return false;
  ++nextId_;
  const bool tappable = payload && !payload->isEmpty();
  QDBusMessage call = QDBusMessage::createMethodCall(service_, kPath, kNotificationsService, QStringLiteral("Notify"));
  QVariantMap hints{{QStringLiteral("desktop-entry"), QString::fromLatin1(kAppUserModelId)}};
  // The order and types must match the signature of Notify, hence `uint(0)`: it is the id to
  // replace, and 0 asks for a new notification. Without the default action, a click on the toast
  // has nothing to invoke.
  call << QString::fromLatin1(kAppDisplayName) << uint(0) << iconPath_.value_or(QString()) << title << body
       << (tappable ? QStringList{kDefaultAction, QStringLiteral("Open")} : QStringList()) << hints
       << kServerDecidesTimeout;
  const QDBusMessage reply = co_await ask(bus_, call);
  if (!alive) co_return false;
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    diagnostics::AppLog::error(QStringLiteral("desktop notifier: toast"),
                               QStringLiteral("the notification was not shown: ") + reply.errorName());
    co_return false;
  }
  // The key is the id from the reply, not `nextId_`: the third toast may come back as 57, and its
  // signals will then name 57.
  if (tappable) payloads_[reply.arguments().first().toUInt()] = *payload;
  co_return true;
}

bool FreedesktopNotifier::fromOwner(const QDBusMessage& message) const {
  // The bus gives the sender as a unique connection name, so the comparison is with `owner_` and
  // not with the well-known name in `service_`.
  return !owner_.isEmpty() && message.service() == owner_;
}

void FreedesktopNotifier::onActionInvoked(const QDBusMessage& message) {
  const QVariantList args = message.arguments();
  if (!fromOwner(message) || args.size() < 2 || args[1].toString() != kDefaultAction) return;
  const auto it = payloads_.find(args[0].toUInt());
  if (it == payloads_.end()) return;
  // Copied before the erase destroys the stored string. Erasing before the emit means a repeated
  // signal for the same id finds nothing.
  const QString payload = it->second;
  payloads_.erase(it);
  emit tapped(payload);
}

void FreedesktopNotifier::onClosed(const QDBusMessage& message) {
  const QVariantList args = message.arguments();
  // After a tap the entry is already gone, and erasing a missing id does nothing.
  if (fromOwner(message) && !args.isEmpty()) payloads_.erase(args[0].toUInt());
}

}  // namespace vn::notifications
