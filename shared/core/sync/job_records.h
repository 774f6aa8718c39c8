// The records of a phone's transcription job on this desktop: matching a
// book, creating a job, uploading its audio in chunks, polling it, and the
// version rules that say which side must update.
#pragma once

#include "shared/core/sync/wire_records.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vn::sync {

enum class WireJobState { waitingUpload, queued, processing, ready, failed, cancelled, expired };
QString wireName(WireJobState state);
// Throws FormatError("Unknown job state", the text).
WireJobState wireJobStateFromWire(const QString& text);
QString toString(WireJobState state);  // "WireJobState.waitingUpload"

enum class WireTransferState { open, committed, expired, cancelled };
QString wireName(WireTransferState state);
// Throws FormatError("Unknown transfer state", the text).
WireTransferState wireTransferStateFromWire(const QString& text);
QString toString(WireTransferState state);

enum class WireJobErrorCode {
  unsupportedLanguage,
  engineFailed,
  audioUnreadable,
  cancelledOnPc,
  bookDeletedOnPc,
  storageFull,
  modelMissing,
  unknown,
};
QString wireName(WireJobErrorCode code);
// A text that names no code is `unknown`, never an error.
WireJobErrorCode wireJobErrorCodeFromWire(const QString& text);
QString toString(WireJobErrorCode code);

enum class VersionVerdict { same, readerMustUpdate, producerMustUpdate };
QString toString(VersionVerdict verdict);
VersionVerdict compareArtifactVersion(qint64 artifactVersion, qint64 readerVersion);

// The timing format version of the transcripts this desktop writes.
inline constexpr qint64 kDesktopTimingVersion = 3;

struct WireCanonical {
  QString chapterId;
  QString sha256;
  qint64 durationMs = 0;

  bool operator==(const WireCanonical&) const = default;
  static WireCanonical fromJson(const WireJson& object);
  WireJson toJson() const;
};

struct JobSource {
  QString role;
  QString fileId;
  QString sha256;
  qint64 size = 0;
  QString mime;

  bool operator==(const JobSource&) const = default;
  static JobSource fromJson(const WireJson& object);
  WireJson toJson() const;
};

struct JobOptions {
  QString language;
  std::optional<QStringList> chapterScope;  // written as null when absent
  std::optional<bool> captions;             // a non-boolean reads as absent

  bool operator==(const JobOptions&) const = default;
  static JobOptions fromJson(const WireJson& object);
  WireJson toJson() const;
};

struct JobBook {
  static constexpr int kMaxCoverTemplateIdCodePoints = 64;

  QString title;
  std::optional<QString> author;
  QString category;
  std::optional<WireIdentity> identity;
  std::optional<WireIdentity> claimedIdentity;
  std::vector<WireCanonical> canonical;
  WireTopology topology = WireTopology::singleFile;
  std::vector<WireChapter> chapters;
  qint64 durationMs = 0;
  std::optional<QString> ebookHash;
  std::optional<QString> coverTemplateId;  // 1..64 code points, else absent

  bool operator==(const JobBook&) const = default;
  static JobBook fromJson(const WireJson& object);
  WireJson toJson() const;
};

struct JobCreateRequest {
  QString clientJobId;
  QString kind;
  JobBook book;
  JobOptions options;
  std::vector<JobSource> sources;
  WireJson formats = WireJson::object();  // carried as received

  bool operator==(const JobCreateRequest&) const = default;
  static JobCreateRequest fromJson(const WireJson& object);
  WireJson toJson() const;
};

struct JobError {
  WireJobErrorCode code = WireJobErrorCode::unknown;
  QString codeText;  // as received, written back as it is
  std::optional<QString> message;

  bool operator==(const JobError&) const = default;
  static JobError fromJson(const WireJson& object);
  // A desktop error: the code's own wire name as its text.
  static JobError of(WireJobErrorCode code, std::optional<QString> message = std::nullopt);
  WireJson toJson() const;
};

struct UploadSlot {
  static constexpr qint64 kDefaultChunkSize = 8'388'608;

  QString role;
  QString fileId;
  std::optional<QString> transferId;  // omitted when absent
  qint64 chunkSize = kDefaultChunkSize;
  qint64 size = 0;
  std::vector<qint64> missing;

