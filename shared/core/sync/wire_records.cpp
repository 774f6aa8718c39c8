// Reading and writing the shared records.
#include "shared/core/sync/wire_records.h"

#include <array>

namespace vn::sync {

namespace {

// Converts the shared records to and from ordered JSON, and maps error codes and topologies to
// their wire names through constant tables. The fromJson functions lean on the field readers, so
// bad input leaves them as a FormatError and no half-filled record is returned. Enum values index
// the tables directly, while the way back from text is a linear search. The toJson functions
// insert keys in a fixed order, which ordered JSON keeps in the output.
struct CodeRow {
  PairingErrorCode code;
  const char* wire;
  int status;
};

// Rows must stand in the order of PairingErrorCode, because rowOf uses the enum value as the index
// and never compares the code column. A row out of place would give another code's text and
// status. With too few rows the array still compiles and ends in rows with a null text, so a new
// code needs its enumerator, its row and the raised count together.
constexpr std::array<CodeRow, kPairingErrorCodeCount> kCodes{{
    {PairingErrorCode::badRequest, "BAD_REQUEST", 400},
    {PairingErrorCode::internal, "INTERNAL", 500},
    {PairingErrorCode::notFound, "NOT_FOUND", 404},
    {PairingErrorCode::unauthorized, "UNAUTHORIZED", 401},
    {PairingErrorCode::payloadTooLarge, "PAYLOAD_TOO_LARGE", 413},
    {PairingErrorCode::upgradeRequired, "UPGRADE_REQUIRED", 426},
    {PairingErrorCode::sourceNotLocal, "SOURCE_NOT_LOCAL", 403},
    {PairingErrorCode::unsupportedKind, "UNSUPPORTED_KIND", 400},
    {PairingErrorCode::rangeNotSatisfiable, "RANGE_NOT_SATISFIABLE", 416},
    {PairingErrorCode::insufficientStorage, "INSUFFICIENT_STORAGE", 507},
    {PairingErrorCode::topologyMismatch, "TOPOLOGY_MISMATCH", 422},
    {PairingErrorCode::fileHashMismatch, "FILE_HASH_MISMATCH", 422},
    {PairingErrorCode::pullLimit, "PULL_LIMIT", 403},
    {PairingErrorCode::blobUnknown, "BLOB_UNKNOWN", 404},
    {PairingErrorCode::bookUnknown, "BOOK_UNKNOWN", 404},
    {PairingErrorCode::pairNotActive, "PAIR_NOT_ACTIVE", 403},
    {PairingErrorCode::pairRateLimited, "PAIR_RATE_LIMITED", 429},
    {PairingErrorCode::pairTokenExpired, "PAIR_TOKEN_EXPIRED", 410},
    {PairingErrorCode::pairTokenUsed, "PAIR_TOKEN_USED", 409},
    {PairingErrorCode::pairWindowClosed, "PAIR_WINDOW_CLOSED", 403},
    {PairingErrorCode::sasBusy, "SAS_BUSY", 409},
    {PairingErrorCode::sasCommitMismatch, "SAS_COMMIT_MISMATCH", 400},
    {PairingErrorCode::sasExtendLimit, "SAS_EXTEND_LIMIT", 409},
    {PairingErrorCode::sasRejected, "SAS_REJECTED", 403},
    {PairingErrorCode::sasSessionUnknown, "SAS_SESSION_UNKNOWN", 404},
    {PairingErrorCode::sasTimeout, "SAS_TIMEOUT", 408},
    {PairingErrorCode::chunkHashMismatch, "CHUNK_HASH_MISMATCH", 409},
    {PairingErrorCode::chunkOutOfRange, "CHUNK_OUT_OF_RANGE", 416},
    {PairingErrorCode::chunkTooLarge, "CHUNK_TOO_LARGE", 413},
    {PairingErrorCode::jobGone, "JOB_GONE", 410},
    {PairingErrorCode::jobNotReady, "JOB_NOT_READY", 409},
    {PairingErrorCode::jobUnknown, "JOB_UNKNOWN", 404},
    {PairingErrorCode::transferGone, "TRANSFER_GONE", 410},
    {PairingErrorCode::transferIncomplete, "TRANSFER_INCOMPLETE", 409},
    {PairingErrorCode::transferUnknown, "TRANSFER_UNKNOWN", 404},
}};

const CodeRow& rowOf(PairingErrorCode code) { return kCodes[static_cast<std::size_t>(code)]; }

// The order must follow WireTopology, since both directions rely on it: separateFiles has the
// value 1 and reads entry 1, and a text found at entry 1 is cast back to separateFiles.
constexpr std::array<const char*, 3> kTopologyNames{"singleFile", "separateFiles", "embeddedTimeline"};

}  // namespace

// Keys are checked in the order written here, so with several bad ones the first decides the
// error. Only the title may be absent or null.
WireChapter WireChapter::fromJson(const WireJson& object) {
  WireChapter chapter;
  chapter.chapterId = requiredWireId(object, "chapterId");
  chapter.ordinal = requiredInteger(object, "ordinal");
  chapter.startMs = requiredInteger(object, "startMs");
  chapter.endMs = requiredInteger(object, "endMs");
  chapter.durationMs = requiredInteger(object, "durationMs");
  chapter.fileId = requiredWireId(object, "fileId");
  chapter.title = optionalText(object, "title");
  return chapter;
}

WireJson WireChapter::toJson() const {
  WireJson out = WireJson::object();
  out["chapterId"] = chapterId.toStdString();
  out["ordinal"] = ordinal;
  out["startMs"] = startMs;
  out["endMs"] = endMs;
  out["durationMs"] = durationMs;
  out["fileId"] = fileId.toStdString();
  out["title"] = textOrNull(title);
  return out;
}

QString wireName(WireTopology topology) { return QLatin1String(kTopologyNames[static_cast<std::size_t>(topology)]); }

WireTopology wireTopologyFromWire(const QString& text) {
  for (std::size_t i = 0; i < kTopologyNames.size(); ++i) {
    // The comparison is exact and case-sensitive, so "singlefile" is refused.
    if (text == QLatin1String(kTopologyNames[i])) return static_cast<WireTopology>(i);
  }
  throw FormatError(QStringLiteral("Unknown topology"), text);
}

WireIdentity WireIdentity::fromJson(const WireJson& object) {
  WireIdentity identity;
  identity.scheme = requiredText(object, "scheme");
  identity.value = requiredText(object, "value");
  return identity;
}

WireJson WireIdentity::toJson() const {
  WireJson out = WireJson::object();
  out["scheme"] = scheme.toStdString();
  out["value"] = value.toStdString();
  return out;
}

Producer Producer::fromJson(const WireJson& object) {
  Producer producer;
  producer.app = requiredText(object, "app");
  producer.appVersion = requiredText(object, "appVersion");
  producer.whisperModel = requiredText(object, "whisperModel");
  producer.timingVersion = requiredInteger(object, "timingVersion");
  // Unlike the fields above, this key cannot be refused as missing: without it the provenance
  // stays empty.
  if (const auto it = object.find("provenance"); it != object.end()) {
    producer.provenance = TranscriptProvenance::tryParse(*it);
  }
  return producer;
}

WireJson Producer::toJson() const {
  WireJson out = WireJson::object();
  out["app"] = app.toStdString();
  out["appVersion"] = appVersion.toStdString();
  out["whisperModel"] = whisperModel.toStdString();
  out["timingVersion"] = timingVersion;
  // A provenance with nothing set is left out like an absent one, so after writing and reading
  // back it is absent, and the two producers no longer compare equal.
  if (provenance && !provenance->isEmpty()) out["provenance"] = provenance->toJson();
  return out;
}

QString wireText(PairingErrorCode code) { return QLatin1String(rowOf(code).wire); }

int httpStatusOf(PairingErrorCode code) { return rowOf(code).status; }

// An unknown text gives none instead of throwing, unlike the topology reader, so the caller
// decides what an unfamiliar code means.
std::optional<PairingErrorCode> pairingErrorCodeFromWire(const QString& text) {
  for (const CodeRow& row : kCodes) {
    if (text == QLatin1String(row.wire)) return row.code;
  }
  return std::nullopt;
}

// The status is not written into the body. Optional members that are not set leave their key out
// altogether, whereas a chapter's missing title is written as null.
WireJson ProtocolError::toJson() const {
  WireJson error = WireJson::object();
  error["code"] = wireText(code).toStdString();
  if (message) error["message"] = message->toStdString();
  if (retryAfterMs) error["retryAfterMs"] = *retryAfterMs;
  if (who) error["who"] = who->toStdString();
  if (minVersion) error["minVersion"] = *minVersion;
  if (details) error["details"] = *details;
  WireJson out = WireJson::object();
  out["error"] = std::move(error);
  return out;
}

QString ProtocolError::toString() const {
  // Prints the status stored in this error. The constructor takes it separately from the code and
  // does not compare it with httpStatusOf.
  QString text = QStringLiteral("ProtocolError(") + QString::number(status) + QLatin1Char(' ') + wireText(code);
  if (message) text += QStringLiteral(": ") + *message;
  return text + QLatin1Char(')');
}

}  // namespace vn::sync
