// Self-signed test certificates through OpenSSL.
#include "tests/support/test_tls.h"

#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace vn::test {

namespace {

QByteArray pemOf(BIO* bio) {
  char* data = nullptr;
  // The pointer leads into the BIO's own buffer, so the bytes are copied before the caller frees
  // it.
  const long n = BIO_get_mem_data(bio, &data);
  return QByteArray(data, static_cast<int>(n));
}

bool addAltName(X509* cert, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The certificate is passed as both issuer and subject, because it signs itself.
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, value);
  if (!ext) return false;
  // X509_add_ext stores a copy, so the extension is freed here whether or not it was added.
  const bool added = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return added;
}

}  // namespace

PemPair makeSelfSigned(const QString& commonName, bool forLoopback) {
  PemPair pem;
  EVP_PKEY* key = EVP_EC_gen("P-256");
  if (!key) return pem;
  X509* cert = X509_new();
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert), 0);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  const QByteArray cn = commonName.toUtf8();
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn.constData()), -1, -1, 0);
  // The subject is copied as it stands, so the common name has to be in it by now; equal names
  // mark the certificate as self-signed.
  X509_set_issuer_name(cert, name);
  // The signature covers the extensions, so the address has to be added before signing. If adding
  // or signing fails, both PEM fields stay empty.
  const bool named = !forLoopback || addAltName(cert, "IP:127.0.0.1");
  if (named && X509_sign(cert, key, EVP_sha256()) > 0) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    pem.cert = pemOf(bio);
    BIO_free(bio);
    bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    pem.key = pemOf(bio);
    BIO_free(bio);
  }
  X509_free(cert);
  EVP_PKEY_free(key);
  return pem;
}

QSslConfiguration serverConfiguration(const PemPair& pem) {
  QSslConfiguration config = QSslConfiguration::defaultConfiguration();
  config.setLocalCertificate(QSslCertificate(pem.cert, QSsl::Pem));
  // The key type has to match what makeSelfSigned() generates; read as another algorithm, the key
  // would come out null.
  config.setPrivateKey(QSslKey(pem.key, QSsl::Ec, QSsl::Pem));
  config.setPeerVerifyMode(QSslSocket::VerifyNone);
  return config;
}

ScopedTrust::ScopedTrust(const QByteArray& certPem) {
  QSslConfiguration config = QSslConfiguration::defaultConfiguration();
  // Kept from before the addition, so nested objects have to be destroyed in reverse order to end
  // with the first list.
  previous_ = config.caCertificates();
  config.addCaCertificates(QSslCertificate::fromData(certPem, QSsl::Pem));
  QSslConfiguration::setDefaultConfiguration(config);
}

ScopedTrust::~ScopedTrust() {
  // Starts from the present default, so only the authorities go back and other settings changed
  // meanwhile stay.
  QSslConfiguration config = QSslConfiguration::defaultConfiguration();
  config.setCaCertificates(previous_);
  QSslConfiguration::setDefaultConfiguration(config);
}

}  // namespace vn::test
