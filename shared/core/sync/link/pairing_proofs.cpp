// The pairing proofs: a minimal DER walk to the public key, the digits of a
// number comparison, the Authorization header and the local-network gate.
#include "shared/core/sync/link/pairing_proofs.h"

#include "shared/core/sync/link/base64url.h"

#include <QCryptographicHash>
#include <QHostAddress>

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <stdexcept>

namespace vn::sync {

namespace {

// Derives the values that two devices compare when pairing, and judges headers and source
// addresses. A certificate is walked as nested tag-length-value elements, each bounded by its
// parent, until the public key element can be cut out and hashed into a fingerprint. That
// fingerprint, the phone's key and both nonces are then hashed together, and sasDigits reduces the
// digest to six digits. The functions share no mutable state, so each result depends on the
// arguments alone, apart from the random bytes.
struct Tlv {
  quint8 tag = 0;
  // Offsets count from the start of the whole buffer, so elements of different depth work with the
  // same der. end is one past the last value byte, which is where the next sibling begins.
  qsizetype start = 0;
  qsizetype valueStart = 0;
  qsizetype end = 0;
};

// The bound must lie within der, because reads are checked against it alone. For the bytes 30 82
// 01 0A, first is 0x82, so two length bytes follow, length becomes 0x010A = 266 and the value
// starts at offset 4.
Tlv readTlv(QByteArrayView der, qsizetype at, qsizetype bound) {
  if (bound - at < 2) throw FormatError(QStringLiteral("Truncated DER"));
  const quint8 tag = static_cast<quint8>(der[at]);
  // All five low bits set means that the tag number continues in further bytes, so the next byte
  // would not be the length.
  if ((tag & 0x1F) == 0x1F) throw FormatError(QStringLiteral("High-tag-number DER is not supported"));
  const quint8 first = static_cast<quint8>(der[at + 1]);
  qsizetype valueStart = at + 2;
  qint64 length = first;
  if (first & 0x80) {
    const int count = first & 0x7F;
    // A count of 0 is the indefinite form, which DER forbids. Up to four bytes always fit the
    // 64-bit length without overflow.
    if (count == 0 || count > 4) throw FormatError(QStringLiteral("Bad DER length"));
    if (valueStart + count > bound) throw FormatError(QStringLiteral("Truncated DER length"));
    length = 0;
    for (int i = 0; i < count; ++i) length = (length << 8) | static_cast<quint8>(der[valueStart + i]);
    valueStart += count;
  }
  // Comparing with the remaining room avoids forming an end offset before it is known to fit.
  if (length > bound - valueStart) throw FormatError(QStringLiteral("DER value overruns"));
  return {tag, at, valueStart, valueStart + static_cast<qsizetype>(length)};
}

Tlv expectSequence(QByteArrayView der, qsizetype at, qsizetype bound) {
  const Tlv tlv = readTlv(der, at, bound);
  if (tlv.tag != 0x30) {
    throw FormatError(QStringLiteral("Expected DER tag 0x30, got 0x%1").arg(tlv.tag, 0, 16));
  }
  return tlv;
}

QByteArray sha256(QByteArrayView bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256); }

void requireLength(QByteArrayView bytes, qsizetype expected, const char* name) {
  if (bytes.size() != expected) {
    throw WireArgumentError(QLatin1String(name), QStringLiteral("must be %1 bytes").arg(expected),
                            QString::number(bytes.size()));
  }
}

bool isLocalIpv4(quint32 address) {
  const quint32 a = address >> 24;
  const quint32 b = (address >> 16) & 0xFF;
  return a == 10 || a == 127 || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168) || (a == 169 && b == 254);
}

}  // namespace

QByteArray spkiFromCertificateDer(QByteArrayView der) {
  const Tlv certificate = expectSequence(der, 0, der.size());
  const Tlv tbs = expectSequence(der, certificate.valueStart, certificate.end);
  Tlv field = readTlv(der, tbs.valueStart, tbs.end);
  // The version sits in an optional element with tag 0xA0, left out for version 1 certificates, so
  // the serial number is either the first or the second field.
  if (field.tag == 0xA0) field = readTlv(der, field.end, tbs.end);
  if (field.tag != 0x02) throw FormatError(QStringLiteral("Missing serial number"));
  // Signature algorithm, issuer, validity, subject, then the key.
  Tlv element = field;
  // Each pass begins where the previous element ended; four passes step over the fields in between
  // and the fifth lands on the key.
  for (int i = 0; i < 5; ++i) element = expectSequence(der, element.end, tbs.end);
  // Cutting from start, not valueStart, keeps the tag and length bytes, which are part of what the
  // fingerprint hashes.
  return der.sliced(element.start, element.end - element.start).toByteArray();
}

SpkiFingerprint::SpkiFingerprint(QByteArray bytes) : bytes_(std::move(bytes)) {
  // The check reads the member, since the parameter has already been moved from.
  requireLength(bytes_, 32, "bytes");
}

SpkiFingerprint SpkiFingerprint::ofCertificateDer(QByteArrayView der) {
  return SpkiFingerprint(sha256(spkiFromCertificateDer(der)));
}

QString SpkiFingerprint::hex() const { return QString::fromLatin1(bytes_.toHex()); }
QString SpkiFingerprint::txtPrefix() const { return hex().left(16); }
QString SpkiFingerprint::base64Url() const { return b64urlEncode(bytes_); }
QString SpkiFingerprint::toString() const { return QStringLiteral("SpkiFingerprint(%1)").arg(hex()); }

