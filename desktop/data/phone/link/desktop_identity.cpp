// Building and checking the desktop identity with OpenSSL: key generation,
// deterministic signing and our own DER for the certificate and key.
#include "desktop/data/phone/link/desktop_identity.h"

#include "desktop/data/phone/link/der.h"
#include "shared/core/sync/wire_errors.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QSslCertificate>
#include <QSslKey>
#include <QStringDecoder>
#include <QTimeZone>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <memory>
#include <stdexcept>

namespace vn::phonelink {

namespace {

using sync::FormatError;

// Makes a P-256 key pair with a self-signed certificate, assembling the DER itself, and reads the
// common name back out of a certificate. generateDesktopIdentity takes the key and serial from
// OpenSSL, has signP256 sign the encoded certificate body, and passes both PEM texts to the
// DesktopIdentity constructor, which decodes the certificate again for its fingerprint. Whether
// key and certificate match is checked only when securityContext builds a TLS configuration.
// OpenSSL failures surface as std::runtime_error, badly shaped or unreadable names as FormatError.
constexpr char kEcdsaWithSha256[] = "1.2.840.10045.4.3.2";
constexpr char kEcPublicKey[] = "1.2.840.10045.2.1";
constexpr char kPrime256v1[] = "1.2.840.10045.3.1.7";
constexpr char kCommonName[] = "2.5.4.3";
constexpr int kScalarBytes = 32;
constexpr int kSerialBytes = 16;
// One day in seconds: a peer whose clock runs up to a day behind still finds a new certificate
// already valid.
constexpr qint64 kBackdateSeconds = 86'400;

// The free function is a template argument, so the deleter has no state. Bn uses BN_clear_free,
// which wipes the number before freeing it, because a Bn may hold the private scalar or a nonce.
template <auto Free>
struct Deleter {
  template <class T>
  void operator()(T* p) const { Free(p); }
};
using Bn = std::unique_ptr<BIGNUM, Deleter<BN_clear_free>>;
using BnCtx = std::unique_ptr<BN_CTX, Deleter<BN_CTX_free>>;
using Group = std::unique_ptr<EC_GROUP, Deleter<EC_GROUP_free>>;
using Point = std::unique_ptr<EC_POINT, Deleter<EC_POINT_free>>;
using Pkey = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO_free>>;
using X509Ptr = std::unique_ptr<X509, Deleter<X509_free>>;

// Empties OpenSSL's error queue for this thread before throwing; an entry left there could be
// taken for the failure of a later, unrelated TLS call.
[[noreturn]] void fail(const char* what) {
  ERR_clear_error();
  throw std::runtime_error(what);
}

Bn bnOf(QByteArrayView bytes) {
  Bn bn(BN_bin2bn(reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()), nullptr));
  if (!bn) fail("BN_bin2bn");
  return bn;
}

// Left-pads with zeros to exactly `length` bytes: the number 5 at length 32 is 31 zero bytes and
// then 05. A number too large for `length` throws instead of being cut.
QByteArray bytesOf(const BIGNUM* bn, int length) {
  QByteArray out(length, Qt::Uninitialized);
  if (BN_bn2binpad(bn, reinterpret_cast<unsigned char*>(out.data()), length) != length) fail("BN_bn2binpad");
  return out;
}

// Takes the key first, as the RFC 6979 formulas write it, while Qt's function takes the data
// first; swapping them would compile and give wrong signatures.
QByteArray hmac(const QByteArray& key, const QByteArray& data) {
  return QMessageAuthenticationCode::hash(data, key, QCryptographicHash::Sha256);
}

QByteArray secureBytes(int count) {
  QByteArray bytes(count, Qt::Uninitialized);
  if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), count) != 1) fail("RAND_bytes");
  return bytes;
}

