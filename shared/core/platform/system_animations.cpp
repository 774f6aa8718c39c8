// The desktop's animation setting through the settings portal.
#include "shared/core/platform/system_animations.h"

#include "shared/core/portal/settings_portal.h"

namespace vn::platform {

namespace {

// The standard preference, and the two desktops' own keys that portals expose.
constexpr char kAppearance[] = "org.freedesktop.appearance";
constexpr char kReducedMotion[] = "reduced-motion";
constexpr uint kReduce = 1;
constexpr char kGnomeInterface[] = "org.gnome.desktop.interface";
constexpr char kGnomeAnimations[] = "enable-animations";
constexpr char kKdeGlobals[] = "org.kde.kdeglobals.KDE";
constexpr char kKdeSpeedFactor[] = "AnimationDurationFactor";

std::optional<QVariant> setting(const portal::SettingsTree& tree, const char* group, const char* key) {
  return portal::settingIn(tree, QString::fromLatin1(group), QString::fromLatin1(key));
}

// Asks the three keys in turn, and one that says off is enough. A missing or unreadable value
// falls through to the next key, so a reduced-motion of 0 does not overrule an enable-animations
// of false.
bool saysOff(const portal::SettingsTree& tree) {
  if (auto v = setting(tree, kAppearance, kReducedMotion)) {
    bool ok = false;
    if (v->toUInt(&ok) == kReduce && ok) return true;
  }
  if (auto v = setting(tree, kGnomeInterface, kGnomeAnimations)) {
    // Only a real boolean counts, since toBool() also gives false for values such as the number 0
    // or an empty string.
    if (v->metaType() == QMetaType::fromType<bool>() && !v->toBool()) return true;
  }
  if (auto v = setting(tree, kKdeGlobals, kKdeSpeedFactor)) {
    // KDE hands its configuration values over as text.
    bool ok = false;
    const double factor = v->toString().toDouble(&ok);
    // Text that is no number also converts to 0, so ok has to be checked; "0" and "0.0" both mean
    // off.
    if (ok && factor == 0) return true;
  }
  return false;
}

}  // namespace

bool desktopAnimationsEnabled(const QDBusConnection& bus, std::chrono::milliseconds timeout) {
  const portal::SettingsPortal settings(bus);
  // One call fetches all three groups. A key looked up in saysOff() must have its group in this
  // list.
  const auto tree = settings.readAll(
      {QString::fromLatin1(kAppearance), QString::fromLatin1(kGnomeInterface), QString::fromLatin1(kKdeGlobals)}, timeout);
  return !tree || !saysOff(*tree);
}

bool desktopAnimationsEnabled() { return desktopAnimationsEnabled(QDBusConnection::sessionBus()); }

}  // namespace vn::platform
