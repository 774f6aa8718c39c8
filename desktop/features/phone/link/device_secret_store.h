// The one serialised way into the secure storage for the phone link: the
// identity store and the paired-phone store share one instance, and its
// operations run strictly one after another in call order.
#pragma once

#include "desktop/platform/secrets/secret_backend.h"
#include "shared/core/util/async/promise.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

namespace vn::phonelink {

class DeviceSecretStore {
 public:
  explicit DeviceSecretStore(std::shared_ptr<platform::SecretBackend> backend);

  // Each starts when every earlier call has ended, and fails with the
  // storage's own error; a failure does not hold up the calls after it.
  QCoro::Task<std::optional<QString>> read(QString key);
  QCoro::Task<void> write(QString key, QString value);
  QCoro::Task<void> remove(QString key);

 private:
  // The turn of one call: waits for the previous call's end, and marks its
  // own end when it goes out of scope, however the call ends.
  struct Turn {
    async::Promise<std::monostate> previous;
    async::Promise<std::monostate> mine;
    ~Turn() { mine.complete({}); }
  };
  std::unique_ptr<Turn> takeTurn();

  std::shared_ptr<platform::SecretBackend> backend_;
  async::Promise<std::monostate> tail_;
};

}  // namespace vn::phonelink
