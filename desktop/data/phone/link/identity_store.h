// Loads the desktop identity from the secure storage, or makes and stores a
// new one when an entry is missing, unreadable or refused.
#pragma once

#include "desktop/data/phone/link/desktop_identity.h"
#include "desktop/data/phone/link/device_secret_store.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>

namespace vn::phonelink {

inline constexpr char kDesktopIdKey[] = "vn.lan.desktopId";
inline constexpr char kCertPemKey[] = "vn.lan.certPem";
inline constexpr char kKeyPemKey[] = "vn.lan.keyPem";

// The report of a refused stored identity: a fixed message and, for an
// unreadable one, the type of the error that made it so.
class StoredIdentityRejected : public std::runtime_error {
 public:
  explicit StoredIdentityRejected(QString message, std::optional<QString> cause = std::nullopt);
  const QString& message() const { return message_; }
  const std::optional<QString>& cause() const { return cause_; }
  // "StoredIdentityRejected: <message>" and " (<cause>)" when there is one.
  QString toString() const;

 private:
  QString message_;
  std::optional<QString> cause_;
};

struct IdentityLoad {
  bool created = false;
  DesktopIdentity identity;
};

// A fresh UUID v4 in its 36-character lower-case form.
QString newDesktopId();

class IdentityStore {
 public:
  using Generator = std::function<DesktopIdentity(const QString& id)>;
  using IdSource = std::function<QString()>;
  // Takes every failure the store recovers from; C++ carries no stack, so
  // the error alone is handed on.
  using ErrorSink = std::function<void(std::exception_ptr)>;

  IdentityStore(DeviceSecretStore& secrets, ErrorSink onError, Generator generator = {}, IdSource idSource = {});

  // (created false, the stored identity) when all three entries are there
  // and usable; otherwise a new identity, written id, certificate, key in
  // that order (a failed write is reported and stops the rest; the identity
  // still serves this run).
  QCoro::Task<IdentityLoad> loadOrCreate();

 private:
  DeviceSecretStore& secrets_;
  ErrorSink onError_;
  Generator generator_;
  IdSource idSource_;
};

}  // namespace vn::phonelink
