// The serialised secure storage.
#include "desktop/data/phone/link/device_secret_store.h"

namespace vn::phonelink {

DeviceSecretStore::DeviceSecretStore(std::shared_ptr<platform::SecretBackend> backend) : backend_(std::move(backend)) {}

QCoro::Task<std::optional<QString>> DeviceSecretStore::read(QString key) {
  // The store may be gone by the time the earlier calls end: the backend
  // and the turn are held by this call itself.
  const std::shared_ptr<platform::SecretBackend> backend = backend_;
  const auto turn = chain_.take();
  auto previous = turn->wait();
  co_await std::move(previous);
  auto task = backend->read(key);
  co_return co_await std::move(task);
}

QCoro::Task<void> DeviceSecretStore::write(QString key, QString value) {
  // The store may be gone by the time the earlier calls end: the backend
  // and the turn are held by this call itself.
  const std::shared_ptr<platform::SecretBackend> backend = backend_;
  const auto turn = chain_.take();
  auto previous = turn->wait();
  co_await std::move(previous);
  auto task = backend->write(key, value);
  co_await std::move(task);
}

QCoro::Task<void> DeviceSecretStore::remove(QString key) {
  // The store may be gone by the time the earlier calls end: the backend
  // and the turn are held by this call itself.
  const std::shared_ptr<platform::SecretBackend> backend = backend_;
  const auto turn = chain_.take();
  auto previous = turn->wait();
  co_await std::move(previous);
  auto task = backend->remove(key);
  co_await std::move(task);
}

}  // namespace vn::phonelink
