// Reads and change notices of the settings portal.
#include "shared/core/portal/settings_portal.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace vn::portal {

namespace {

// Talks to the settings portal over D-Bus in three ways: a blocking read of whole groups, a
// non-blocking read of one key, and a subscription to its change signal. Both reads build their
// message with portalCall. Single values and change notices are unwrapped before they are handed
// on, while a tree from readAll has its values unwrapped when settingIn looks them up.
constexpr char kService[] = "org.freedesktop.portal.Desktop";
constexpr char kPath[] = "/org/freedesktop/portal/desktop";
constexpr char kInterface[] = "org.freedesktop.portal.Settings";

// Loops rather than peeling once, so a plain, a wrapped and a doubly wrapped value all come out
// the same.
QVariant unwrap(QVariant value) {
  while (value.metaType() == QMetaType::fromType<QDBusVariant>()) value = qvariant_cast<QDBusVariant>(value).variant();
  return value;
}

QDBusMessage portalCall(const char* method) {
  QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                     QString::fromLatin1(kInterface), QString::fromLatin1(method));
  call.setAutoStartService(false);
  return call;
}

}  // namespace

SettingsPortal::SettingsPortal(QDBusConnection bus, QObject* parent) : QObject(parent), bus_(std::move(bus)) {}

std::optional<SettingsTree> SettingsPortal::readAll(const QStringList& groups,
                                                    std::chrono::milliseconds timeout) const {
  if (!bus_.isConnected()) return std::nullopt;
  qDBusRegisterMetaType<SettingsTree>();
  QDBusMessage call = portalCall("ReadAll");
  call << groups;
  // QDBus::Block waits without running the event loop. A timeout comes back as an error message,
  // which the type test below turns into nothing.
  const QDBusMessage reply = bus_.call(call, QDBus::Block, static_cast<int>(timeout.count()));
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) return std::nullopt;
  const QVariant answer = reply.arguments().constFirst();
  if (answer.metaType() != QMetaType::fromType<QDBusArgument>()) return std::nullopt;
  const auto argument = qvariant_cast<QDBusArgument>(answer);
  // The signature is a map from string to a map from string to variant, the exact shape of
  // SettingsTree. Checking it first keeps a differently shaped answer from being read into the
  // tree.
  if (argument.currentSignature() != QLatin1String("a{sa{sv}}")) return std::nullopt;
  SettingsTree tree;
  argument >> tree;
  return tree;
}

void SettingsPortal::read(const QString& group, const QString& key, ReadDone done) {
  // Here `done` runs before read returns; otherwise it runs later, when the reply arrives.
  if (!bus_.isConnected()) {
    if (done) done(std::nullopt);
    return;
  }
  QDBusMessage call = portalCall("Read");
  call << group << key;
  // This object is both the watcher's parent and the connection's context, so destroying it drops
  // the pending answer and `done` is not called.
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [done = std::move(done)](QDBusPendingCallWatcher* w) {
    // Deferred, because the watcher is still emitting the signal being handled.
    w->deleteLater();
    // The typed reply also turns an answer of another signature into an error, so isError covers
    // both cases.
    const QDBusPendingReply<QDBusVariant> reply = *w;
    if (!done) return;
    if (reply.isError()) {
      done(std::nullopt);
      return;
    }
    done(unwrap(reply.value().variant()));
  });
}

bool SettingsPortal::follow() {
  // A second connect would deliver each notice twice. Without a bus connection this returns false,
  // and a later call may try again.
  if (following_ || !bus_.isConnected()) return following_;
  // The slot is found by its text signature at run time, so renaming it or changing its parameter
  // breaks the subscription without a compile error.
  following_ = bus_.connect(QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
                            QStringLiteral("SettingChanged"), this, SLOT(onSettingChanged(QDBusMessage)));
  return following_;
}

void SettingsPortal::onSettingChanged(const QDBusMessage& message) {
  const QVariantList arguments = message.arguments();
  // Group, key and value are expected; a notice of another length is dropped before the indexing
  // below.
  if (arguments.size() != 3) return;
  emit settingChanged(arguments[0].toString(), arguments[1].toString(), unwrap(arguments[2]));
}

std::optional<QVariant> settingIn(const SettingsTree& tree, const QString& group, const QString& key) {
  const auto g = tree.constFind(group);
  if (g == tree.constEnd()) return std::nullopt;
  const auto k = g->constFind(key);
  if (k == g->constEnd()) return std::nullopt;
  return unwrap(*k);
}

}  // namespace vn::portal
