// A dbus-daemon of the test's own, so services a test plays never meet the
// session's (or another test's) names.
#pragma once

#include <QDBusConnection>
#include <QString>
#include <QStringList>

class QProcess;

namespace vn::test {

// address() for children, connectionName() for this process. Stopped at
// destruction.
class PrivateBus {
 public:
  PrivateBus();
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;
  bool isUp() const { return !address_.isEmpty(); }
  QString address() const { return address_; }
  QString connectionName() const { return name_; }
  // Another connection to the same bus, e.g. for a service the test plays.
  QDBusConnection open(const QString& role);

 private:
  QProcess* process_ = nullptr;
  QString address_;
  QString name_;
  QStringList opened_;
};

}  // namespace vn::test
