// The desktop's settings portal (org.freedesktop.portal.Settings): reads of
// its values and notices of their changes, over one D-Bus connection.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <optional>

namespace vn::portal {

// Values by group, then by key, as ReadAll answers them.
using SettingsTree = QMap<QString, QVariantMap>;

// How long a blocking read may take before it counts as unreadable.
inline constexpr std::chrono::milliseconds kPortalReadTimeout{250};

// Answers are plain values: the variant wrappers that portals put around
// them (older ones wrap Read's answer twice) are taken off. The portal is
// never started for a question; a missing one is simply unreadable.
class SettingsPortal final : public QObject {
  Q_OBJECT

 public:
  using ReadDone = std::function<void(std::optional<QVariant> value)>;

  explicit SettingsPortal(QDBusConnection bus, QObject* parent = nullptr);

  // Every key of `groups`, waiting at most `timeout`; nothing when the portal
  // cannot answer in time. Blocks its caller.
  std::optional<SettingsTree> readAll(const QStringList& groups,
                                      std::chrono::milliseconds timeout = kPortalReadTimeout) const;
  // One value, asked without blocking; `done` runs on this object's thread
  // with the value, or with nothing when it could not be read.
  void read(const QString& group, const QString& key, ReadDone done);
  // Starts passing the portal's change notices on as settingChanged; true
  // once subscribed (again is harmless).
  bool follow();

 signals:
  void settingChanged(const QString& group, const QString& key, const QVariant& value);

 private slots:
  void onSettingChanged(const QDBusMessage& message);

 private:
  QDBusConnection bus_;
  bool following_ = false;
};

// The value at group/key of a tree, unwrapped; nothing when absent.
std::optional<QVariant> settingIn(const SettingsTree& tree, const QString& group, const QString& key);

}  // namespace vn::portal
