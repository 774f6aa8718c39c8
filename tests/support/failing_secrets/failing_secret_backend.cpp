// The failing memory secret store.
#include "tests/support/failing_secrets/failing_secret_backend.h"

#include <string>

namespace vn::test {

namespace {

// Each override checks its key against the set for its operation before the base store is reached,
// so a refused write or remove leaves the stored value as it was. The throw happens inside a
// coroutine, so it reaches the caller at its co_await, not at the call.
void refuse(const QSet<QString>& keys, const QString& key, const char* operation) {
  if (keys.contains(key)) throw platform::SecretStoreError(std::string("secure storage ") + operation + " failed");
}

}  // namespace

QCoro::Task<std::optional<QString>> FailingSecretBackend::read(QString key) {
  // Checked before the key is moved into the base call.
  refuse(failReads, key, "read");
  auto reading = MemorySecretBackend::read(std::move(key));
  co_return co_await std::move(reading);
}

QCoro::Task<void> FailingSecretBackend::write(QString key, QString value) {
  refuse(failWrites, key, "write");
  auto writing = MemorySecretBackend::write(std::move(key), std::move(value));
  co_await std::move(writing);
}

QCoro::Task<void> FailingSecretBackend::remove(QString key) {
  refuse(failRemoves, key, "delete");
  auto removing = MemorySecretBackend::remove(std::move(key));
  co_await std::move(removing);
}

}  // namespace vn::test