  bool operator==(const UploadSlot&) const = default;
  WireJson toJson() const;
};

struct JobCreateResponse {
  QString jobId;
  QString clientJobId;
  std::optional<QString> desktopBookId;  // omitted when absent
  WireJobState state = WireJobState::waitingUpload;
  std::optional<qint64> queuePos;  // always written
  std::vector<UploadSlot> uploads;
  std::optional<JobError> error;  // omitted when absent

  bool operator==(const JobCreateResponse&) const = default;
  WireJson toJson() const;
};

struct JobStatus {
  QString jobId;
  QString clientJobId;
  std::optional<QString> desktopBookId;  // omitted when absent
  WireJobState state = WireJobState::waitingUpload;
  std::optional<QString> stage;
  double pct = 0;
  std::optional<qint64> etaSec;
  std::optional<qint64> queuePos;
  std::optional<QString> activeChapterId;
  std::optional<JobError> error;
  std::optional<QString> resultSha256;
  qint64 updatedAtMs = 0;

  bool operator==(const JobStatus&) const = default;
  WireJson toJson() const;
};

struct JobSummary {
  QString jobId;
  WireJobState state = WireJobState::queued;
  double pct = 0;
  std::optional<qint64> queuePos;

  bool operator==(const JobSummary&) const = default;
  WireJson toJson() const;
};

struct TransferStatus {
  QString transferId;
  qint64 size = 0;
  qint64 chunkSize = 0;
  qint64 chunkCount = 0;
  std::vector<qint64> missing;
  WireTransferState state = WireTransferState::open;
  qint64 expiresAtMs = 0;

  bool operator==(const TransferStatus&) const = default;
  WireJson toJson() const;
};

struct CommitRequest {
  QString sha256;

  bool operator==(const CommitRequest&) const = default;
  static CommitRequest fromJson(const WireJson& object);
  WireJson toJson() const;
};

// Always {"state": "committed"}.
WireJson commitResponseJson();

struct AckRequest {
  QString phoneBookId;
  QString got;

  bool operator==(const AckRequest&) const = default;
  static AckRequest fromJson(const WireJson& object);
  WireJson toJson() const;
};

struct MatchItem {
  QString localId;
  std::optional<WireIdentity> identity;
  std::vector<WireCanonical> canonical;
  WireTopology topology = WireTopology::singleFile;
  std::vector<WireChapter> chapters;
  qint64 durationMs = 0;
  std::optional<QString> ebookHash;

  bool operator==(const MatchItem&) const = default;
  static MatchItem fromJson(const WireJson& object);
  WireJson toJson() const;
};

struct MatchRequest {
  WireJson formats = WireJson::object();
  std::vector<MatchItem> items;

  bool operator==(const MatchRequest&) const = default;
  static MatchRequest fromJson(const WireJson& object);
  WireJson toJson() const;
};

struct WireRemoteChapter {
  QString chapterId;
  qint64 ordinal = 0;
  qint64 durationMs = 0;

  bool operator==(const WireRemoteChapter&) const = default;
  WireJson toJson() const;
};

struct TranscriptState {
  QString state;  // "none", "partial" or "complete"
  double pct = 0;
  std::optional<QString> sha256;

  bool operator==(const TranscriptState&) const = default;
  WireJson toJson() const;
};

struct MatchResult {
  QString localId;
  bool found = false;
  std::optional<QString> desktopBookId;
  std::optional<bool> topologyMatch;
  std::optional<std::vector<WireRemoteChapter>> desktopChapters;
  std::optional<TranscriptState> transcript;
  std::optional<JobSummary> job;

  bool operator==(const MatchResult&) const = default;
  // Every key, null where absent.
  WireJson toJson() const;
};

struct MatchResponse {
  std::vector<MatchResult> items;

  bool operator==(const MatchResponse&) const = default;
  WireJson toJson() const;
};

// Whether a phone whose request carried `formats` can read this desktop's
// transcripts: none, a 400 "formats.timingVersion" for a value that is no
// integer, or a 426 that says which side must update. Never throws.
std::optional<ProtocolError> timingFormatsRefusal(const WireJson& formats);

}  // namespace vn::sync
