// The secure storage backends: memory, the Secret Service, and the switch
// from one to the other when no Secret Service answers.
#include "desktop/platform/secrets/secret_backend.h"
#include "desktop/platform/secrets/keychain_error.h"

#include <QCoro/QCoroSignal>

#include <qt6keychain/keychain.h>

namespace vn::platform {

namespace {

// No Secret Service to talk to: none installed, no session bus, or no
// backend at all (qtkeychain reports a missing bus as "other").
bool isUnavailable(QKeychain::Error error) {
  return error == QKeychain::NoBackendAvailable || error == QKeychain::NotImplemented || error == QKeychain::OtherError;
}

// Runs a job to its end; a failure becomes a SecretStoreError naming the
// operation and the error kind (the job's text can hold the key, never a value).
QCoro::Task<void> finish(QKeychain::Job& job, const char* operation) {
  job.setAutoDelete(false);
  job.start();
  co_await qCoro(&job, &QKeychain::Job::finished);
  const QKeychain::Error error = job.error();
  if (error == QKeychain::NoError) co_return;
  throw keychainError(int(error), operation);
}

}  // namespace

SecretStoreError keychainError(int code, const char* operation) {
  const auto error = QKeychain::Error(code);
  // A prompt the user closed would come again at every read: the keyring
  // is out of this run's reach as surely as a missing one.
  const bool outOfReach = isUnavailable(error) || error == QKeychain::AccessDeniedByUser;
  return SecretStoreError(std::string("secure storage ") + operation + " failed (error " + std::to_string(code) + ")",
                          outOfReach);
}

QCoro::Task<std::optional<QString>> MemorySecretBackend::read(QString key) {
  const auto it = values.constFind(key);
  co_return it == values.cend() ? std::nullopt : std::optional<QString>(*it);
}

QCoro::Task<void> MemorySecretBackend::write(QString key, QString value) {
  values.insert(key, value);
  co_return;
}

QCoro::Task<void> MemorySecretBackend::remove(QString key) {
  values.remove(key);
  co_return;
}

KeychainSecretBackend::KeychainSecretBackend(QString service) : service_(std::move(service)) {}

QCoro::Task<std::optional<QString>> KeychainSecretBackend::read(QString key) {
  QKeychain::ReadPasswordJob job(service_);
  job.setKey(key);
  job.setAutoDelete(false);
  job.start();
  co_await qCoro(&job, &QKeychain::Job::finished);
  if (job.error() == QKeychain::EntryNotFound) co_return std::nullopt;
  if (job.error() != QKeychain::NoError) throw keychainError(int(job.error()), "read");
  co_return job.textData();
}

QCoro::Task<void> KeychainSecretBackend::write(QString key, QString value) {
  QKeychain::WritePasswordJob job(service_);
  job.setKey(key);
  job.setTextData(value);
  auto run = finish(job, "write");
  co_await std::move(run);
}

QCoro::Task<void> KeychainSecretBackend::remove(QString key) {
  QKeychain::DeletePasswordJob job(service_);
  job.setKey(key);
  auto run = finish(job, "delete");
  try {
    co_await std::move(run);
  } catch (const SecretStoreError&) {
    if (job.error() != QKeychain::EntryNotFound) throw;
  }
}

FallbackSecretBackend::FallbackSecretBackend(std::unique_ptr<SecretBackend> primary, std::function<void()> onMemoryOnly)
    : primary_(std::move(primary)), onMemoryOnly_(std::move(onMemoryOnly)) {}

void FallbackSecretBackend::fallBack() {
  if (memoryOnly_) return;
  memoryOnly_ = true;
  if (onMemoryOnly_) onMemoryOnly_();
}

QCoro::Task<std::optional<QString>> FallbackSecretBackend::read(QString key) {
  if (!memoryOnly_) {
    std::optional<SecretStoreError> failure;
    try {
      auto task = primary_->read(key);
      co_return co_await std::move(task);
    } catch (const SecretStoreError& error) {
      if (!error.unavailable()) throw;
      failure = error;
    }
    fallBack();
    throw *failure;
  }
  auto task = memory_.read(key);
  co_return co_await std::move(task);
}

QCoro::Task<void> FallbackSecretBackend::write(QString key, QString value) {
  if (!memoryOnly_) {
    try {
      auto task = primary_->write(key, value);
      co_await std::move(task);
      co_return;
    } catch (const SecretStoreError& error) {
      if (!error.unavailable()) throw;
    }
    fallBack();
  }
  auto task = memory_.write(key, value);
  co_await std::move(task);
}

QCoro::Task<void> FallbackSecretBackend::remove(QString key) {
  if (!memoryOnly_) {
    try {
      auto task = primary_->remove(key);
      co_await std::move(task);
      co_return;
    } catch (const SecretStoreError& error) {
      if (!error.unavailable()) throw;
    }
    fallBack();
  }
  auto task = memory_.remove(key);
  co_await std::move(task);
}

}  // namespace vn::platform
