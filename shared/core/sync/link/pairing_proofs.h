// How the phone and the desktop recognise each other: the fingerprint of the
// desktop certificate's public key, the six digits both screens show after a
// number comparison, the Authorization header of a paired phone and the hash
// under which the desktop keeps its secret, and which source addresses count
// as the local network.
#pragma once

#include "shared/core/sync/wire_errors.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

class QHostAddress;

namespace vn::sync {

// The bytes of a DER certificate's SubjectPublicKeyInfo, tag and length
// included. Throws FormatError for a malformed certificate ("Truncated DER",
// "Bad DER length", "Missing serial number", ...).
QByteArray spkiFromCertificateDer(QByteArrayView der);

// The SHA-256 of a certificate's SubjectPublicKeyInfo.
class SpkiFingerprint {
 public:
  // Throws WireArgumentError("bytes", "must be 32 bytes") for another length.
  explicit SpkiFingerprint(QByteArray bytes);
  // Throws FormatError for a malformed certificate.
  static SpkiFingerprint ofCertificateDer(QByteArrayView der);

  const QByteArray& bytes() const { return bytes_; }
  QString hex() const;        // 64 lowercase hex digits
  QString txtPrefix() const;  // the first 16 of them
  QString base64Url() const;  // 43 characters, no padding
  QString toString() const;   // "SpkiFingerprint(<hex>)"

  bool operator==(const SpkiFingerprint&) const = default;

 private:
  QByteArray bytes_;
};

size_t qHash(const SpkiFingerprint& fingerprint, size_t seed = 0);

// The six ASCII characters at the head of the digits' digest. The phone app
// hashes the same label; changing it breaks every comparison with it.
// number_comparison.md beside this file sets the computation out for phone
// builders.
inline constexpr char kSasLabel[] = "VNSAS1";

// SHA-256 over the label, the desktop fingerprint (32 bytes), the phone's
// public key (32), the desktop's nonce (16) and the phone's nonce (16); its
// first four bytes big-endian, modulo 1,000,000, as six digits. A wrong
// length throws WireArgumentError named "desktop", "phonePubKey", "nonceD"
// or "nonceP" ("must be <n> bytes", the actual count as its value), checked
// in that order.
QString computeSas(QByteArrayView desktopFingerprint, QByteArrayView nonceD, QByteArrayView nonceP,
                   QByteArrayView phonePubKey);
// The six digits of a digest's first four bytes.
QString sasDigits(QByteArrayView digest);

// Whether the commitment is the SHA-256 of the nonce; the bytes are compared
// without an early exit.
bool verifySasCommitment(QByteArrayView commitment, QByteArrayView nonceP);

// "4 2 8, 0 1 9" for "428019". Throws WireArgumentError("sixDigits", "must
// be 6 ASCII digits") for anything but six ASCII digits.
QString sasSemanticsLabel(const QString& sixDigits);

struct AuthHeader {
  QString pairId;
  QByteArray secret;

  bool operator==(const AuthHeader&) const = default;
};

// "VN <pairId>:<base64url secret>", the scheme in any case. Absent for no
// header and for every malformed one; never throws for bad input.
std::optional<AuthHeader> parseAuthHeader(const std::optional<QString>& value);

// The SHA-256 of the secret: all the desktop keeps of it.
QByteArray secretHash(QByteArrayView secret);

// Equal length and equal bytes, in time that does not depend on where they
// differ.
bool constantTimeEquals(QByteArrayView a, QByteArrayView b);

// Bytes from the operating system's secure random source (OpenSSL's
// generator). Throws std::runtime_error when it cannot deliver.
QByteArray secureRandomBytes(int count);

// Private IPv4 ranges, loopback and link-local; ::1, unique-local fc00::/7,
// link-local fe80::/10, and IPv4-mapped addresses by their IPv4 address.
bool isLocalSource(const QHostAddress& address);

}  // namespace vn::sync
