// PowerRequestApi: one system power request per reason, which keeps the
// computer from sleeping while it is set.
#pragma once

#include <QString>
#include <QtGlobal>

namespace vn::power {

// What a system hands back for a request it could not make.
inline constexpr qintptr kInvalidPowerRequest = -1;

class PowerRequestApi {
 public:
  virtual ~PowerRequestApi() = default;
  // A new request whose reason the system lists; 0 (or the invalid handle)
  // when refused.
  virtual qintptr create(const QString& reason) = 0;
  virtual bool setExecutionRequired(qintptr handle) = 0;
  virtual bool clearExecutionRequired(qintptr handle) = 0;
  virtual void close(qintptr handle) = 0;
};

}  // namespace vn::power