QString strictText(QByteArrayView bytes, bool asciiOnly) {
  if (asciiOnly) {
    // fromLatin1 accepts every byte value, so anything above 0x7F has to be refused before the
    // conversion.
    for (char c : bytes) {
      if (static_cast<quint8>(c) > 0x7F) throw FormatError(QStringLiteral("certificate: name is not ASCII"));
    }
    return QString::fromLatin1(bytes);
  }
  // Stateless makes a sequence cut off at the end an error instead of input kept for a next call.
  // The decoding runs when its result becomes the QString, so hasError() means something only
  // after that line.
  QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decode(bytes);
  if (decode.hasError()) throw FormatError(QStringLiteral("certificate: name is not UTF-8"));
  return text;
}

// The certificate's key and the private key belong together: a stored pair
// that does not match would pass the TLS layer's loading and then fail every
// handshake, with nothing to repair it.
void requireMatchingPair(const QByteArray& certDer, const QString& keyPem) {
  // d2i_X509 moves the pointer it is given past the bytes it read, so it gets this local one.
  const auto* der = reinterpret_cast<const unsigned char*>(certDer.constData());
  X509Ptr x509(d2i_X509(nullptr, &der, long(certDer.size())));
  const QByteArray keyBytes = keyPem.toUtf8();
  // The BIO reads keyBytes in place without copying, so keyBytes must outlive it.
  Bio bio(BIO_new_mem_buf(keyBytes.constData(), int(keyBytes.size())));
  Pkey key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
  if (!x509 || !key) fail("the TLS layer cannot read the certificate or key");
  if (X509_check_private_key(x509.get(), key.get()) != 1) fail("the key is not the certificate's");
}

}  // namespace

// Members are initialised in the order the class declares them: certDer_ reads certPem_ after the
// move into it, and fingerprint_ reads certDer_. Reordering the fields in the header would break
// this.
DesktopIdentity::DesktopIdentity(QString id, QString certPem, QString keyPem)
    : id_(std::move(id)),
      certPem_(std::move(certPem)),
      keyPem_(std::move(keyPem)),
      certDer_(der::pemBody(certPem_)),
      fingerprint_(sync::SpkiFingerprint::ofCertificateDer(certDer_)) {}

QSslConfiguration DesktopIdentity::securityContext() const {
  const QSslCertificate certificate(certPem_.toUtf8(), QSsl::Pem);
  const QSslKey key(keyPem_.toUtf8(), QSsl::Ec, QSsl::Pem, QSsl::PrivateKey);
  if (certificate.isNull() || key.isNull()) throw std::runtime_error("the TLS layer refuses the certificate or key");
  requireMatchingPair(certDer_, keyPem_);
  QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
  configuration.setLocalCertificate(certificate);
  configuration.setPrivateKey(key);
  configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
  configuration.setAllowedNextProtocols({});
  configuration.setProtocol(QSsl::SecureProtocols);
  return configuration;
}

QString desktopCommonName(const QString& id) { return QStringLiteral("Varnolet Desktop ") + id; }

QDateTime twentyYearsOn(const QDateTime& at) {
  const QDateTime utc = at.toTimeZone(QTimeZone::utc());
  const QDate date = utc.date();
  const int year = date.year() + 20;
  // 29 February 2080 gives 1 March 2100, as 2100 is no leap year and QDate(2100, 2, 29) would be
  // invalid. 29 February 2024 stays 29 February in 2044.
  const QDate later = date.month() == 2 && date.day() == 29 && !QDate::isLeapYear(year) ? QDate(year, 3, 1)
                                                                                         : QDate(year, date.month(), date.day());
  return QDateTime(later, utc.time(), QTimeZone::utc());
}

