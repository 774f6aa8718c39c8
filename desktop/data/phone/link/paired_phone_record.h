// The desktop's memory of one phone that paired, or is pairing, with it. It
// never holds the pairing secret, only the secret's hash.
#pragma once

#include "shared/core/sync/wire_fields.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace vn::phonelink {

enum class PhoneRecordState { pending, active };
QString wireName(PhoneRecordState state);  // "pending", "active"
QString toString(PhoneRecordState state);  // "PhoneRecordState.pending"

struct PairedPhoneRecord {
  QString phoneId;
  QString name;  // cleaned
  QString platform;
  QString appVersion;
  QString pairId;
  QString secretHashB64;   // SHA-256 of the secret, base64url
  QString phonePubKeyB64;  // base64url
  PhoneRecordState state = PhoneRecordState::pending;
  qint64 createdAtMs = 0;
  std::optional<qint64> activatedAtMs;
  std::optional<qint64> lastSeenMs;
  std::optional<QString> tokenId;
  std::optional<QString> sasSessionId;
  QStringList features;

  bool operator==(const PairedPhoneRecord&) const = default;

  // The fields that may change; one not given keeps its value (none cannot
  // be set back).
  struct Changes {
    std::optional<qint64> activatedAtMs = std::nullopt;
    std::optional<QString> appVersion = std::nullopt;
    std::optional<qint64> lastSeenMs = std::nullopt;
    std::optional<QString> secretHashB64 = std::nullopt;
    std::optional<PhoneRecordState> state = std::nullopt;
  };
  PairedPhoneRecord copyWith(const Changes& changes) const;

  // The optional keys only when set.
  sync::WireJson toJson() const;
  // "state" first ("paired phone: state"), then the required keys in order
  // ("paired phone: <key>"); a "features" that is not a list is empty and
  // its non-text elements are dropped. Throws sync::FormatError.
  static PairedPhoneRecord fromJson(const sync::WireJson& object);
};

}  // namespace vn::phonelink
