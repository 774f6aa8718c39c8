// Reading and writing the job and transfer records.
#include "shared/core/sync/job_records.h"

#include "shared/core/util/text/utf8.h"

#include <array>

namespace vn::sync {

namespace {

// Converts the job, transfer and match records to and from JSON, and decides whether two timing
// versions fit. Name tables translate enums, small helpers give lists and optionals one written
// form, and each record's fromJson and toJson are built from those, nesting as the records do.
// Reading goes through the shared required and optional field readers. Writing follows one of two
// conventions for an absent value, a null or no key at all, and which one applies is fixed field
// by field.
template <class Enum, std::size_t N>
struct EnumNames {
  std::array<const char*, N> wire;
  std::array<const char*, N> names;
  const char* prefix;

  // The enum value is used directly as an index, so both arrays must list their entries in the
  // order the enum declares them. A new enumerator needs a new entry at the same place and a
  // larger N; nothing checks the index at run time.
  QString wireOf(Enum value) const { return QLatin1String(wire[static_cast<std::size_t>(value)]); }
  QString textOf(Enum value) const {
    return QLatin1String(prefix) + QLatin1Char('.') + QLatin1String(names[static_cast<std::size_t>(value)]);
  }
  // Compares with the wire spelling only, exactly and with case, so "waitingUpload" is not found
  // while "waiting_upload" is. None leaves it to the caller whether an unknown text is an error.
  std::optional<Enum> find(const QString& text) const {
    for (std::size_t i = 0; i < N; ++i) {
      if (text == QLatin1String(wire[i])) return static_cast<Enum>(i);
    }
    return std::nullopt;
  }
};

constexpr EnumNames<WireJobState, 7> kJobStates{
    {"waiting_upload", "queued", "processing", "ready", "failed", "cancelled", "expired"},
    {"waitingUpload", "queued", "processing", "ready", "failed", "cancelled", "expired"},
    "WireJobState"};

constexpr EnumNames<WireTransferState, 4> kTransferStates{
    {"open", "committed", "expired", "cancelled"}, {"open", "committed", "expired", "cancelled"}, "WireTransferState"};

constexpr EnumNames<WireJobErrorCode, 8> kErrorCodes{
    {"unsupported_language", "engine_failed", "audio_unreadable", "cancelled_on_pc", "book_deleted_on_pc",
     "storage_full", "model_missing", "unknown"},
    {"unsupportedLanguage", "engineFailed", "audioUnreadable", "cancelledOnPc", "bookDeletedOnPc", "storageFull",
     "modelMissing", "unknown"},
    "WireJobErrorCode"};

// Takes the pointer an optional lookup returns, so a null pointer means the record simply has no
// identity.
std::optional<WireIdentity> identityOf(const WireJson* object) {
  if (!object) return std::nullopt;
  return WireIdentity::fromJson(*object);
}

WireJson identityOrNull(const std::optional<WireIdentity>& identity) {
  return identity ? identity->toJson() : WireJson(nullptr);
}

// Starting from an explicit array makes an empty vector come out as [] and not as null.
template <class T>
WireJson listJson(const std::vector<T>& items) {
  WireJson out = WireJson::array();
  for (const T& item : items) out.push_back(item.toJson());
  return out;
}

WireJson integers(const std::vector<qint64>& values) {
  WireJson out = WireJson::array();
  for (const qint64 v : values) out.push_back(v);
  return out;
}

// For keys that are written even without a value. The branch is chosen at compile time because
// text and numbers have no toJson to call; a bool counts as arithmetic, so false is written as
// false and stays distinct from null.
template <class T>
WireJson orNull(const std::optional<T>& value) {
  if (!value) return WireJson(nullptr);
  if constexpr (std::is_same_v<T, QString>) {
    return WireJson(value->toStdString());
  } else if constexpr (std::is_arithmetic_v<T>) {
    return WireJson(*value);
  } else {
    return value->toJson();
  }
}

WireTopology topologyOf(const WireJson& object) { return wireTopologyFromWire(requiredText(object, "topology")); }

std::vector<WireCanonical> canonicalOf(const WireJson& object) {
  return listOfObjects(object, "canonical", WireCanonical::fromJson);
}

std::vector<WireChapter> chaptersOf(const WireJson& object) {
  return listOfObjects(object, "chapters", WireChapter::fromJson);
}

}  // namespace

QString wireName(WireJobState state) { return kJobStates.wireOf(state); }
QString toString(WireJobState state) { return kJobStates.textOf(state); }
WireJobState wireJobStateFromWire(const QString& text) {
  // States are strict, unlike error codes: a state this side does not know cannot be mapped to
  // another without changing the job's meaning.
  if (const auto state = kJobStates.find(text)) return *state;
  throw FormatError(QStringLiteral("Unknown job state"), text);
}

QString wireName(WireTransferState state) { return kTransferStates.wireOf(state); }
QString toString(WireTransferState state) { return kTransferStates.textOf(state); }
WireTransferState wireTransferStateFromWire(const QString& text) {
  if (const auto state = kTransferStates.find(text)) return *state;
  throw FormatError(QStringLiteral("Unknown transfer state"), text);
}

QString wireName(WireJobErrorCode code) { return kErrorCodes.wireOf(code); }
QString toString(WireJobErrorCode code) { return kErrorCodes.textOf(code); }
WireJobErrorCode wireJobErrorCodeFromWire(const QString& text) {
  // An unknown code still gives a usable error; JobError keeps the received text beside it, so
  // nothing is lost.
  return kErrorCodes.find(text).value_or(WireJobErrorCode::unknown);
}

QString toString(VersionVerdict verdict) {
  // Indexed by the verdict's value, so the order must stay that of the enum.
  static constexpr std::array<const char*, 3> kNames{"same", "readerMustUpdate", "producerMustUpdate"};
  return QStringLiteral("VersionVerdict.") + QLatin1String(kNames[static_cast<std::size_t>(verdict)]);
}

// The side with the lower number is the one that must update: artifact 3 with reader 2 gives
// readerMustUpdate, artifact 3 with reader 4 gives producerMustUpdate.
VersionVerdict compareArtifactVersion(qint64 artifactVersion, qint64 readerVersion) {
  if (artifactVersion == readerVersion) return VersionVerdict::same;
  return artifactVersion > readerVersion ? VersionVerdict::readerMustUpdate : VersionVerdict::producerMustUpdate;
}

WireCanonical WireCanonical::fromJson(const WireJson& object) {
  WireCanonical canonical;
  canonical.chapterId = requiredWireId(object, "chapterId");
  canonical.sha256 = requiredSha256(object);
  canonical.durationMs = requiredInteger(object, "durationMs");
  return canonical;
}

WireJson WireCanonical::toJson() const {
  WireJson out = WireJson::object();
  out["chapterId"] = chapterId.toStdString();
  out["sha256"] = sha256.toStdString();
  out["durationMs"] = durationMs;
  return out;
}

JobSource JobSource::fromJson(const WireJson& object) {
  JobSource source;
  source.role = requiredText(object, "role");
  source.fileId = requiredWireId(object, "fileId");
  source.sha256 = requiredSha256(object);
  source.size = requiredInteger(object, "size");
  source.mime = requiredText(object, "mime");
  return source;
}

WireJson JobSource::toJson() const {
  WireJson out = WireJson::object();
  out["role"] = role.toStdString();
  out["fileId"] = fileId.toStdString();
  out["sha256"] = sha256.toStdString();
  out["size"] = size;
  out["mime"] = mime.toStdString();
  return out;
}

JobOptions JobOptions::fromJson(const WireJson& object) {
  JobOptions options;
  options.language = requiredText(object, "language");
  // The sync:: prefix is needed because the member of the same name would otherwise hide the
  // function.
  options.chapterScope = sync::chapterScope(object);
  // Captions are lenient: a missing key, a null or a text such as "yes" leaves the option unset
  // and does not fail the request.
  if (const auto it = object.find("captions"); it != object.end() && it->is_boolean()) {
    options.captions = it->get<bool>();
  }
  return options;
}

WireJson JobOptions::toJson() const {
  WireJson out = WireJson::object();
  out["language"] = language.toStdString();
  // No scope and an empty scope are different values: the first is written as null, the second as
  // [].
  if (chapterScope) {
    WireJson ids = WireJson::array();
    for (const QString& id : *chapterScope) ids.push_back(id.toStdString());
    out["chapterScope"] = std::move(ids);
  } else {
    out["chapterScope"] = nullptr;
  }
  // Left out when unset, so false on the wire means that captions were explicitly set to false.
  if (captions) out["captions"] = *captions;
  return out;
}

JobBook JobBook::fromJson(const WireJson& object) {
  JobBook book;
  // When several fields are bad, the first reader to throw decides which error the caller sees, so
  // moving these lines changes the reported error.
  const WireJson* identity = optionalObject(object, "identity");
  const WireJson* claimed = optionalObject(object, "claimedIdentity");
  book.title = requiredText(object, "title");
  book.author = optionalText(object, "author");
  book.category = requiredText(object, "category");
  book.identity = identityOf(identity);
  book.claimedIdentity = identityOf(claimed);
  book.canonical = canonicalOf(object);
  book.topology = topologyOf(object);
  book.chapters = chaptersOf(object);
  book.durationMs = requiredInteger(object, "durationMs");
  book.ebookHash = optionalText(object, "ebookHash");
  if (const auto it = object.find("coverTemplateId"); it != object.end() && it->is_string()) {
    const std::string& id = it->get_ref<const std::string&>();
    // The limit counts code points, not bytes: 40 characters of three bytes each take 120 bytes
    // and still fit in 64. An empty or longer id is dropped without an error, and the book is read
    // as if it had none.
    const std::size_t count = text::utf8CodePointCount(id);
    if (count >= 1 && count <= std::size_t(kMaxCoverTemplateIdCodePoints)) book.coverTemplateId = QString::fromStdString(id);
  }
  return book;
}

WireJson JobBook::toJson() const {
  WireJson out = WireJson::object();
  out["title"] = title.toStdString();
  out["author"] = orNull(author);
  out["category"] = category.toStdString();
  out["identity"] = identityOrNull(identity);
  out["claimedIdentity"] = identityOrNull(claimedIdentity);
  out["canonical"] = listJson(canonical);
  out["topology"] = wireName(topology).toStdString();
  out["chapters"] = listJson(chapters);
  out["durationMs"] = durationMs;
  out["ebookHash"] = orNull(ebookHash);
  // Unlike author and ebookHash, this key is left out when absent instead of being written as
  // null.
  if (coverTemplateId) out["coverTemplateId"] = coverTemplateId->toStdString();
  return out;
}

JobCreateRequest JobCreateRequest::fromJson(const WireJson& object) {
  JobCreateRequest request;
  request.clientJobId = requiredWireId(object, "clientJobId");
  request.kind = requiredText(object, "kind");
  request.book = JobBook::fromJson(requiredObject(object, "book"));
  request.options = JobOptions::fromJson(requiredObject(object, "options"));
  request.sources = listOfObjects(object, "sources", JobSource::fromJson);
  // Only required to be an object here; the version inside is not looked at, which is the work of
  // timingFormatsRefusal.
  request.formats = requiredObject(object, "formats");
  return request;
}

WireJson JobCreateRequest::toJson() const {
  WireJson out = WireJson::object();
  out["clientJobId"] = clientJobId.toStdString();
  out["kind"] = kind.toStdString();
  out["book"] = book.toJson();
  out["options"] = options.toJson();
  out["sources"] = listJson(sources);
  out["formats"] = formats;
  return out;
}

JobError JobError::fromJson(const WireJson& object) {
  JobError error;
  // The text is kept next to the enum so that a code this side does not know survives a round
  // trip: "gpu_lost" reads as unknown, yet toJson writes "gpu_lost" again.
  error.codeText = requiredText(object, "code");
  error.code = wireJobErrorCodeFromWire(error.codeText);
  error.message = optionalText(object, "message");
  return error;
}

JobError JobError::of(WireJobErrorCode code, std::optional<QString> message) {
  // The text must be filled in as well, because toJson writes codeText and never looks at code.
  return JobError{code, wireName(code), std::move(message)};
}

WireJson JobError::toJson() const {
  WireJson out = WireJson::object();
  out["code"] = codeText.toStdString();
  out["message"] = orNull(message);
  return out;
}

WireJson UploadSlot::toJson() const {
  WireJson out = WireJson::object();
  out["role"] = role.toStdString();
  out["fileId"] = fileId.toStdString();
  // A slot without a transfer has no transferId key at all, so a reader has to test for the key
  // and not for null.
  if (transferId) out["transferId"] = transferId->toStdString();
  out["chunkSize"] = chunkSize;
  out["size"] = size;
  // A slot with nothing missing writes [], so the key is present in either case.
  out["missing"] = integers(missing);
  return out;
}

WireJson JobCreateResponse::toJson() const {
  WireJson out = WireJson::object();
  out["jobId"] = jobId.toStdString();
  out["clientJobId"] = clientJobId.toStdString();
  if (desktopBookId) out["desktopBookId"] = desktopBookId->toStdString();
  out["state"] = wireName(state).toStdString();
  out["queuePos"] = orNull(queuePos);
  out["uploads"] = listJson(uploads);
  // The error key is left out here when there is none, while JobStatus writes null for the same
  // case. Readers of the two answers must not share that test.
  if (error) out["error"] = error->toJson();
  return out;
}

WireJson JobStatus::toJson() const {
  WireJson out = WireJson::object();
  out["jobId"] = jobId.toStdString();
  out["clientJobId"] = clientJobId.toStdString();
  // The one optional of this record that is left out when absent; the others below are written as
  // null, so a poll otherwise has the same keys each time.
  if (desktopBookId) out["desktopBookId"] = desktopBookId->toStdString();
  out["state"] = wireName(state).toStdString();
  out["stage"] = orNull(stage);
  out["pct"] = pct;
  out["etaSec"] = orNull(etaSec);
  out["queuePos"] = orNull(queuePos);
  out["activeChapterId"] = orNull(activeChapterId);
  out["error"] = orNull(error);
  out["resultSha256"] = orNull(resultSha256);
  out["updatedAtMs"] = updatedAtMs;
  return out;
}

WireJson JobSummary::toJson() const {
  WireJson out = WireJson::object();
  out["jobId"] = jobId.toStdString();
  out["state"] = wireName(state).toStdString();
  out["pct"] = pct;
  // Null when the job has no queue position, which keeps it apart from position 0.
  out["queuePos"] = orNull(queuePos);
  return out;
}

WireJson TransferStatus::toJson() const {
  WireJson out = WireJson::object();
  out["transferId"] = transferId.toStdString();
  out["size"] = size;
  out["chunkSize"] = chunkSize;
  out["chunkCount"] = chunkCount;
  out["missing"] = integers(missing);
  out["state"] = wireName(state).toStdString();
  out["expiresAtMs"] = expiresAtMs;
  return out;
}

// A request without a hash cannot be built from JSON, since the digest goes through the same
// required reader as those of the sources.
CommitRequest CommitRequest::fromJson(const WireJson& object) { return CommitRequest{requiredSha256(object)}; }

WireJson CommitRequest::toJson() const {
  WireJson out = WireJson::object();
  out["sha256"] = sha256.toStdString();
  return out;
}

WireJson commitResponseJson() {
  WireJson out = WireJson::object();
  out["state"] = "committed";
  return out;
}

AckRequest AckRequest::fromJson(const WireJson& object) {
  AckRequest request;
  request.phoneBookId = requiredWireId(object, "phoneBookId");
  request.got = requiredText(object, "got");
  return request;
}

WireJson AckRequest::toJson() const {
  WireJson out = WireJson::object();
  out["phoneBookId"] = phoneBookId.toStdString();
  out["got"] = got.toStdString();
  return out;
}

MatchItem MatchItem::fromJson(const WireJson& object) {
  MatchItem item;
  // As in JobBook, the order of the reads settles which error is reported when more than one field
  // is bad.
  const WireJson* identity = optionalObject(object, "identity");
  item.localId = requiredWireId(object, "localId");
  item.identity = identityOf(identity);
  item.canonical = canonicalOf(object);
  item.topology = topologyOf(object);
  item.chapters = chaptersOf(object);
  item.durationMs = requiredInteger(object, "durationMs");
  item.ebookHash = optionalText(object, "ebookHash");
  return item;
}

WireJson MatchItem::toJson() const {
  WireJson out = WireJson::object();
  out["localId"] = localId.toStdString();
  out["identity"] = identityOrNull(identity);
  out["canonical"] = listJson(canonical);
  out["topology"] = wireName(topology).toStdString();
  out["chapters"] = listJson(chapters);
  out["durationMs"] = durationMs;
  out["ebookHash"] = orNull(ebookHash);
  return out;
}

MatchRequest MatchRequest::fromJson(const WireJson& object) {
  MatchRequest request;
  request.formats = requiredObject(object, "formats");
  request.items = listOfObjects(object, "items", MatchItem::fromJson);
  return request;
}

WireJson MatchRequest::toJson() const {
  WireJson out = WireJson::object();
  out["formats"] = formats;
  out["items"] = listJson(items);
  return out;
}

WireJson WireRemoteChapter::toJson() const {
  WireJson out = WireJson::object();
  out["chapterId"] = chapterId.toStdString();
  out["ordinal"] = ordinal;
  out["durationMs"] = durationMs;
  return out;
}

WireJson TranscriptState::toJson() const {
  WireJson out = WireJson::object();
  out["state"] = state.toStdString();
  out["pct"] = pct;
  out["sha256"] = orNull(sha256);
  return out;
}

WireJson MatchResult::toJson() const {
  WireJson out = WireJson::object();
  out["localId"] = localId.toStdString();
  out["found"] = found;
  out["desktopBookId"] = orNull(desktopBookId);
  // Three outcomes reach the reader: true, false, and null when no comparison result was set.
  out["topologyMatch"] = orNull(topologyMatch);
  // Written out by hand because orNull would call toJson on the vector, which has none. Null means
  // no chapter list was given, [] means a list without chapters.
  out["desktopChapters"] = desktopChapters ? listJson(*desktopChapters) : WireJson(nullptr);
  out["transcript"] = orNull(transcript);
  out["job"] = orNull(job);
  return out;
}

WireJson MatchResponse::toJson() const {
  WireJson out = WireJson::object();
  out["items"] = listJson(items);
  return out;
}

std::optional<ProtocolError> timingFormatsRefusal(const WireJson& formats) {
  // Starting from this desktop's own version means that formats without a timingVersion, with a
  // null one, or that are no object at all compare as equal and are not refused.
  qint64 version = kDesktopTimingVersion;
  if (formats.is_object()) {
    if (const auto it = formats.find("timingVersion"); it != formats.end() && !it->is_null()) {
      // Checked before the conversion so that a text or another wrong type becomes a bad request
      // naming the field, not an exception.
      if (!isJsonInteger(*it)) {
        return ProtocolError{httpStatusOf(PairingErrorCode::badRequest), PairingErrorCode::badRequest,
                             QStringLiteral("formats.timingVersion")};
      }
      version = jsonInteger(*it);
    }
  }
  // The desktop's transcripts are the artifact and the phone is their reader, so the desktop's
  // version goes first. Swapping the arguments would tell the wrong side to update.
  const VersionVerdict verdict = compareArtifactVersion(kDesktopTimingVersion, version);
  if (verdict == VersionVerdict::same) return std::nullopt;
  ProtocolError refusal{httpStatusOf(PairingErrorCode::upgradeRequired), PairingErrorCode::upgradeRequired};
  const bool phone = verdict == VersionVerdict::readerMustUpdate;
  refusal.who = phone ? QStringLiteral("phone") : QStringLiteral("desktop");
  WireJson details = WireJson::object();
  details["format"] = "timingVersion";
  // Names the higher of the two versions, the one the outdated side has to reach. With the desktop
  // at 3, a phone at 2 gets who "phone" and version 3; a phone at 4 gets who "desktop" and version
  // 4.
  details["version"] = phone ? kDesktopTimingVersion : version;
  refusal.details = std::move(details);
  return refusal;
}

}  // namespace vn::sync
