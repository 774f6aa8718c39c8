// The memory secret store with keys that fail: a key in a fail set throws
// SecretStoreError for that operation, so callers' failure paths can be run.
#pragma once

#include "desktop/platform/secrets/secret_backend.h"

#include <QSet>
#include <QString>

#include <optional>

namespace vn::test {

class FailingSecretBackend : public platform::MemorySecretBackend {
 public:
  QCoro::Task<std::optional<QString>> read(QString key) override;
  QCoro::Task<void> write(QString key, QString value) override;
  QCoro::Task<void> remove(QString key) override;

  QSet<QString> failReads;
  QSet<QString> failWrites;
  QSet<QString> failRemoves;
};

}  // namespace vn::test
