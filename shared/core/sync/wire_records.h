// The small records the bundle manifest and the phone link share: a
// chapter, the chapter topology, a book's identity, the producer block, and
// the wire error every failed phone-link request answers with.
#pragma once

#include "shared/core/sync/transcript_provenance.h"
#include "shared/core/sync/wire_fields.h"

#include <QString>

#include <optional>

namespace vn::sync {

struct WireChapter {
  QString chapterId;
  qint64 ordinal = 0;
  qint64 startMs = 0;
  qint64 endMs = 0;
  qint64 durationMs = 0;
  QString fileId;
  std::optional<QString> title;

  bool operator==(const WireChapter&) const = default;

  static WireChapter fromJson(const WireJson& object);
  // All seven keys; title null when absent.
  WireJson toJson() const;
};

enum class WireTopology { singleFile, separateFiles, embeddedTimeline };

QString wireName(WireTopology topology);
// Throws FormatError("Unknown topology", the text).
WireTopology wireTopologyFromWire(const QString& text);

struct WireIdentity {
  QString scheme;
  QString value;

  bool operator==(const WireIdentity&) const = default;

  static WireIdentity fromJson(const WireJson& object);
  WireJson toJson() const;
};

struct Producer {
  QString app;
  QString appVersion;
  QString whisperModel;
  qint64 timingVersion = 0;
  std::optional<TranscriptProvenance> provenance;

  bool operator==(const Producer&) const = default;

  // An unreadable provenance is taken as absent, without error.
  static Producer fromJson(const WireJson& object);
  // provenance only when it has a field set.
  WireJson toJson() const;
};

enum class PairingErrorCode {
  badRequest,
  internal,
  notFound,
  unauthorized,
  payloadTooLarge,
  upgradeRequired,
  sourceNotLocal,
  unsupportedKind,
  rangeNotSatisfiable,
  insufficientStorage,
  topologyMismatch,
  fileHashMismatch,
  pullLimit,
  blobUnknown,
  bookUnknown,
  pairNotActive,
  pairRateLimited,
  pairTokenExpired,
  pairTokenUsed,
  pairWindowClosed,
  sasBusy,
  sasCommitMismatch,
  sasExtendLimit,
  sasRejected,
  sasSessionUnknown,
  sasTimeout,
  chunkHashMismatch,
  chunkOutOfRange,
  chunkTooLarge,
  jobGone,
  jobNotReady,
  jobUnknown,
  transferGone,
  transferIncomplete,
  transferUnknown,
};

inline constexpr int kPairingErrorCodeCount = 35;

// "BAD_REQUEST", "PAIR_WINDOW_CLOSED", ...
QString wireText(PairingErrorCode code);
// The HTTP status the phone link sends the code with (400 for badRequest;
// a chunked body's 411 is the server's own choice).
int httpStatusOf(PairingErrorCode code);
std::optional<PairingErrorCode> pairingErrorCodeFromWire(const QString& text);

struct ProtocolError {
  ProtocolError() = default;
  ProtocolError(int status, PairingErrorCode code, std::optional<QString> message = std::nullopt)
      : status(status), code(code), message(std::move(message)) {}

  int status = 0;
  PairingErrorCode code = PairingErrorCode::internal;
  std::optional<QString> message;
  std::optional<qint64> retryAfterMs;
  std::optional<QString> who;  // "phone" or "desktop"
  std::optional<qint64> minVersion;
  std::optional<WireJson> details;  // an object

  bool operator==(const ProtocolError&) const = default;

  // {"error": {"code", then each optional key that is present}}.
  WireJson toJson() const;
  // "ProtocolError(403 PAIR_WINDOW_CLOSED: pairing is closed)".
  QString toString() const;
};

}  // namespace vn::sync