// Computes r as the x coordinate of nonce·G modulo the order, and s as (z + r·d) / nonce modulo
// the order. The nonce comes from an HMAC chain seeded with the private scalar and the hash, so no
// random source is involved.
std::pair<QByteArray, QByteArray> signP256(QByteArrayView privateScalar, QByteArrayView message) {
  Group group(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1));
  BnCtx ctx(BN_CTX_new());
  if (!group || !ctx) fail("P-256");
  const BIGNUM* order = EC_GROUP_get0_order(group.get());
  const Bn d = bnOf(privateScalar);
  const QByteArray h1 = QCryptographicHash::hash(message, QCryptographicHash::Sha256);
  // With a 256-bit order and hash, bits2int is the plain integer of the hash.
  Bn z = bnOf(h1);
  // The hash can exceed the order, and RFC 6979 seeds the chain with the reduced value. h1Octets
  // must therefore be taken from z after this line, not from h1.
  if (!BN_nnmod(z.get(), z.get(), order, ctx.get())) fail("BN_nnmod");
  const QByteArray x = bytesOf(d.get(), kScalarBytes);
  const QByteArray h1Octets = bytesOf(z.get(), kScalarBytes);

  QByteArray v(32, char(0x01));
  QByteArray k(32, char(0x00));
  // The two rounds differ by the separator byte 00 or 01 after v, and each needs the k and v just
  // computed, so the order of these four lines is fixed. The separator must be a char: an empty C
  // string would append nothing.
  k = hmac(k, v + char(0x00) + x + h1Octets);
  v = hmac(k, v);
  k = hmac(k, v + char(0x01) + x + h1Octets);
  v = hmac(k, v);
  Bn r(BN_new()), s(BN_new()), kInverse(BN_new()), rd(BN_new());
  Point point(EC_POINT_new(group.get()));
  if (!r || !s || !kInverse || !rd || !point) fail("BN_new");
  for (;;) {
    // One HMAC output is 256 bits, as long as the order, so each v is one whole candidate. Zero or
    // a value not below the order is rejected, not reduced, because reducing would favour small
    // nonces.
    v = hmac(k, v);
    const Bn nonce = bnOf(v);
    const bool inRange = !BN_is_zero(nonce.get()) && BN_cmp(nonce.get(), order) < 0;
    if (inRange) {
      if (!EC_POINT_mul(group.get(), point.get(), nonce.get(), nullptr, nullptr, ctx.get()) ||
          !EC_POINT_get_affine_coordinates(group.get(), point.get(), r.get(), nullptr, ctx.get()) ||
          !BN_nnmod(r.get(), r.get(), order, ctx.get()) ||
          !BN_mod_inverse(kInverse.get(), nonce.get(), order, ctx.get()) ||
          !BN_mod_mul(rd.get(), r.get(), d.get(), order, ctx.get()) ||
          !BN_mod_add(s.get(), z.get(), rd.get(), order, ctx.get()) ||
          !BN_mod_mul(s.get(), s.get(), kInverse.get(), order, ctx.get())) {
        fail("ECDSA");
      }
      if (!BN_is_zero(r.get()) && !BN_is_zero(s.get())) break;
    }
    // Reached when the candidate was out of range or gave a zero r or s. RFC 6979 prescribes this
    // update before the next candidate; without it the signature would differ from the standard's
    // in those cases.
    k = hmac(k, v + char(0x00));
    v = hmac(k, v);
  }
  return {bytesOf(r.get(), kScalarBytes), bytesOf(s.get(), kScalarBytes)};
}

