// The desktop's light or dark preference, read from the settings portal over
// D-Bus and followed as it changes.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <functional>

namespace vn::host {

enum class ColorScheme { light, dark };

// Reads org.freedesktop.appearance / color-scheme: 1 ("prefer dark") is dark,
// any other number light. When the portal is missing or answers anything
// else, nothing is reported, so callers keep what they had.
class SystemTheme final : public QObject {
  Q_OBJECT

 public:
  using Listener = std::function<void(ColorScheme scheme)>;

  explicit SystemTheme(QDBusConnection bus, QObject* parent = nullptr);

  // Asks for the current scheme and then follows changes; listener gets every
  // value that could be read, on the main thread.
  void watch(Listener listener);

 private slots:
  void onSettingChanged(const QDBusMessage& message);

 private:
  void read();
  void report(const QVariant& value);

  QDBusConnection bus_;
  Listener listener_;
  bool watching_ = false;
};

}  // namespace vn::host
