// Loading, checking and replacing the stored desktop identity.
#include "desktop/features/phone/link/identity_store.h"

#include "shared/core/diagnostics/app_log.h"

#include <QUuid>

namespace vn::phonelink {

namespace {

// Reads the stored id, certificate and private key, checks them as a set, and generates and stores
// a new identity when a read fails, a value is absent or the check refuses them. Storage errors go
// to the error sink, not to the caller, so a load can still return an identity that could not be
// saved. The order of these keys is shared by the arrays in loadOrCreate().
const QString kKeys[] = {QString::fromLatin1(kDesktopIdKey), QString::fromLatin1(kCertPemKey),
                         QString::fromLatin1(kKeyPemKey)};

}  // namespace

StoredIdentityRejected::StoredIdentityRejected(QString message, std::optional<QString> cause)
    : std::runtime_error("StoredIdentityRejected"), message_(std::move(message)), cause_(std::move(cause)) {}

QString StoredIdentityRejected::toString() const {
  return QStringLiteral("StoredIdentityRejected: ") + message_ + (cause_ ? QStringLiteral(" (") + *cause_ + u')' : QString());
}

QString newDesktopId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower(); }

// An empty generator or id source is replaced by the real one here, so loadOrCreate() can call
// both without a check.
IdentityStore::IdentityStore(DeviceSecretStore& secrets, ErrorSink onError, Generator generator, IdSource idSource)
    : secrets_(secrets),
      onError_(std::move(onError)),
      generator_(generator ? std::move(generator) : Generator([](const QString& id) { return generateDesktopIdentity(id); })),
      idSource_(idSource ? std::move(idSource) : IdSource(newDesktopId)) {}

void IdentityStore::report(std::exception_ptr error) {
  if (onError_) onError_(error);
}

// Gives the identity only if it parses, its certificate carries the name derived from `id`, and
// TLS accepts it. Both refusals are reported before nullopt is returned.
std::optional<DesktopIdentity> IdentityStore::usable(const QString& id, const QString& certPem, const QString& keyPem) {
  bool nameMatches = false;
  std::optional<DesktopIdentity> identity;
  try {
    identity.emplace(id, certPem, keyPem);
    nameMatches = subjectCommonName(identity->certDer()) == desktopCommonName(id);
    // Loading the TLS context once catches a key or certificate the TLS
    // layer refuses, and a key that is not the certificate's.
    if (nameMatches) identity->securityContext();
  } catch (const std::exception&) {
    // Only the type name of the failure is passed on; the text of the exception stays out of the
    // report.
    const QString cause = diagnostics::AppLog::errorTypeName(std::current_exception());
    report(std::make_exception_ptr(StoredIdentityRejected(QStringLiteral("stored identity unreadable"), cause)));
    return std::nullopt;
  }
  if (!nameMatches) {
    report(std::make_exception_ptr(StoredIdentityRejected(QStringLiteral("certificate name does not match desktopId"))));
    return std::nullopt;
  }
  return identity;
}

QCoro::Task<void> IdentityStore::deleteAll() {
  for (const QString& key : kKeys) {
    // The try sits inside the loop so that one failed removal does not keep the remaining keys
    // from being removed.
    try {
      auto remove = secrets_.remove(key);
      co_await std::move(remove);
    } catch (const std::exception&) {
      report(std::current_exception());
    }
  }
}

QCoro::Task<IdentityLoad> IdentityStore::loadOrCreate() {
  std::optional<QString> stored[3];
  bool readFailed = false;
  try {
    for (int i = 0; i < 3; ++i) {
      auto read = secrets_.read(kKeys[i]);
      stored[i] = co_await std::move(read);
    }
  } catch (const std::exception&) {
    report(std::current_exception());
    readFailed = true;
  }
  if (readFailed) {
    auto clear = deleteAll();
    // An incomplete set, such as an id and a certificate without a key, takes neither branch:
    // nothing is deleted, and the writes below replace all three values.
    co_await std::move(clear);
  } else if (stored[0] && stored[1] && stored[2]) {
    if (auto identity = usable(*stored[0], *stored[1], *stored[2])) co_return IdentityLoad{false, std::move(*identity)};
    auto clear = deleteAll();
    co_await std::move(clear);
  }

  DesktopIdentity identity = generator_(idSource_());
  const QString values[] = {identity.id(), identity.certPem(), identity.keyPem()};
  try {
    for (int i = 0; i < 3; ++i) {
      auto write = secrets_.write(kKeys[i], values[i]);
      co_await std::move(write);
    }
  } catch (const std::exception&) {
    // The first failed write ends the loop and may leave a new id without its certificate. The
    // next load then finds the set incomplete and generates again, while this run goes on with the
    // identity in memory.
    report(std::current_exception());
  }
  co_return IdentityLoad{true, std::move(identity)};
}

}  // namespace vn::phonelink