DesktopIdentity generateDesktopIdentity(const QString& id, const QDateTime& now) {
  Pkey pkey(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  if (!pkey) fail("EC key generation");
  // With a null pointer OpenSSL allocates the number itself, and scalarBn takes over freeing it.
  BIGNUM* rawScalar = nullptr;
  if (!EVP_PKEY_get_bn_param(pkey.get(), OSSL_PKEY_PARAM_PRIV_KEY, &rawScalar)) fail("private key");
  const Bn scalarBn(rawScalar);
  const QByteArray scalar = bytesOf(scalarBn.get(), kScalarBytes);
  // An uncompressed point is 65 bytes: the marker 04, then 32 bytes each for x and y. Another
  // length or marker is refused, since these bytes go unchanged into both certificate and key.
  QByteArray point(65, Qt::Uninitialized);
  size_t pointLength = 0;
  if (!EVP_PKEY_get_octet_string_param(pkey.get(), OSSL_PKEY_PARAM_PUB_KEY, reinterpret_cast<unsigned char*>(point.data()),
                                       size_t(point.size()), &pointLength) ||
      pointLength != 65 || point[0] != 0x04) {
    fail("public point");
  }

  QByteArray serial = secureBytes(kSerialBytes);
  // Clearing the top bit keeps the INTEGER positive, and setting the lowest bit keeps the first
  // byte from being zero, so the serial is always 16 bytes long. A first byte of 80 becomes 01,
  // and FE becomes 7F.
  serial[0] = char((static_cast<quint8>(serial[0]) & 0x7F) | 0x01);
  const QByteArray algorithm = der::seq({der::oid(kEcdsaWithSha256)});
  const QByteArray name = der::seq({der::set({der::seq({der::oid(kCommonName), der::utf8String(desktopCommonName(id))})})});
  QDateTime notBefore = now.toTimeZone(QTimeZone::utc()).addSecs(-kBackdateSeconds);
  // Drops the milliseconds, which the encoded times cannot hold. The twenty years count from this
  // backdated start: made on 10 May 2025, the certificate runs from 9 May 2025 to 9 May 2045.
  notBefore.setTime(QTime(notBefore.time().hour(), notBefore.time().minute(), notBefore.time().second()));
  const QByteArray validity = der::seq({der::time(notBefore), der::time(twentyYearsOn(notBefore))});
  const QByteArray publicKeyInfo =
      der::seq({der::seq({der::oid(kEcPublicKey), der::oid(kPrime256v1)}), der::bitString(point)});
  // Version 2 means v3, as X.509 counts from zero. `name` stands as both issuer and subject, which
  // makes the certificate self-issued, and `algorithm` must equal the one outside the signed body.
  const QByteArray tbs = der::seq({der::tlv(0xA0, der::smallInt(2)), der::integer(serial), algorithm, name, validity,
                                   name, publicKeyInfo});
  const auto [r, s] = signP256(scalar, tbs);
  // The signature covers exactly the bytes of tbs, so the same array is embedded here; encoding it
  // anew with any difference would invalidate it.
  const QByteArray certificate = der::seq({tbs, algorithm, der::bitString(der::seq({der::integer(r), der::integer(s)}))});
  const QByteArray key = der::seq({der::smallInt(1), der::octetString(scalar), der::tlv(0xA0, der::oid(kPrime256v1)),
                                   der::tlv(0xA1, der::bitString(point))});
  return DesktopIdentity(id, der::pem(QStringLiteral("CERTIFICATE"), certificate),
                         der::pem(QStringLiteral("EC PRIVATE KEY"), key));
}

std::optional<QString> subjectCommonName(QByteArrayView certDer) {
  const FormatError shape(QStringLiteral("certificate: shape"));
  const der::Element outer = der::read(certDer);
  if (outer.tag != 0x30) throw shape;
  const der::Element tbs = der::read(outer.value);
  if (tbs.tag != 0x30) throw shape;
  const std::vector<der::Element> fields = der::children(tbs.value);
  // The version field is optional. With it the subject is the sixth field, after version, serial,
  // algorithm, issuer and validity; without it, the fifth.
  const size_t subjectAt = !fields.empty() && fields[0].tag == 0xA0 ? 5 : 4;
  if (fields.size() <= subjectAt || fields[subjectAt].tag != 0x30) throw shape;
  std::vector<QString> names;
  for (const der::Element& relative : der::children(fields[subjectAt].value)) {
    if (relative.tag != 0x31) throw shape;
    for (const der::Element& attribute : der::children(relative.value)) {
      if (attribute.tag != 0x30) throw shape;
      const std::vector<der::Element> parts = der::children(attribute.value);
      if (parts.size() != 2 || parts[0].tag != 0x06) throw shape;
      if (parts[0].value != QByteArrayView("\x55\x04\x03", 3)) continue;
      if (parts[1].tag != 0x0C && parts[1].tag != 0x13) throw FormatError(QStringLiteral("certificate: name type"));
      names.push_back(strictText(parts[1].value, parts[1].tag == 0x13));
    }
  }
  // No name and several names both give nullopt, so a caller never gets one picked from many.
  if (names.size() != 1) return std::nullopt;
  return names.front();
}

}  // namespace vn::phonelink
