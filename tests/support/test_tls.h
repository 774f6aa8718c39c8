// Certificates for TLS tests on loopback: a P-256 key with a self-signed
// certificate made by OpenSSL at test time, and trusting it for this process.
#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>

namespace vn::test {

struct PemPair {
  QByteArray cert;
  QByteArray key;
};

// Valid for an hour, for CN=`commonName`; with `forLoopback` it also names
// 127.0.0.1 as an IP address, so clients can check the host. Empty on failure.
PemPair makeSelfSigned(const QString& commonName, bool forLoopback = false);

// A server's configuration with that certificate and key, asking nothing of clients.
QSslConfiguration serverConfiguration(const PemPair& pem);

// Adds a certificate to the authorities of the process's default TLS
// configuration, which every new connection starts from, until destroyed.
class ScopedTrust {
 public:
  explicit ScopedTrust(const QByteArray& certPem);
  ~ScopedTrust();
  ScopedTrust(const ScopedTrust&) = delete;
  ScopedTrust& operator=(const ScopedTrust&) = delete;

 private:
  QList<QSslCertificate> previous_;
};

}  // namespace vn::test
