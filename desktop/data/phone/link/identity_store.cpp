// Loading, checking and replacing the stored desktop identity.
#include "desktop/data/phone/link/identity_store.h"

#include "shared/core/diagnostics/app_log.h"

#include <QUuid>

namespace vn::phonelink {

namespace {

// Loads the desktop's id, certificate and private key from the secret store, or makes and stores a
// new set when no usable one is there. loadOrCreate hands copies of its callbacks to
// loadOrCreateWith, which reads the three entries, has usable check them together and, after a
// failed read or check, clears them with deleteAll before generating. Storage and check failures
// go to the error sink and do not end the load. This array fixes the order id, certificate, key,
// which the stored and values arrays below follow by index.
const QString kKeys[] = {QString::fromLatin1(kDesktopIdKey), QString::fromLatin1(kCertPemKey),
                         QString::fromLatin1(kKeyPemKey)};

}  // namespace

// what() gives only the type name; the message and cause are read through toString.
StoredIdentityRejected::StoredIdentityRejected(QString message, std::optional<QString> cause)
    : std::runtime_error("StoredIdentityRejected"), message_(std::move(message)), cause_(std::move(cause)) {}

QString StoredIdentityRejected::toString() const {
  return QStringLiteral("StoredIdentityRejected: ") + message_ + (cause_ ? QStringLiteral(" (") + *cause_ + u')' : QString());
}

QString newDesktopId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower(); }

// An empty generator or id source is replaced by the default one, while an empty error sink stays
// empty and is checked for in report.
IdentityStore::IdentityStore(DeviceSecretStore& secrets, ErrorSink onError, Generator generator, IdSource idSource)
    : secrets_(secrets),
      onError_(std::move(onError)),
      generator_(generator ? std::move(generator) : Generator([](const QString& id) { return generateDesktopIdentity(id); })),
      idSource_(idSource ? std::move(idSource) : IdSource(newDesktopId)) {}

namespace {

// What one load needs, held by the load itself: the link that owns the store
// can go away between two reads, and the load then runs to its end on these.
struct LoadParts {
  std::shared_ptr<DeviceSecretStore> keep;  // holds the secret store when it is shared
  DeviceSecretStore* secrets = nullptr;
  IdentityStore::ErrorSink onError;
  IdentityStore::Generator generator;
  IdentityStore::IdSource idSource;

  void report(std::exception_ptr error) const {
    if (onError) onError(error);
  }
};

// Returns the identity only if all three parts fit together; otherwise reports one
// StoredIdentityRejected and returns nullopt, leaving the deletion to the caller.
std::optional<DesktopIdentity> usable(const LoadParts& parts, const QString& id, const QString& certPem,
                                      const QString& keyPem) {
  bool nameMatches = false;
  std::optional<DesktopIdentity> identity;
  try {
    identity.emplace(id, certPem, keyPem);
    nameMatches = subjectCommonName(identity->certDer()) == desktopCommonName(id);
    // Loading the TLS context once catches a key or certificate the TLS
    // layer refuses, and a key that is not the certificate's.
    if (nameMatches) identity->securityContext();
  } catch (const std::exception&) {
    const QString cause = diagnostics::AppLog::errorTypeName(std::current_exception());
    parts.report(std::make_exception_ptr(StoredIdentityRejected(QStringLiteral("stored identity unreadable"), cause)));
    return std::nullopt;
  }
  if (!nameMatches) {
    parts.report(std::make_exception_ptr(StoredIdentityRejected(QStringLiteral("certificate name does not match desktopId"))));
    return std::nullopt;
  }
  return identity;
}

QCoro::Task<void> deleteAll(const LoadParts& parts) {
  // Each removal has its own try, so a failure on one key is reported and the remaining keys are
  // still removed.
  for (const QString& key : kKeys) {
    try {
      auto remove = parts.secrets->remove(key);
      co_await std::move(remove);
    } catch (const std::exception&) {
      parts.report(std::current_exception());
    }
  }
}

QCoro::Task<IdentityLoad> loadOrCreateWith(LoadParts parts) {
  std::optional<QString> stored[3];
  // C++ allows no co_await inside a catch handler, so this flag carries the failure out to where
  // deleteAll can be awaited.
  bool readFailed = false;
  try {
    for (int i = 0; i < 3; ++i) {
      auto read = parts.secrets->read(kKeys[i]);
      stored[i] = co_await std::move(read);
    }
  } catch (const std::exception&) {
    parts.report(std::current_exception());
    readFailed = true;
  }
  if (readFailed) {
    auto clear = deleteAll(parts);
    co_await std::move(clear);
  } else if (stored[0] && stored[1] && stored[2]) {
    if (auto identity = usable(parts, *stored[0], *stored[1], *stored[2])) co_return IdentityLoad{false, std::move(*identity)};
    auto clear = deleteAll(parts);
    co_await std::move(clear);
  }

  // Also reached when an entry is absent: nothing is deleted then, and the writes below replace
  // all three. This call is outside any try, so a generator failure reaches the awaiting caller.
  DesktopIdentity identity = parts.generator(parts.idSource());
  const QString values[] = {identity.id(), identity.certPem(), identity.keyPem()};
  try {
    for (int i = 0; i < 3; ++i) {
      auto write = parts.secrets->write(kKeys[i], values[i]);
      co_await std::move(write);
    }
  } catch (const std::exception&) {
    // The first failed write ends the loop, yet the new identity is still returned for this run.
    parts.report(std::current_exception());
  }
  co_return IdentityLoad{true, std::move(identity)};
}

}  // namespace

QCoro::Task<IdentityLoad> IdentityStore::loadOrCreate() {
  // The lock gives null when no shared_ptr owns the secret store; its owner must then keep it
  // alive until the load ends.
  return loadOrCreateWith(LoadParts{secrets_.weak_from_this().lock(), &secrets_, onError_, generator_, idSource_});
}
}  // namespace vn::phonelink
