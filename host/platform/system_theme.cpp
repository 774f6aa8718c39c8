// Colour-scheme reads and change notices from the settings portal.
#include "host/platform/system_theme.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace vn::host {

namespace {

constexpr char kPortalService[] = "org.freedesktop.portal.Desktop";
constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";
constexpr char kSettingsInterface[] = "org.freedesktop.portal.Settings";
constexpr char kAppearanceGroup[] = "org.freedesktop.appearance";
constexpr char kColorSchemeKey[] = "color-scheme";
constexpr uint kPreferDark = 1;

// Older portals wrap the answer of Read in a second variant.
QVariant unwrap(QVariant value) {
  while (value.metaType() == QMetaType::fromType<QDBusVariant>()) value = qvariant_cast<QDBusVariant>(value).variant();
  return value;
}

}  // namespace

SystemTheme::SystemTheme(QDBusConnection bus, QObject* parent) : QObject(parent), bus_(std::move(bus)) {}

void SystemTheme::watch(Listener listener) {
  listener_ = std::move(listener);
  if (!bus_.isConnected()) return;
  if (!watching_) {
    watching_ = bus_.connect(QString::fromLatin1(kPortalService), QString::fromLatin1(kPortalPath),
                             QString::fromLatin1(kSettingsInterface), QStringLiteral("SettingChanged"), this,
                             SLOT(onSettingChanged(QDBusMessage)));
  }
  read();
}

void SystemTheme::read() {
  QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kPortalService), QString::fromLatin1(kPortalPath),
                                                     QString::fromLatin1(kSettingsInterface), QStringLiteral("Read"));
  call << QString::fromLatin1(kAppearanceGroup) << QString::fromLatin1(kColorSchemeKey);
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
    done->deleteLater();
    const QDBusPendingReply<QDBusVariant> reply = *done;
    if (reply.isError()) return;
    report(reply.value().variant());
  });
}

void SystemTheme::onSettingChanged(const QDBusMessage& message) {
  const QVariantList arguments = message.arguments();
  if (arguments.size() != 3 || arguments[0].toString() != QLatin1String(kAppearanceGroup) ||
      arguments[1].toString() != QLatin1String(kColorSchemeKey)) {
    return;
  }
  report(arguments[2]);
}

void SystemTheme::report(const QVariant& value) {
  const QVariant scheme = unwrap(value);
  bool ok = false;
  const uint number = scheme.toUInt(&ok);
  const bool isNumber = scheme.metaType() == QMetaType::fromType<uint>() || scheme.metaType() == QMetaType::fromType<int>();
  if (!ok || !isNumber || !listener_) return;
  listener_(number == kPreferDark ? ColorScheme::dark : ColorScheme::light);
}

}  // namespace vn::host
