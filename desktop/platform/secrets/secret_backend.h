// The platform's secure storage as the app uses it: a text value under a
// key, read, written and deleted. On this build the freedesktop Secret
// Service (through qtkeychain) keeps the values; without one they live in
// memory for the run only, never in a clear-text file.
#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace vn::platform {

// A failed storage call. Its message names the operation and the store's
// error kind only, never a value.
class SecretStoreError : public std::runtime_error {
 public:
  explicit SecretStoreError(const std::string& message, bool unavailable = false)
      : std::runtime_error(message), unavailable_(unavailable) {}
  // No Secret Service could be reached at all.
  bool unavailable() const { return unavailable_; }

 private:
  bool unavailable_;
};

class SecretBackend {
 public:
  virtual ~SecretBackend() = default;
  // The stored text, or none when the key holds nothing.
  virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
  virtual QCoro::Task<void> write(QString key, QString value) = 0;
  // Deleting a key that holds nothing succeeds.
  virtual QCoro::Task<void> remove(QString key) = 0;
  // True when the values live in this process only and will not outlive
  // the run: what is missing here may still be kept in the real store.
  virtual bool memoryOnly() const { return false; }
};

// Values in this process's memory: the store of a run without a Secret
// Service, and the tests' store.
class MemorySecretBackend : public SecretBackend {
 public:
  QCoro::Task<std::optional<QString>> read(QString key) override;
  QCoro::Task<void> write(QString key, QString value) override;
  QCoro::Task<void> remove(QString key) override;

  QHash<QString, QString> values;
};

// The Secret Service on the session bus, entries under one service name.
class KeychainSecretBackend : public SecretBackend {
 public:
  explicit KeychainSecretBackend(QString service = QStringLiteral("Varnolet"));
  QCoro::Task<std::optional<QString>> read(QString key) override;
  QCoro::Task<void> write(QString key, QString value) override;
  QCoro::Task<void> remove(QString key) override;

 private:
  QString service_;
};

// The Secret Service while it answers; once it is found missing, memory for
// the rest of the run, and `onMemoryOnly` is called once so the app can say
// that secrets will not outlive the run. The read that finds it missing
// fails: the value may well be kept there, so "nothing stored" would lie.
class FallbackSecretBackend : public SecretBackend {
 public:
  FallbackSecretBackend(std::unique_ptr<SecretBackend> primary, std::function<void()> onMemoryOnly);
  QCoro::Task<std::optional<QString>> read(QString key) override;
  QCoro::Task<void> write(QString key, QString value) override;
  QCoro::Task<void> remove(QString key) override;

  bool memoryOnly() const override { return memoryOnly_; }

 private:
  SecretBackend& current() { return memoryOnly_ ? static_cast<SecretBackend&>(memory_) : *primary_; }
  // Called when the primary store reports it is unreachable.
  void fallBack();

  std::unique_ptr<SecretBackend> primary_;
  MemorySecretBackend memory_;
  std::function<void()> onMemoryOnly_;
  bool memoryOnly_ = false;
};

}  // namespace vn::platform
