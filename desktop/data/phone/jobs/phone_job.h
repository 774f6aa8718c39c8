// The desktop's record of one phone transcription job and of one chunked
// upload of its audio, their state rules, the received-chunk bitmap and the
// strict JSON forms kept in the phone folder.
#pragma once

#include "shared/core/sync/job_records.h"
#include "shared/core/sync/wire_fields.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace vn::phoneengine {

// In this order; the last four end a job.
enum class PhoneJobState { waitingUpload, queued, processing, ready, failed, cancelled, expired };

// "waiting_upload", "queued", "processing", "ready", "failed", "cancelled", "expired".
QString wireName(PhoneJobState state);
// The state whose wire name is exactly `text`, or none.
std::optional<PhoneJobState> phoneJobStateFromWire(const QString& text);
// The same, failing with FormatError("phone job: state", text).
PhoneJobState phoneJobStateFromWireStrict(const QString& text);
// Ready, failed, cancelled and expired.
bool isTerminal(PhoneJobState state);
sync::WireJobState wireState(PhoneJobState state);

// The strict reader of the phone folder's records: every broken rule is a
// sync::FormatError "<context>: <key>". Integers must be written as JSON
// integers (5.0 is refused).
class JobReader {
 public:
  JobReader(const sync::WireJson& object, QString context) : object_(object), refused_{std::move(context)} {}

  [[noreturn]] void fail(const char* key) const;
  [[noreturn]] void fail(const QString& what) const;
  const sync::WireJson* find(const char* key) const;  // null for absent or null

  qint64 integer(const char* key) const;
  std::optional<qint64> maybeInteger(const char* key) const;
  double number(const char* key) const;
  QString text(const char* key) const;
  std::optional<QString> maybeText(const char* key) const;
  bool flag(const char* key) const;
  QString nonEmpty(const char* key) const;
  QString id(const char* key) const;
  std::optional<QString> maybeId(const char* key) const;
  QString sha(const char* key) const;
  std::optional<QString> maybeSha(const char* key) const;
  const sync::WireJson& object(const char* key) const;
  const sync::WireJson& list(const char* key) const;

 private:
  // The error factory of the shared field readers: "<context>: <key>".
  struct Refused {
    QString context;
    sync::FormatError operator()(const sync::FieldRefusal& refusal) const;
  };

  const sync::WireJson& object_;
  Refused refused_;
};

// An object whose keys are all texts (every JSON object is), or refused.
bool isJsonObject(const sync::WireJson& value);

class PhoneJobStore;

class PhoneJob {
 public:
  // Fixed at creation.
  QString jobId;
  QString clientJobId;
  QString phoneId;
  sync::JobBook book;
  sync::JobOptions options;
  std::vector<sync::JobSource> sources;
  qint64 createdAtMs = 0;
  std::map<QString, QString> dedupedFrom;  // source fileId → transfer id
  std::optional<std::vector<qint64>> redoChapters;

  // Changed by the engine, which then asks the store to flush.
  std::optional<QString> desktopBookId;
  PhoneJobState state = PhoneJobState::waitingUpload;
  qint64 updatedAtMs = 0;
  std::optional<QString> stage;
  double pct = 0;
  std::optional<qint64> etaSec;
  std::optional<qint64> queuePos;
  std::optional<QString> activeChapterId;
  std::optional<sync::JobError> error;
  std::optional<QString> resultSha256;
  bool pendingInsert = false;
  bool acked = false;
  std::optional<qint64> terminalAtMs;
  std::optional<qint64> waitingModelSinceMs;
  bool startedByEngine = false;
  std::optional<qint64> bookInsertedAtMs;
  qint64 engineRetries = 0;
  std::optional<qint64> vanishedAtMs;
  bool parkResumed = false;
  bool resumedPcPause = false;
  std::optional<QString> audioCover;
  bool redoBegun = false;

  // Sets updatedAtMs to nowMs, or one past the old stamp when nowMs is not
  // later, so two changes in one millisecond still differ.
  qint64 touch(qint64 nowMs);
  // The only way the state changes; false (and nothing changed) when the
  // move is refused. Throws sync::WireArgumentError("error", "Must not be
  // null") for `failed` without an error.
  bool moveTo(PhoneJobState target, qint64 nowMs, std::optional<sync::JobError> withError = std::nullopt);
  // pct held to 0..100; anything not finite is 0.
  double wirePct() const;
  sync::JobStatus toStatus() const;
  const std::vector<QString>& joinedClientJobIds() const { return joined_; }

  sync::WireJson toJson() const;
  // Throws sync::FormatError.
  static PhoneJob fromJson(const sync::WireJson& object);

 private:
  friend class PhoneJobStore;
  std::vector<QString> joined_;
};

class PhoneTransfer {
 public:
  // Throws sync::WireArgumentError for a negative size ("size"), a chunk
  // size below 1 ("chunkSize") or a bitmap of the wrong length ("received").
  PhoneTransfer(QString tid, QString jobId, QString fileId, QString declaredSha, qint64 size, qint64 chunkSize,
                sync::WireTransferState state, qint64 lastChunkAtMs, qint64 restarts,
                std::optional<QByteArray> received = std::nullopt);

  QString tid;
  QString jobId;
  QString fileId;
  QString declaredSha;
  qint64 size = 0;
  qint64 chunkSize = 1;
  sync::WireTransferState state = sync::WireTransferState::open;
  qint64 lastChunkAtMs = 0;
  std::optional<QString> storedPath;
  std::optional<qint64> storedMtimeMs;
  qint64 restarts = 0;
  std::optional<qint64> endedAtMs;

  static qint64 chunkCountFor(qint64 size, qint64 chunkSize);
  qint64 chunkCount() const { return chunkCountFor(size, chunkSize); }
  // The bytes of chunk `index` (the last one may be shorter).
  qint64 chunkLength(qint64 index) const;
  // Index outside 0..chunkCount-1: std::out_of_range("index").
  bool hasChunk(qint64 index) const;
  void markReceived(qint64 index);
  void clearReceived(qint64 index);
  void clearAll();
  std::vector<qint64> missing() const;
  const QByteArray& received() const { return received_; }

  sync::TransferStatus toStatus(qint64 expiresAtMs) const;
  sync::WireJson journalJson() const;
  // Merges a journal record; throws sync::FormatError ("transfer journal:
  // ...") and then changes nothing.
  void applyJournal(const sync::WireJson& object);

  sync::WireJson toJson() const;
  static PhoneTransfer fromJson(const sync::WireJson& object);

 private:
  void checkIndex(qint64 index) const;
  QByteArray received_;
};

// The bitmap's JSON text: base64url with padding.
QString encodeBitmap(const QByteArray& bits);
// Either base64 alphabet, with or without padding; none when it does not decode.
std::optional<QByteArray> decodeBitmap(const QString& text);

}  // namespace vn::phoneengine
