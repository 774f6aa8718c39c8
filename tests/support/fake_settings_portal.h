// The desktop's settings portal played on a test's own bus: Read and ReadAll
// answered from a tree of values, change notices sent on request. It may be
// served from another thread, for code that reads it blocking.
#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QMap>
#include <QMutex>
#include <QThread>
#include <QVariantMap>

#include <atomic>
#include <optional>

#include "tests/support/private_bus.h"

namespace vn::test {

class FakeSettingsPortal final : public QDBusVirtualObject {
 public:
  using Tree = QMap<QString, QVariantMap>;

  // Registers the portal's object and name on `connection`.
  bool publish(QDBusConnection& connection);

  // No tree: every read is answered with an error.
  void setTree(std::optional<Tree> tree);
  void setValue(const QString& group, const QString& key, const QVariant& value);
  // The appearance group's colour scheme (1 dark, 0 and 2 light).
  void setColorScheme(uint value);
  // Silent: reads are never answered.
  void setSilent(bool silent) { silent_ = silent; }
  int reads() const { return reads_; }

  // Sets the value and sends the portal's change notice for it.
  void announce(const QDBusConnection& connection, const QString& group, const QString& key, const QVariant& value);
  void announceColorScheme(const QDBusConnection& connection, uint value);

  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

 private:
  mutable QMutex mutex_;
  std::optional<Tree> tree_;
  std::atomic<bool> silent_{false};
  std::atomic<int> reads_{0};
};

// A private bus with the portal on it, answering from a thread of its own so
// that blocking reads from the test's thread get their answer. The portal
// is published only on publish(), so a test can start without one.
class ServedSettingsPortal {
 public:
  ServedSettingsPortal();
  ~ServedSettingsPortal();
  ServedSettingsPortal(const ServedSettingsPortal&) = delete;
  ServedSettingsPortal& operator=(const ServedSettingsPortal&) = delete;

  bool isUp() const { return bus_.isUp(); }
  bool publish() { return portal.publish(end_); }
  // The connection the code under test uses.
  QDBusConnection client() const { return QDBusConnection(bus_.connectionName()); }
  void announceColorScheme(uint value) { portal.announceColorScheme(end_, value); }
  void announce(const QString& group, const QString& key, const QVariant& value) {
    portal.announce(end_, group, key, value);
  }

 private:
  PrivateBus bus_;
  QDBusConnection end_;
  QThread thread_;

 public:
  // Declared last, so it goes before its thread and bus.
  FakeSettingsPortal portal;
};

}  // namespace vn::test
