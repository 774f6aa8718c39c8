// Power requests as logind sleep inhibitors: each request is the file
// descriptor that Inhibit("sleep", "Varnolet", reason, "block") hands back,
// and sleep stays blocked until that descriptor is closed.
#pragma once

#include "desktop/platform/power/power_request_api.h"

#include <QDBusConnection>

#include <memory>
#include <set>

namespace vn::power {

inline const QString kLogindService = QStringLiteral("org.freedesktop.login1");

class LogindPowerRequests final : public PowerRequestApi {
 public:
  static constexpr int kCallTimeoutMs = 2000;

  // `service`: the bus name logind answers on.
  explicit LogindPowerRequests(QDBusConnection bus, QString service = kLogindService);
  ~LogindPowerRequests() override;

  // The inhibitor's descriptor, or 0 when logind refuses or does not answer.
  qintptr create(const QString& reason) override;
  // The inhibitor holds from its creation: true for a descriptor of ours.
  bool setExecutionRequired(qintptr handle) override;
  // Closes the descriptor, which ends the inhibitor.
  bool clearExecutionRequired(qintptr handle) override;
  // Closes the descriptor when clearing has not already done so.
  void close(qintptr handle) override;

 private:
  QDBusConnection bus_;
  QString service_;
  std::set<qintptr> open_;
};

// The inhibitor layer on `bus` (the system bus unless told otherwise), or
// nullptr when that bus is unreachable or has no logind, so that holds then
// have no system effect.
std::shared_ptr<PowerRequestApi> logindPowerRequests(
    const QDBusConnection& bus = QDBusConnection::systemBus(),
    const QString& service = kLogindService);

}  // namespace vn::power