size_t qHash(const SpkiFingerprint& fingerprint, size_t seed) { return qHash(fingerprint.bytes(), seed); }

QString computeSas(QByteArrayView desktopFingerprint, QByteArrayView nonceD, QByteArrayView nonceP,
                   QByteArrayView phonePubKey) {
  requireLength(desktopFingerprint, 32, "desktop");
  requireLength(phonePubKey, 32, "phonePubKey");
  requireLength(nonceD, 16, "nonceD");
  requireLength(nonceP, 16, "nonceP");
  // The subtraction drops the terminating zero, leaving 6 bytes. All parts have fixed lengths, 102
  // bytes in total, so no separators are needed. The phone's key is hashed before the nonces,
  // unlike the parameter order.
  QByteArray input(kSasLabel, sizeof(kSasLabel) - 1);
  input += desktopFingerprint;
  input += phonePubKey;
  input += nonceD;
  input += nonceP;
  return sasDigits(sha256(input));
}

QString sasDigits(QByteArrayView digest) {
  if (digest.size() < 4) throw WireArgumentError(QStringLiteral("digest"), QStringLiteral("must be at least 4 bytes"));
  quint32 value = 0;
  for (int i = 0; i < 4; ++i) value = (value << 8) | static_cast<quint8>(digest[i]);
  // The bytes 00 0F 42 47 give 1,000,007, whose remainder 7 is padded to "000007".
  return QStringLiteral("%1").arg(value % 1'000'000, 6, 10, QLatin1Char('0'));
}

bool verifySasCommitment(QByteArrayView commitment, QByteArrayView nonceP) {
  // A commitment of another length than 32 bytes gives false, not an exception.
  return constantTimeEquals(commitment, sha256(nonceP));
}

QString sasSemanticsLabel(const QString& sixDigits) {
  const bool digits = sixDigits.size() == 6 && std::all_of(sixDigits.begin(), sixDigits.end(), [](QChar c) {
                        return c >= u'0' && c <= u'9';
                      });
  if (!digits) throw WireArgumentError(QStringLiteral("sixDigits"), QStringLiteral("must be 6 ASCII digits"), sixDigits);
  const auto spaced = [&](int from) {
    return QStringLiteral("%1 %2 %3").arg(sixDigits[from]).arg(sixDigits[from + 1]).arg(sixDigits[from + 2]);
  };
  return spaced(0) + QStringLiteral(", ") + spaced(3);
}

std::optional<AuthHeader> parseAuthHeader(const std::optional<QString>& value) {
  if (!value) return std::nullopt;
  const qsizetype space = value->indexOf(u' ');
  // Covers both a missing space (-1) and one at the very start, which would leave the scheme
  // empty.
  if (space <= 0) return std::nullopt;
  if (value->first(space).toUpper() != QLatin1String("VN")) return std::nullopt;
  const QString rest = value->sliced(space + 1).trimmed();
  const qsizetype colon = rest.indexOf(u':');
  // The first colon divides the two parts, and neither may be empty. A second colon would land in
  // the secret, where the decoder rejects it.
  if (colon <= 0 || colon == rest.size() - 1) return std::nullopt;
  try {
    QByteArray secret = b64urlDecode(QStringView(rest).sliced(colon + 1));
    // "VN p1:=" passes the colon test, yet its secret is pure padding and decodes to no bytes.
    if (secret.isEmpty()) return std::nullopt;
    return AuthHeader{rest.first(colon), std::move(secret)};
  } catch (const FormatError&) {
    return std::nullopt;
  }
}

QByteArray secretHash(QByteArrayView secret) { return sha256(secret); }

bool constantTimeEquals(QByteArrayView a, QByteArrayView b) {
  if (a.size() != b.size()) return false;
  // The empty case is settled first, so that CRYPTO_memcmp is not handed pointers from empty
  // views.
  return a.isEmpty() || CRYPTO_memcmp(a.data(), b.data(), static_cast<size_t>(a.size())) == 0;
}

QByteArray secureRandomBytes(int count) {
  QByteArray bytes(count, Qt::Uninitialized);
  // The buffer starts uninitialised, so any result but 1 must throw before its contents can be
  // returned.
  if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), count) != 1) {
    throw std::runtime_error("the secure random source failed");
  }
  return bytes;
}

bool isLocalSource(const QHostAddress& address) {
  if (address.protocol() == QAbstractSocket::IPv4Protocol) return isLocalIpv4(address.toIPv4Address());
  if (address.protocol() != QAbstractSocket::IPv6Protocol) return false;
  const Q_IPV6ADDR v6 = address.toIPv6Address();
  bool mappedHead = true;
  for (int i = 0; i < 10; ++i) mappedHead = mappedHead && v6[i] == 0;
  if (mappedHead && v6[10] == 0xFF && v6[11] == 0xFF) {
    return isLocalIpv4(quint32(v6[12]) << 24 | quint32(v6[13]) << 16 | quint32(v6[14]) << 8 | v6[15]);
  }
  if (address.isEqual(QHostAddress::LocalHostIPv6, QHostAddress::StrictConversion)) return true;
  // The first mask ignores the lowest bit, so both fc and fd match; the second keeps two bits, so
  // fe80 to febf match.
  return (v6[0] & 0xFE) == 0xFC || (v6[0] == 0xFE && (v6[1] & 0xC0) == 0x80);
}

}  // namespace vn::sync
