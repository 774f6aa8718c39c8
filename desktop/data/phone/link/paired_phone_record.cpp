// The paired phone record and its stored JSON form.
#include "desktop/data/phone/link/paired_phone_record.h"

namespace vn::phonelink {

namespace {

using sync::FormatError;
using sync::WireJson;

// Gives the shared message form, so a bad state for example reads "paired phone: state".
FormatError refused(const char* key) { return FormatError(QStringLiteral("paired phone: ") + QLatin1String(key)); }

// Every field of the stored record fails as "paired phone: <key>".
const auto refusedField = [](const sync::FieldRefusal& refusal) { return refused(refusal.key); };

QString text(const WireJson& object, const char* key) { return sync::requiredText(object, key, refusedField); }

}  // namespace

// This spelling is stored: toJson writes it, while fromJson compares against its own two literals,
// so both places must change together or saved records are refused.
QString wireName(PhoneRecordState state) {
  return state == PhoneRecordState::active ? QStringLiteral("active") : QStringLiteral("pending");
}

QString toString(PhoneRecordState state) { return QStringLiteral("PhoneRecordState.") + wireName(state); }

// Starts from a full copy, so phoneId, pairId, the public key and createdAtMs carry over
// untouched. With only lastSeenMs = 5000 given, an appVersion of "1.2.0" stays as it is.
PairedPhoneRecord PairedPhoneRecord::copyWith(const Changes& changes) const {
  PairedPhoneRecord next = *this;
  if (changes.activatedAtMs) next.activatedAtMs = changes.activatedAtMs;
  if (changes.appVersion) next.appVersion = *changes.appVersion;
  if (changes.lastSeenMs) next.lastSeenMs = changes.lastSeenMs;
  if (changes.secretHashB64) next.secretHashB64 = *changes.secretHashB64;
  if (changes.state) next.state = *changes.state;
  return next;
}

WireJson PairedPhoneRecord::toJson() const {
  WireJson json = WireJson::object();
  json["phoneId"] = phoneId.toStdString();
  json["name"] = name.toStdString();
  json["platform"] = platform.toStdString();
  json["appVersion"] = appVersion.toStdString();
  json["pairId"] = pairId.toStdString();
  json["secretHashB64"] = secretHashB64.toStdString();
  json["phonePubKeyB64"] = phonePubKeyB64.toStdString();
  json["state"] = wireName(state).toStdString();
  json["createdAtMs"] = createdAtMs;
  // An unset optional leaves its key out instead of writing null or 0, so a reloaded record can
  // tell "never activated" from a time.
  if (activatedAtMs) json["activatedAtMs"] = *activatedAtMs;
  if (lastSeenMs) json["lastSeenMs"] = *lastSeenMs;
  if (tokenId) json["tokenId"] = tokenId->toStdString();
  if (sasSessionId) json["sasSessionId"] = sasSessionId->toStdString();
  WireJson list = WireJson::array();
  for (const QString& feature : features) list.push_back(feature.toStdString());
  json["features"] = list;
  return json;
}

PairedPhoneRecord PairedPhoneRecord::fromJson(const WireJson& object) {
  PairedPhoneRecord record;
  // Read by hand because just two words are accepted. It comes before the text fields, so a record
  // with a bad state and no phoneId is reported for its state.
  const WireJson* state = sync::findKey(object, "state");
  if (!state || !state->is_string()) throw refused("state");
  if (*state == "pending") {
    record.state = PhoneRecordState::pending;
  } else if (*state == "active") {
    record.state = PhoneRecordState::active;
  } else {
    throw refused("state");
  }
  // The first bad field throws and the rest stay unread, so this order decides which key the error
  // names.
  record.phoneId = text(object, "phoneId");
  record.name = text(object, "name");
  record.platform = text(object, "platform");
  record.appVersion = text(object, "appVersion");
  record.pairId = text(object, "pairId");
  record.secretHashB64 = text(object, "secretHashB64");
  record.phonePubKeyB64 = text(object, "phonePubKeyB64");
  record.createdAtMs = sync::requiredInteger(object, "createdAtMs", refusedField);
  record.activatedAtMs = sync::optionalInteger(object, "activatedAtMs", refusedField);
  record.lastSeenMs = sync::optionalInteger(object, "lastSeenMs", refusedField);
  record.tokenId = sync::optionalText(object, "tokenId", refusedField);
  record.sasSessionId = sync::optionalText(object, "sasSessionId", refusedField);
  // Features are lenient where the required fields are strict: a missing or odd list does not cost
  // the user the pairing. ["a", 5, "b"] loads as "a" and "b".
  if (const WireJson* features = sync::findKey(object, "features"); features && features->is_array()) {
    for (const WireJson& feature : *features) {
      if (feature.is_string()) record.features.append(QString::fromStdString(feature.get<std::string>()));
    }
  }
  return record;
}

}  // namespace vn::phonelink
