// The desktop's lasting TLS identity: a random id, a P-256 key pair and a
// self-signed X.509 v3 certificate for "Varnolet Desktop <id>", whose public
// key fingerprint phones pin when they pair.
#pragma once

#include "shared/core/sync/link/pairing_proofs.h"

#include <QByteArray>
#include <QDateTime>
#include <QSslConfiguration>
#include <QString>

#include <optional>
#include <utility>

namespace vn::phonelink {

class DesktopIdentity {
 public:
  // Decodes the certificate PEM and computes the fingerprint; throws the
  // format error of either. Nothing else is checked here.
  DesktopIdentity(QString id, QString certPem, QString keyPem);

  const QString& id() const { return id_; }
  const QString& certPem() const { return certPem_; }
  const QString& keyPem() const { return keyPem_; }
  const QByteArray& certDer() const { return certDer_; }
  const sync::SpkiFingerprint& fingerprint() const { return fingerprint_; }

  // A new TLS server configuration with the certificate as the chain and
  // the key, asking nothing of clients and offering no application protocol.
  // Throws std::runtime_error when the TLS layer refuses the certificate or
  // key, or when the key is not the certificate's.
  QSslConfiguration securityContext() const;

 private:
  QString id_;
  QString certPem_;
  QString keyPem_;
  QByteArray certDer_;
  sync::SpkiFingerprint fingerprint_;
};

// "Varnolet Desktop " and the id.
QString desktopCommonName(const QString& id);

// A new key pair and certificate for `id`, valid from a day before `now` for
// twenty years.
DesktopIdentity generateDesktopIdentity(const QString& id, const QDateTime& now = QDateTime::currentDateTimeUtc());

// The subject's common name when it holds exactly one. Throws
// vn::sync::FormatError "certificate: shape" or "certificate: name type".
std::optional<QString> subjectCommonName(QByteArrayView certDer);

// ECDSA P-256 over SHA-256 of `message` with the nonce of RFC 6979, so one
// key and message always give the same (r, s), each 32 big-endian bytes.
std::pair<QByteArray, QByteArray> signP256(QByteArrayView privateScalar, QByteArrayView message);

// The notAfter rule: the same date and time twenty years on, 29 February
// becoming 1 March when that year has none.
QDateTime twentyYearsOn(const QDateTime& at);

}  // namespace vn::phonelink
