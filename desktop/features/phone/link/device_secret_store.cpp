// The serialised secure storage.
#include "desktop/features/phone/link/device_secret_store.h"

namespace vn::phonelink {

// Runs each backend operation as a coroutine that takes its turn, waits for the one before it,
// then awaits the backend. The turn is taken before the first suspension, which makes the order
// that of the calls. As a local of the coroutine it lasts until the backend's task has ended or
// thrown.
DeviceSecretStore::DeviceSecretStore(std::shared_ptr<platform::SecretBackend> backend) : backend_(std::move(backend)) {}

QCoro::Task<std::optional<QString>> DeviceSecretStore::read(QString key) {
  const auto turn = chain_.take();
  auto previous = turn->wait();
  co_await std::move(previous);
  auto task = backend_->read(key);
  co_return co_await std::move(task);
}

QCoro::Task<void> DeviceSecretStore::write(QString key, QString value) {
  const auto turn = chain_.take();
  auto previous = turn->wait();
  co_await std::move(previous);
  auto task = backend_->write(key, value);
  co_await std::move(task);
}

QCoro::Task<void> DeviceSecretStore::remove(QString key) {
  const auto turn = chain_.take();
  auto previous = turn->wait();
  co_await std::move(previous);
  auto task = backend_->remove(key);
  co_await std::move(task);
}

}  // namespace vn::phonelink
