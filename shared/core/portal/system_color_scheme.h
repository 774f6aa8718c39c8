// The desktop's light or dark preference, read from the settings portal and
// followed as it changes.
#pragma once

#include "shared/core/portal/settings_portal.h"

#include <QDBusConnection>
#include <QObject>

#include <chrono>
#include <functional>
#include <optional>

namespace vn::portal {

enum class ColorScheme { light, dark };

// org.freedesktop.appearance / color-scheme: 1 ("prefer dark") is dark, any
// other number light; anything but a number is unreadable.
std::optional<ColorScheme> colorSchemeFrom(const QVariant& value);

// When the portal is missing or answers anything else, nothing is reported,
// so callers keep what they had. Main thread only.
class SystemColorScheme final : public QObject {
  Q_OBJECT

 public:
  using Listener = std::function<void(ColorScheme scheme)>;

  explicit SystemColorScheme(QDBusConnection bus, QObject* parent = nullptr);

  // The scheme now, waiting at most `timeout`; nothing when unreadable.
  std::optional<ColorScheme> read(std::chrono::milliseconds timeout = kPortalReadTimeout) const;
  // Asks for the current scheme without blocking, then follows changes;
  // `listener` gets every value that could be read.
  void watch(Listener listener);
  // Follows changes only, for a caller that has just read the scheme.
  void follow(Listener listener);

 private:
  void report(const QVariant& value) const;

  SettingsPortal portal_;
  Listener listener_;
};

}  // namespace vn::portal
