// The bodies of the pairing routes: what a phone sends to begin a number
// comparison or to pair, its owner's profile, and how the desktop describes
// itself and answers. Byte strings travel as base64url without padding.
#pragma once

#include "shared/core/sync/wire_fields.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vn::sync {

// "^[A-Za-z0-9_-]{1,64}$".
bool isValidSasSessionId(QStringView text);
// "^[a-z0-9_]{1,32}$": a companion's "id" and "tint".
bool matchesCompanionIdPattern(QStringView text);

// Line and paragraph breaks become spaces, other control and invisible
// direction characters go, runs of white space become one space and the
// ends are trimmed.
QString cleanOwnerName(const QString& name);

// "Missing or non-string-list \"<key>\"".
QStringList textList(const WireJson& object, const char* key);
// A required base64url text of exactly `length` bytes: "\"<key>\" must be
// <length> bytes, got <n>", or the base64url errors.
QByteArray fixedBytes(const WireJson& object, const char* key, int length);

// A request body as the pairing routes read it: JSON within the capped
// reader's limits that is an object. Throws FormatError("body is not a JSON
// object") otherwise, before any record reads it.
WireJson requestObject(const QByteArray& body);

inline constexpr int kOwnerNameMaxRunes = 30;
inline constexpr int kPhoneKeyBytes = 32;
inline constexpr int kNonceBytes = 16;
inline constexpr int kPairSecretBytes = 32;

struct SasStartRequest {
  QString phoneId;
  QString name;
  QByteArray phonePubKey;  // 32 bytes
  QByteArray commitP;      // 32 bytes: SHA-256 of the phone's nonce
  QString platform;
  QString appVersion;

  bool operator==(const SasStartRequest&) const = default;
  static SasStartRequest fromJson(const WireJson& object);
  WireJson toJson() const;
};

struct ProfileCompanion {
  QString id;
  QString tint;
  qint64 sinceMs = 0;
  WireJson extra = WireJson::object();  // other keys, kept in their order

  bool operator==(const ProfileCompanion&) const = default;
  static ProfileCompanion fromJson(const WireJson& object);
  WireJson toJson() const;
};

struct ProfileBlock {
  QString ownerName;  // cleaned
  std::optional<ProfileCompanion> companion;
  qint64 stampMs = 1;

  bool operator==(const ProfileBlock&) const = default;
  static ProfileBlock fromJson(const WireJson& object);
  // Any value; none where the strict reading would fail.
  static std::optional<ProfileBlock> tryFromJson(const WireJson& value);
  // "companion" always written, null when none.
  WireJson toJson() const;
};

struct PairRequest {
  std::optional<QString> token;
  std::optional<QString> sasSessionId;
  std::optional<QByteArray> nonceP;  // 16 bytes
  QString phoneId;
  QString name;
  QByteArray phonePubKey;  // 32 bytes
  QString platform;
  QString appVersion;
  QStringList formats;
  QStringList features;
  std::optional<ProfileBlock> profile;

  bool operator==(const PairRequest&) const = default;
  // Either "token" alone or "sasSessionId" with "nonceP": anything else is
  // "Need either token, or sasSessionId and nonceP".
  static PairRequest fromJson(const WireJson& object);
  // The optional keys only when present; "features" always.
  WireJson toJson() const;
};

struct ProtoRange {
  qint64 min = 1;
  qint64 max = 1;

  bool operator==(const ProtoRange&) const = default;
};

inline constexpr qint64 kPhoneProtoVersion = 1;

struct DesktopDescriptor {
  QString id;  // a UUID v4, lower case
  QString name;
  QString platform;
  QString appVersion;
  ProtoRange proto;

  bool operator==(const DesktopDescriptor&) const = default;
  // This desktop: platform "windows" (what the build reports), the wire app
  // version and protocol 1 to 1.
  static DesktopDescriptor ofThisDesktop(const QString& id, const QString& name);
  WireJson toJson() const;
};

struct SasStartResponse {
  QString sasSessionId;
  QByteArray nonceD;  // 16 bytes
  DesktopDescriptor desktop;

  bool operator==(const SasStartResponse&) const = default;
  WireJson toJson() const;
};

struct SasExtendResponse {
  qint64 expiresInMs = 0;

  bool operator==(const SasExtendResponse&) const = default;
  WireJson toJson() const;
};

struct PairResponse {
  QString pairId;
  QByteArray pairSecret;  // 32 bytes, sent this once
  DesktopDescriptor desktop;
  qint64 activateWithinMs = 0;  // written as 0 when negative

  bool operator==(const PairResponse&) const = default;
  WireJson toJson() const;
};

// The audio formats the desktop takes from a phone, in the order it sends them.
const QStringList& desktopAudioFormats();

struct HelloResponse {
  DesktopDescriptor desktop;
  QStringList formats = desktopAudioFormats();
  qint64 serverTimeMs = 0;
  QString pairState;
  QStringList features;
  std::optional<qint64> profileStampMs;  // always written, null when none
  QStringList jobLanguages;               // ["en"] or ["*"]
  std::optional<qint64> freeBytes;        // written only when known

  bool operator==(const HelloResponse&) const = default;
  WireJson toJson() const;
};

}  // namespace vn::sync
