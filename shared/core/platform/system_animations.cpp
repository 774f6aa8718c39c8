// The desktop's animation setting through org.freedesktop.portal.Settings.
#include "shared/core/platform/system_animations.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QMap>
#include <QVariantMap>

namespace vn::platform {

namespace {

constexpr char kPortalService[] = "org.freedesktop.portal.Desktop";
constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";
constexpr char kSettingsInterface[] = "org.freedesktop.portal.Settings";

// The standard preference, and the two desktops' own keys that portals expose.
constexpr char kAppearance[] = "org.freedesktop.appearance";
constexpr char kReducedMotion[] = "reduced-motion";
constexpr uint kReduce = 1;
constexpr char kGnomeInterface[] = "org.gnome.desktop.interface";
constexpr char kGnomeAnimations[] = "enable-animations";
constexpr char kKdeGlobals[] = "org.kde.kdeglobals.KDE";
constexpr char kKdeSpeedFactor[] = "AnimationDurationFactor";

using SettingsTree = QMap<QString, QVariantMap>;

QVariant unwrap(QVariant value) {
  while (value.metaType() == QMetaType::fromType<QDBusVariant>()) value = qvariant_cast<QDBusVariant>(value).variant();
  return value;
}

std::optional<QVariant> setting(const SettingsTree& tree, const char* group, const char* key) {
  const auto g = tree.constFind(QString::fromLatin1(group));
  if (g == tree.constEnd()) return std::nullopt;
  const auto k = g->constFind(QString::fromLatin1(key));
  if (k == g->constEnd()) return std::nullopt;
  return unwrap(*k);
}

bool saysOff(const SettingsTree& tree) {
  if (auto v = setting(tree, kAppearance, kReducedMotion)) {
    bool ok = false;
    if (v->toUInt(&ok) == kReduce && ok) return true;
  }
  if (auto v = setting(tree, kGnomeInterface, kGnomeAnimations)) {
    if (v->metaType() == QMetaType::fromType<bool>() && !v->toBool()) return true;
  }
  if (auto v = setting(tree, kKdeGlobals, kKdeSpeedFactor)) {
    // KDE hands its configuration values over as text.
    bool ok = false;
    const double factor = v->toString().toDouble(&ok);
    if (ok && factor == 0) return true;
  }
  return false;
}

}  // namespace

bool desktopAnimationsEnabled(const QDBusConnection& bus, std::chrono::milliseconds timeout) {
  if (!bus.isConnected()) return true;
  qDBusRegisterMetaType<SettingsTree>();
  QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kPortalService), QString::fromLatin1(kPortalPath),
                                                     QString::fromLatin1(kSettingsInterface), QStringLiteral("ReadAll"));
  call << QStringList{QString::fromLatin1(kAppearance), QString::fromLatin1(kGnomeInterface),
                      QString::fromLatin1(kKdeGlobals)};
  call.setAutoStartService(false);
  const QDBusMessage reply = bus.call(call, QDBus::Block, static_cast<int>(timeout.count()));
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) return true;
  const QVariant answer = reply.arguments().constFirst();
  if (answer.metaType() != QMetaType::fromType<QDBusArgument>()) return true;
  const auto argument = qvariant_cast<QDBusArgument>(answer);
  if (argument.currentSignature() != QLatin1String("a{sa{sv}}")) return true;
  SettingsTree tree;
  argument >> tree;
  return !saysOff(tree);
}

bool desktopAnimationsEnabled() { return desktopAnimationsEnabled(QDBusConnection::sessionBus()); }

}  // namespace vn::platform
