// The colour scheme through the settings portal.
#include "shared/core/portal/system_color_scheme.h"

namespace vn::portal {

namespace {

// Turns the portal's colour scheme setting into light or dark, either as the result of a blocking
// read or through a listener. Change notices and the first answer to watch both pass through
// report, which drops values that colorSchemeFrom cannot read. The constructor only connects to
// the portal object's signal; follow is what subscribes to the notices.
constexpr char kAppearance[] = "org.freedesktop.appearance";
constexpr char kColorScheme[] = "color-scheme";
constexpr uint kPreferDark = 1;

}  // namespace

std::optional<ColorScheme> colorSchemeFrom(const QVariant& value) {
  // The type is tested as well as the conversion, because QVariant would also turn a string such
  // as "1" or a bool into a number.
  const bool isNumber = value.metaType() == QMetaType::fromType<uint>() || value.metaType() == QMetaType::fromType<int>();
  bool ok = false;
  const uint number = value.toUInt(&ok);
  if (!isNumber || !ok) return std::nullopt;
  return number == kPreferDark ? ColorScheme::dark : ColorScheme::light;
}

SystemColorScheme::SystemColorScheme(QDBusConnection bus, QObject* parent)
    : QObject(parent), portal_(std::move(bus)) {
  connect(&portal_, &SettingsPortal::settingChanged, this,
          [this](const QString& group, const QString& key, const QVariant& value) {
            if (group == QLatin1String(kAppearance) && key == QLatin1String(kColorScheme)) report(value);
          });
}

std::optional<ColorScheme> SystemColorScheme::read(std::chrono::milliseconds timeout) const {
  const auto tree = portal_.readAll({QString::fromLatin1(kAppearance)}, timeout);
  if (!tree) return std::nullopt;
  const auto value = settingIn(*tree, QString::fromLatin1(kAppearance), QString::fromLatin1(kColorScheme));
  return value ? colorSchemeFrom(*value) : std::nullopt;
}

void SystemColorScheme::watch(Listener listener) {
  // Subscribing before asking means a change between the two steps is not missed.
  follow(std::move(listener));
  // Capturing `this` holds because portal_ is a member and drops its pending reads when it is
  // destroyed.
  portal_.read(QString::fromLatin1(kAppearance), QString::fromLatin1(kColorScheme), [this](std::optional<QVariant> v) {
    if (v) report(*v);
  });
}

void SystemColorScheme::follow(Listener listener) {
  // One listener is kept at a time; a later call to watch or follow replaces it.
  listener_ = std::move(listener);
  portal_.follow();
}

void SystemColorScheme::report(const QVariant& value) const {
  const auto scheme = colorSchemeFrom(value);
  if (scheme && listener_) listener_(*scheme);
}

}  // namespace vn::portal
