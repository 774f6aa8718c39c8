// The settings portal a test plays.
#include "tests/support/fake_settings_portal.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>

namespace vn::test {

namespace {

// Keeps a tree of group, key and value, and answers D-Bus reads from it in handleMessage, while
// the setters and announcements change it. Once the served form has moved the portal to its own
// thread, reads are handled there while a test changes values from another, so the tree is reached
// under the mutex and the two flags are atomic.
constexpr char kPath[] = "/org/freedesktop/portal/desktop";
constexpr char kAppearance[] = "org.freedesktop.appearance";
constexpr char kColorScheme[] = "color-scheme";

}  // namespace

bool FakeSettingsPortal::publish(QDBusConnection& connection) {
  // Without the registration QtDBus cannot marshal the nested map that ReadAll answers with.
  qDBusRegisterMetaType<Tree>();
  // The object goes first, so a client that sees the name finds the path already served; if the
  // path is refused, the name is not asked for.
  return connection.registerVirtualObject(QString::fromLatin1(kPath), this) &&
         connection.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
}

void FakeSettingsPortal::setTree(std::optional<Tree> tree) {
  QMutexLocker lock(&mutex_);
  tree_ = std::move(tree);
}

void FakeSettingsPortal::setValue(const QString& group, const QString& key, const QVariant& value) {
  QMutexLocker lock(&mutex_);
  // A value set while there is no tree starts one, which ends the answering with errors.
  if (!tree_) tree_.emplace();
  (*tree_)[group][key] = value;
}

void FakeSettingsPortal::setColorScheme(uint value) {
  setValue(QString::fromLatin1(kAppearance), QString::fromLatin1(kColorScheme), QVariant::fromValue(value));
}

void FakeSettingsPortal::announce(const QDBusConnection& connection, const QString& group, const QString& key,
                                  const QVariant& value) {
  // Stored before the signal goes out, so a listener that reads again on the notice gets the new
  // value. The lock is already released when the signal is sent.
  setValue(group, key, value);
  QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kPath), QStringLiteral("org.freedesktop.portal.Settings"),
                                                   QStringLiteral("SettingChanged"));
  signal << group << key << QVariant::fromValue(QDBusVariant(value));
  connection.send(signal);
}

void FakeSettingsPortal::announceColorScheme(const QDBusConnection& connection, uint value) {
  announce(connection, QString::fromLatin1(kAppearance), QString::fromLatin1(kColorScheme), QVariant::fromValue(value));
}

bool FakeSettingsPortal::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
  const bool readOne = message.member() == QLatin1String("Read");
  // False leaves the message to QtDBus, which answers it with an error.
  if (!readOne && message.member() != QLatin1String("ReadAll")) return false;
  // Counts reads left silent or answered with an error too.
  ++reads_;
  // True claims the message without a reply, so the caller waits until its own timeout.
  if (silent_) return true;
  QMutexLocker lock(&mutex_);
  const auto notFound = [&] {
    connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                             QStringLiteral("no such setting")));
    return true;
  };
  if (!tree_) return notFound();
  if (!readOne) {
    Tree answer;
    // Groups are matched by their full name; one that is not in the tree is left out of the
    // answer.
    for (const QString& group : message.arguments().value(0).toStringList()) {
      if (tree_->contains(group)) answer[group] = tree_->value(group);
    }
    connection.send(message.createReply(QVariant::fromValue(answer)));
    return true;
  }
  const QString group = message.arguments().value(0).toString();
  const QString key = message.arguments().value(1).toString();
  if (!tree_->contains(group) || !tree_->value(group).contains(key)) return notFound();
  // Answered the way older portals do, a variant inside a variant.
  const QVariant value = tree_->value(group).value(key);
  connection.send(message.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(value))))));
  return true;
}

ServedSettingsPortal::ServedSettingsPortal() : end_(bus_.open(QStringLiteral("portal"))) {
  thread_.start();
  portal.moveToThread(&thread_);
}

ServedSettingsPortal::~ServedSettingsPortal() {
  // The thread has ended before the members are destroyed, so no read is being handled while the
  // portal goes.
  thread_.quit();
  thread_.wait();
}

}  // namespace vn::test
