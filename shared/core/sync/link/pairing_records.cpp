// The pairing bodies: readers that check keys in the order the phone app
// does, so both give the same first failure, and writers in table order.
#include "shared/core/sync/link/pairing_records.h"

#include "shared/core/sync/app_version.h"
#include "shared/core/sync/link/base64url.h"
#include "shared/core/sync/wire_patterns.h"
#include "shared/core/util/capped_json/capped_json.h"

#include <algorithm>

namespace vn::sync {

namespace {

// Converts the pairing messages between JSON and records. requestObject turns a raw body into the
// object that the fromJson readers take; these pull out one key after another and throw at the
// first one that breaks a rule, so the sequence of reads decides which error the sender sees.
// Nested blocks have their own readers, and byte fields travel as base64url text checked for their
// decoded length. The toJson writers fill keys in a fixed sequence. Apart from a constant list of
// formats, nothing is shared between calls.
QString keyText(const char* key) { return QLatin1String(key); }

WireJson pairingText(const QString& value) { return value.toStdString(); }

WireJson textsJson(const QStringList& texts) {
  // Starting from an explicit array makes an empty list come out as [] and not as null.
  WireJson list = WireJson::array();
  for (const QString& t : texts) list.push_back(t.toStdString());
  return list;
}


// The ECMAScript white space class (\s), spelled out: std::regex's is ASCII only.
bool isScriptSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// Control characters that separate words, among them U+0085, which isScriptSpace does not include.
// cleanOwnerName has to ask this before isDropped, which also matches U+0009 to U+000D and U+0085:
// a line break between "A" and "B" must give "A B", not "AB".
bool becomesSpace(char32_t c) { return (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

// Matches the control characters, then the invisible marks that steer text direction: single
// marks, embeddings and overrides, and isolates. Left in a name, they could reorder the text
// displayed around it.
bool isDropped(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// The text's code points; a lone surrogate stands for itself, as in the phone app.
std::vector<char32_t> codePoints(const QString& text) {
  std::vector<char32_t> points;
  points.reserve(static_cast<size_t>(text.size()));
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    // The bounds test comes before the look at the next unit, so a high surrogate at the very end
    // falls to the else branch. A complete pair is consumed whole by the extra increment.
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      points.push_back(QChar::surrogateToUcs4(c, text[i + 1]));
      ++i;
    } else {
      points.push_back(c.unicode());
    }
  }
  return points;
}

void append(QString& out, char32_t c) {
  // The reverse of codePoints: values above U+FFFF become two UTF-16 units again, while a lone
  // surrogate takes the else branch and is kept unchanged.
  if (QChar::requiresSurrogates(c)) {
    out += QChar(QChar::highSurrogate(c));
    out += QChar(QChar::lowSurrogate(c));
  } else {
    out += QChar(static_cast<char16_t>(c));
  }
}

// Counts code points, not UTF-16 units or visible characters: an emoji stored as one surrogate
// pair counts once, a letter with a separate combining accent twice.
qsizetype runeCount(const QString& text) { return static_cast<qsizetype>(codePoints(text).size()); }

// An absent key and an explicit null both mean "not given". A string that is present but malformed
// or of the wrong length still throws through fixedBytes, so it is never mistaken for an absent
// one.
std::optional<QByteArray> optionalFixedBytes(const WireJson& object, const char* key, int length) {
  const WireJson* value = findKey(object, key);
  if (!value || value->is_null()) return std::nullopt;
  if (!value->is_string()) throw FormatError(QStringLiteral("Non-string \"%1\"").arg(keyText(key)));
  return fixedBytes(object, key, length);
}

}  // namespace

bool isValidSasSessionId(QStringView text) { return isValidWireId(text); }

bool matchesCompanionIdPattern(QStringView text) {
  if (text.isEmpty() || text.size() > 32) return false;
  return std::all_of(text.begin(), text.end(), [](QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_';
  });
}

// Reduces white space to single spaces between words and removes dropped characters: "  Ann \t Lee
// " becomes "Ann Lee". The result is empty when nothing visible remains; refusing that is left to
// the caller.
QString cleanOwnerName(const QString& name) {
  QString cleaned;
  cleaned.reserve(name.size());
  bool pendingSpace = false;
  for (char32_t c : codePoints(name)) {
    // Skipping a dropped character leaves pendingSpace as it was, so "A", space, U+200E, space,
    // "B" still gives one space between the letters.
    if (becomesSpace(c)) c = U' ';
    else if (isDropped(c)) continue;
    if (isScriptSpace(c)) {
      // The space is only noted here and written when the next kept character arrives. Runs
      // therefore collapse, and a trailing space is never written.
      pendingSpace = true;
      continue;
    }
    // The emptiness test discards white space at the start of the name.
    if (pendingSpace && !cleaned.isEmpty()) cleaned += u' ';
    pendingSpace = false;
    append(cleaned, c);
  }
  return cleaned;
}

QStringList textList(const WireJson& object, const char* key) {
  const WireJson* value = findKey(object, key);
  const auto isText = [](const WireJson& element) { return element.is_string(); };
  // Every element is checked before any is converted, so the get calls below cannot meet another
  // type. An empty array passes and gives an empty list; null does not.
  if (!value || !value->is_array() || !std::all_of(value->begin(), value->end(), isText)) {
    throw FormatError(QStringLiteral("Missing or non-string-list \"%1\"").arg(keyText(key)));
  }
  QStringList texts;
  for (const WireJson& element : *value) texts.append(QString::fromStdString(element.get<std::string>()));
  return texts;
}

QByteArray fixedBytes(const WireJson& object, const char* key, int length) {
  const QByteArray bytes = b64urlDecode(requiredText(object, key));
  // The length is that of the decoded bytes, not of the text: a 32-byte value arrives as 43
  // characters.
  if (bytes.size() != length) {
    throw FormatError(QStringLiteral("\"%1\" must be %2 bytes, got %3").arg(keyText(key)).arg(length).arg(bytes.size()));
  }
  return bytes;
}

WireJson requestObject(const QByteArray& body) {
  auto read = cappedjson::readCappedOrderedJson(body);
  // Unreadable JSON and valid JSON of another kind, such as an array, share one message, so the
  // sender cannot tell them apart.
  if (!read.ok() || !read.value.is_object()) throw FormatError(QStringLiteral("body is not a JSON object"));
  // A member of a local is not moved out automatically; without the move the whole document would
  // be copied.
  return std::move(read.value);
}

// Keys beyond those read here are neither refused nor kept, unlike in ProfileCompanion.
SasStartRequest SasStartRequest::fromJson(const WireJson& object) {
  SasStartRequest request;
  request.phoneId = requiredText(object, "phoneId");
  request.name = requiredText(object, "name");
  request.phonePubKey = fixedBytes(object, "phonePubKey", kPhoneKeyBytes);
  // The 32 bytes are the SHA-256 size that verifySasCommitment compares with.
  request.commitP = fixedBytes(object, "commitP", 32);
  request.platform = requiredText(object, "platform");
  request.appVersion = requiredText(object, "appVersion");
  return request;
}

WireJson SasStartRequest::toJson() const {
  WireJson json = WireJson::object();
  json["phoneId"] = pairingText(phoneId);
  json["name"] = pairingText(name);
  json["phonePubKey"] = pairingText(b64urlEncode(phonePubKey));
  json["commitP"] = pairingText(b64urlEncode(commitP));
  json["platform"] = pairingText(platform);
  json["appVersion"] = pairingText(appVersion);
  return json;
}

ProfileCompanion ProfileCompanion::fromJson(const WireJson& object) {
  ProfileCompanion companion;
  // Both keys obey the same pattern, so one loop reads them, "id" first. The string_view in the
  // assignment compares the characters, where comparing the plain pointers would not.
  for (const char* key : {"id", "tint"}) {
    const QString value = requiredText(object, key);
    if (!matchesCompanionIdPattern(value)) throw FormatError(QStringLiteral("Malformed \"%1\"").arg(keyText(key)));
    (std::string_view(key) == "id" ? companion.id : companion.tint) = value;
  }
  companion.sinceMs = requiredInteger(object, "sinceMs");
  if (companion.sinceMs < 0) throw FormatError(QStringLiteral("\"sinceMs\" must be >= 0"));
  // Unknown keys are kept in extra and written back by toJson, so fields this code does not know
  // survive a round trip.
  for (const auto& [key, value] : object.items()) {
    if (key != "id" && key != "tint" && key != "sinceMs") companion.extra[key] = value;
  }
  return companion;
}

WireJson ProfileCompanion::toJson() const {
  WireJson json = WireJson::object();
  json["id"] = pairingText(id);
  json["tint"] = pairingText(tint);
  json["sinceMs"] = sinceMs;
  // fromJson keeps the three known keys out of extra, so for a record it has read this loop cannot
  // overwrite the values set above.
  for (const auto& [key, value] : extra.items()) json[key] = value;
  return json;
}

ProfileBlock ProfileBlock::fromJson(const WireJson& object) {
  ProfileBlock profile;
  profile.ownerName = cleanOwnerName(requiredText(object, "ownerName"));
  // The limit applies to the cleaned name, so a longer text passes if cleaning brings it down to
  // the limit.
  if (runeCount(profile.ownerName) > kOwnerNameMaxRunes) {
    throw FormatError(QStringLiteral("\"ownerName\" over 30 runes after cleaning"));
  }
  const WireJson* companion = findKey(object, "companion");
  // The key must be present even when there is no companion; null says so explicitly, and a
  // missing key is an error.
  if (!companion) throw FormatError(QStringLiteral("Missing \"companion\""));
  if (!companion->is_null()) {
    if (!companion->is_object()) throw FormatError(QStringLiteral("Non-object \"companion\""));
    profile.companion = ProfileCompanion::fromJson(*companion);
  }
  profile.stampMs = requiredInteger(object, "stampMs");
  if (profile.stampMs <= 0) throw FormatError(QStringLiteral("\"stampMs\" must be > 0"));
  return profile;
}

// Turns a malformed block into "no profile" for callers that can do without one. Exceptions other
// than FormatError still pass through.
std::optional<ProfileBlock> ProfileBlock::tryFromJson(const WireJson& value) {
  if (!value.is_object()) return std::nullopt;
  try {
    return fromJson(value);
  } catch (const FormatError&) {
    return std::nullopt;
  }
}

WireJson ProfileBlock::toJson() const {
  WireJson json = WireJson::object();
  json["ownerName"] = pairingText(ownerName);
  // Writes null instead of leaving the key out, because fromJson demands its presence. Wrapping
  // nullptr gives both branches the same type.
  json["companion"] = companion ? companion->toJson() : WireJson(nullptr);
  json["stampMs"] = stampMs;
  return json;
}

PairRequest PairRequest::fromJson(const WireJson& object) {
  PairRequest request;
  request.token = optionalText(object, "token");
  request.sasSessionId = optionalText(object, "sasSessionId");
  // Checked before the choice of method below, so a malformed id is reported as such and not as a
  // wrong combination.
  if (request.sasSessionId && !isValidSasSessionId(*request.sasSessionId)) {
    throw FormatError(QStringLiteral("Invalid \"sasSessionId\""));
  }
  request.nonceP = optionalFixedBytes(object, "nonceP", kNonceBytes);
  // Exactly one method must be given, and in full: a token with a stray nonceP satisfies neither
  // line, and so does a session id without its nonce.
  const bool byToken = request.token && !request.sasSessionId && !request.nonceP;
  const bool byCompare = !request.token && request.sasSessionId && request.nonceP;
  if (!byToken && !byCompare) throw FormatError(QStringLiteral("Need either token, or sasSessionId and nonceP"));
  request.phoneId = requiredText(object, "phoneId");
  request.name = requiredText(object, "name");
  request.phonePubKey = fixedBytes(object, "phonePubKey", kPhoneKeyBytes);
  request.platform = requiredText(object, "platform");
  request.appVersion = requiredText(object, "appVersion");
  request.formats = textList(object, "formats");
  // A broken profile does not stop the pairing; it is treated as absent, and so is null.
  if (const WireJson* profile = findKey(object, "profile")) request.profile = ProfileBlock::tryFromJson(*profile);
  const WireJson* features = findKey(object, "features");
  // Absent or null leaves the record's initial features in place, but any other value that is not
  // a list of strings throws. formats has no such leniency.
  if (features && !features->is_null()) request.features = textList(object, "features");
  return request;
}

WireJson PairRequest::toJson() const {
  WireJson json = WireJson::object();
  if (token) json["token"] = pairingText(*token);
  if (sasSessionId) json["sasSessionId"] = pairingText(*sasSessionId);
  if (nonceP) json["nonceP"] = pairingText(b64urlEncode(*nonceP));
  json["phoneId"] = pairingText(phoneId);
  json["name"] = pairingText(name);
  json["phonePubKey"] = pairingText(b64urlEncode(phonePubKey));
  json["platform"] = pairingText(platform);
  json["appVersion"] = pairingText(appVersion);
  json["formats"] = textsJson(formats);
  // Written even when empty, whereas the optional fields appear only when set.
  json["features"] = textsJson(features);
  if (profile) json["profile"] = profile->toJson();
  return json;
}

DesktopDescriptor DesktopDescriptor::ofThisDesktop(const QString& id, const QString& name) {
  // The braces fill the result by position and the first four values are all strings, so swapping
  // two would still compile. Minimum and maximum are equal: exactly one protocol version is
  // offered.
  return {id, name, QString::fromLatin1(kDesktopWirePlatform), QString::fromLatin1(kDesktopAppVersion),
          {kPhoneProtoVersion, kPhoneProtoVersion}};
}

WireJson DesktopDescriptor::toJson() const {
  WireJson json = WireJson::object();
  json["id"] = pairingText(id);
  json["name"] = pairingText(name);
  json["platform"] = pairingText(platform);
  json["appVersion"] = pairingText(appVersion);
  json["proto"] = WireJson{{"min", proto.min}, {"max", proto.max}};
  return json;
}

WireJson SasStartResponse::toJson() const {
  WireJson json = WireJson::object();
  json["sasSessionId"] = pairingText(sasSessionId);
  json["nonceD"] = pairingText(b64urlEncode(nonceD));
  json["desktop"] = desktop.toJson();
  return json;
}

// The inner braces form a key and value pair, so the result is an object and not a nested array.
WireJson SasExtendResponse::toJson() const { return WireJson{{"expiresInMs", expiresInMs}}; }

WireJson PairResponse::toJson() const {
  WireJson json = WireJson::object();
  json["pairId"] = pairingText(pairId);
  json["pairSecret"] = pairingText(b64urlEncode(pairSecret));
  json["desktop"] = desktop.toJson();
  // A deadline already passed is sent as 0: -250 becomes 0. The explicit type lets std::max take
  // the plain 0.
  json["activateWithinMs"] = std::max<qint64>(activateWithinMs, 0);
  return json;
}

const QStringList& desktopAudioFormats() {
  // Built once, on the first call, and kept until the program ends, so callers may hold on to the
  // reference.
  static const QStringList formats{"mp3", "m4a", "m4b", "aac", "flac", "ogg", "opus", "wav", "wma", "mka", "webm"};
  return formats;
}

WireJson HelloResponse::toJson() const {
  WireJson json = WireJson::object();
  json["desktop"] = desktop.toJson();
  json["formats"] = textsJson(formats);
  json["serverTimeMs"] = serverTimeMs;
  json["pairState"] = pairingText(pairState);
  json["features"] = textsJson(features);
  json["profileStampMs"] = profileStampMs ? WireJson(*profileStampMs) : WireJson(nullptr);
  json["jobLanguages"] = textsJson(jobLanguages);
  // An unknown amount leaves the key out, whereas an unset profileStampMs is sent as null, so a
  // reader must handle both forms.
  if (freeBytes) json["freeBytes"] = *freeBytes;
  return json;
}

}  // namespace vn::sync
