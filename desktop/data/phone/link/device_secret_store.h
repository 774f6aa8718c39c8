// The one serialised way into the secure storage for the phone link: the
// identity store and the paired-phone store share one instance, and its
// operations run strictly one after another in call order.
#pragma once

#include "desktop/platform/secrets/secret_backend.h"
#include "shared/core/util/async/serial_chain.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace vn::phonelink {

class DeviceSecretStore : public std::enable_shared_from_this<DeviceSecretStore> {
 public:
  explicit DeviceSecretStore(std::shared_ptr<platform::SecretBackend> backend);

  // Each starts when every earlier call has ended, and fails with the
  // storage's own error; a failure does not hold up the calls after it.
  QCoro::Task<std::optional<QString>> read(QString key);
  QCoro::Task<void> write(QString key, QString value);
  QCoro::Task<void> remove(QString key);
  // The values will not outlive the run (no Secret Service).
  bool memoryOnly() const { return backend_->memoryOnly(); }

 private:
  std::shared_ptr<platform::SecretBackend> backend_;
  async::SerialChain chain_;
};

}  // namespace vn::phonelink
