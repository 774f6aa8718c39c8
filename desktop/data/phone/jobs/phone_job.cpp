// Phone job and transfer records, their rules and their JSON forms.
#include "desktop/data/phone/jobs/phone_job.h"

#include "shared/core/sync/wire_errors.h"
#include "shared/core/sync/wire_patterns.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace vn::phoneengine {

using sync::FormatError;
using sync::WireArgumentError;
using sync::WireJson;

namespace {

// Read in both directions, by wireName and by phoneJobStateFromWire. The names are also written
// into stored job records, so renaming one makes phoneJobStateFromWireStrict refuse the records
// that hold the old name.
constexpr std::array<std::pair<PhoneJobState, const char*>, 7> kWire{{
    {PhoneJobState::waitingUpload, "waiting_upload"},
    {PhoneJobState::queued, "queued"},
    {PhoneJobState::processing, "processing"},
    {PhoneJobState::ready, "ready"},
    {PhoneJobState::failed, "failed"},
    {PhoneJobState::cancelled, "cancelled"},
    {PhoneJobState::expired, "expired"},
}};

WireJson orNull(const std::optional<QString>& text) { return sync::textOrNull(text); }
WireJson orNull(const std::optional<qint64>& value) { return value ? WireJson(*value) : WireJson(nullptr); }
std::string utf8(const QString& text) { return text.toStdString(); }

// Rounds up to whole bytes, one bit per chunk: 8 chunks give (8 + 7) / 8 = 1 byte, 9 chunks give
// 2, and 0 chunks give 0.
qint64 bitmapBytes(qint64 chunks) { return (chunks + 7) / 8; }

}  // namespace

// A value that is not in the table gives a null string, so a new state has to be added to kWire as
// well.
QString wireName(PhoneJobState state) {
  for (const auto& [value, name] : kWire) {
    if (value == state) return QString::fromLatin1(name);
  }
  return {};
}

std::optional<PhoneJobState> phoneJobStateFromWire(const QString& text) {
  for (const auto& [value, name] : kWire) {
    if (text == QLatin1String(name)) return value;
  }
  return std::nullopt;
}

// For stored records, where an unknown state must refuse the record; phoneJobStateFromWire reports
// the same case as nullopt instead.
PhoneJobState phoneJobStateFromWireStrict(const QString& text) {
  const auto state = phoneJobStateFromWire(text);
  if (!state) throw FormatError(QStringLiteral("phone job: state"), text);
  return *state;
}

// Terminal does not mean frozen: ready counts here, yet moveTo still lets a ready job become
// failed or cancelled.
bool isTerminal(PhoneJobState state) {
  return state == PhoneJobState::ready || state == PhoneJobState::failed || state == PhoneJobState::cancelled ||
         state == PhoneJobState::expired;
}

// Converts by number, not by name, so both enums must keep their states in the same order with the
// same values.
sync::WireJobState wireState(PhoneJobState state) { return sync::WireJobState(static_cast<int>(state)); }

// ---- the strict reader

bool isJsonObject(const WireJson& value) { return value.is_object(); }

void JobReader::fail(const char* key) const { fail(QString::fromLatin1(key)); }

// Always throws. Callers rely on that and dereference the checked pointer or optional right after
// the call, so it must not be changed to return.
void JobReader::fail(const QString& what) const { throw FormatError(refused_.context + QStringLiteral(": ") + what); }

// A missing key and an explicit null look the same to callers. Code that has to tell them apart,
// such as the redoChapters reading, calls sync::findKey directly. The result points into object_
// and is not a copy.
const WireJson* JobReader::find(const char* key) const {
  const WireJson* value = sync::findKey(object_, key);
  return value && !value->is_null() ? value : nullptr;
}

// Passed to the sync readers as refused_, so that their refusals carry the same "context: key"
// text as those from fail().
FormatError JobReader::Refused::operator()(const sync::FieldRefusal& refusal) const {
  return FormatError(context + QStringLiteral(": ") + QLatin1String(refusal.key));
}

qint64 JobReader::integer(const char* key) const {
  return sync::requiredInteger(object_, key, refused_);
}

std::optional<qint64> JobReader::maybeInteger(const char* key) const {
  return sync::optionalInteger(object_, key, refused_);
}

// Takes integers as well as fractions, so both 100 and 100.0 are read; a missing or null number is
// refused.
double JobReader::number(const char* key) const {
  const WireJson* value = find(key);
  if (!value || !value->is_number()) fail(key);
  return value->get<double>();
}

QString JobReader::text(const char* key) const {
  return sync::requiredText(object_, key, refused_);
}

std::optional<QString> JobReader::maybeText(const char* key) const {
  return sync::optionalText(object_, key, refused_);
}

// Missing or null reads as false, which lets a record without the key load. Anything else that is
// not a boolean, such as 1 or "true", is refused.
bool JobReader::flag(const char* key) const {
  const WireJson* value = find(key);
  if (!value) return false;
  if (!value->is_boolean()) fail(key);
  return value->get<bool>();
}

QString JobReader::nonEmpty(const char* key) const {
  QString value = text(key);
  if (value.isEmpty()) fail(key);
  return value;
}

// A malformed id is refused inside maybeId and a missing one here, both under the same key. The
// sha pair below is split the same way.
QString JobReader::id(const char* key) const {
  const auto value = maybeId(key);
  if (!value) fail(key);
  return *value;
}

std::optional<QString> JobReader::maybeId(const char* key) const {
  auto value = maybeText(key);
  if (value && !sync::isValidWireId(*value)) fail(key);
  return value;
}

QString JobReader::sha(const char* key) const {
  const auto value = maybeSha(key);
  if (!value) fail(key);
  return *value;
}

std::optional<QString> JobReader::maybeSha(const char* key) const {
  auto value = maybeText(key);
  if (value && !sync::isSha256Hex(*value)) fail(key);
  return value;
}

const WireJson& JobReader::object(const char* key) const {
  return sync::requiredObject(object_, key, refused_);
}

const WireJson& JobReader::list(const char* key) const {
  const WireJson* value = find(key);
  if (!value || !value->is_array()) fail(key);
  return *value;
}

// ---- jobs

qint64 PhoneJob::touch(qint64 nowMs) {
  // Keeps the stamp strictly increasing even when the clock stands still or is set back: with 1000
  // stored, a call at 900 or 1000 gives 1001, and a call at 1500 gives 1500.
  updatedAtMs = nowMs > updatedAtMs ? nowMs : updatedAtMs + 1;
  return updatedAtMs;
}

// Returns false and leaves the job untouched when the move is not allowed, so callers can tell a
// refused move from one that must be saved.
bool PhoneJob::moveTo(PhoneJobState target, qint64 nowMs, std::optional<sync::JobError> withError) {
  // Checked before the current state, so failing a job without an error throws even if the move
  // would have been refused anyway.
  if (target == PhoneJobState::failed && !withError) {
    throw WireArgumentError(QStringLiteral("error"), QStringLiteral("Must not be null"));
  }
  // These three states are final; even a move to the same state returns false and does not renew
  // updatedAtMs.
  if (state == PhoneJobState::failed || state == PhoneJobState::cancelled || state == PhoneJobState::expired) {
    return false;
  }
  // A finished result can still be withdrawn, but a ready job cannot go back to work, expire or
  // become ready again.
  if (state == PhoneJobState::ready && target != PhoneJobState::failed && target != PhoneJobState::cancelled) {
    return false;
  }
  state = target;
  touch(nowMs);
  if (target == PhoneJobState::failed) error = std::move(withError);
  if (isTerminal(target)) {
    // The first end time is kept: a job ready at 1000 and cancelled at 5000 still has terminalAtMs
    // 1000, while updatedAtMs moves on.
    if (!terminalAtMs) terminalAtMs = nowMs;
    // Drops what only describes a running or waiting job, so an ended job does not carry a stale
    // stage, estimate or queue place. pct and resultSha256 stay as they are.
    pendingInsert = false;
    waitingModelSinceMs.reset();
    vanishedAtMs.reset();
    stage.reset();
    etaSec.reset();
    queuePos.reset();
    activeChapterId.reset();
  }
  // A queue place has meaning only while queued, so a move to processing or waitingUpload clears
  // it too; the block above covers just the terminal states.
  if (target != PhoneJobState::queued) queuePos.reset();
  return true;
}

double PhoneJob::wirePct() const {
  // Tested first because std::clamp would let NaN through. Infinity also becomes 0, while a finite
  // 130 becomes 100 and -5 becomes 0.
  if (!std::isfinite(pct)) return 0;
  return std::clamp(pct, 0.0, 100.0);
}

// Shows the phone only the fields that fit the current state, since the job itself may still hold
// others, for instance an etaSec after going from processing back to queued.
sync::JobStatus PhoneJob::toStatus() const {
  sync::JobStatus status;
  status.jobId = jobId;
  status.clientJobId = clientJobId;
  status.desktopBookId = desktopBookId;
  status.state = wireState(state);
  const bool processing = state == PhoneJobState::processing;
  if (processing || state == PhoneJobState::queued) status.stage = stage;
  status.pct = wirePct();
  if (processing) {
    status.etaSec = etaSec;
    status.activeChapterId = activeChapterId;
  }
  if (state == PhoneJobState::queued) status.queuePos = queuePos;
  // fromJson accepts a failed job without an error, so engineFailed stands in and a failed status
  // still carries one.
  if (state == PhoneJobState::failed) status.error = error ? *error : sync::JobError::of(sync::WireJobErrorCode::engineFailed);
  if (state == PhoneJobState::ready) status.resultSha256 = resultSha256;
  status.updatedAtMs = updatedAtMs;
  return status;
}

// Unlike toStatus, this writes the fields whatever the state is, because fromJson has to rebuild
// the whole job from it. A key changed here must change there too.
WireJson PhoneJob::toJson() const {
  WireJson out = WireJson::object();
  out["jobId"] = utf8(jobId);
  out["clientJobId"] = utf8(clientJobId);
  out["phoneId"] = utf8(phoneId);
  out["desktopBookId"] = orNull(desktopBookId);
  out["state"] = utf8(wireName(state));
  out["book"] = book.toJson();
  out["options"] = options.toJson();
  WireJson list = WireJson::array();
  for (const auto& source : sources) list.push_back(source.toJson());
  out["sources"] = std::move(list);
  out["createdAtMs"] = createdAtMs;
  out["updatedAtMs"] = updatedAtMs;
  out["stage"] = orNull(stage);
  // A double, so a whole value is written as 100.0.
  out["pct"] = double(wirePct());
  out["etaSec"] = orNull(etaSec);
  out["queuePos"] = orNull(queuePos);
  out["activeChapterId"] = orNull(activeChapterId);
  out["error"] = error ? error->toJson() : WireJson(nullptr);
  out["resultSha256"] = orNull(resultSha256);
  out["pendingInsert"] = pendingInsert;
  out["acked"] = acked;
  out["terminalAtMs"] = orNull(terminalAtMs);
  out["waitingModelSinceMs"] = orNull(waitingModelSinceMs);
  out["startedByEngine"] = startedByEngine;
  out["bookInsertedAtMs"] = orNull(bookInsertedAtMs);
  WireJson deduped = WireJson::object();
  for (const auto& [fileId, tid] : dedupedFrom) deduped[utf8(fileId)] = utf8(tid);
  out["dedupedFrom"] = std::move(deduped);
  out["engineRetries"] = engineRetries;
  out["vanishedAtMs"] = orNull(vanishedAtMs);
  out["parkResumed"] = parkResumed;
  out["resumedPcPause"] = resumedPcPause;
  out["audioCover"] = orNull(audioCover);
  WireJson joined = WireJson::array();
  for (const auto& id : joined_) joined.push_back(utf8(id));
  out["joinedClientJobIds"] = std::move(joined);
  // Left out when unset, not written as null, because fromJson refuses a null here. An empty list
  // is written and stays distinct from no list.
  if (redoChapters) {
    WireJson redo = WireJson::array();
    for (qint64 index : *redoChapters) redo.push_back(index);
    out["redoChapters"] = std::move(redo);
  }
  if (redoBegun) out["redoBegun"] = true;
  return out;
}

namespace {

// Lenient: only a plain file name is kept, never one that names a folder.
std::optional<QString> coverName(const WireJson& object) {
  const WireJson* value = sync::findKey(object, "audioCover");
  // A value that cannot be used gives nullopt and not a FormatError, so a bad cover name costs the
  // job its cover and not the whole record.
  if (!value || !value->is_string()) return std::nullopt;
  QString name = QString::fromStdString(value->get<std::string>());
  // Both separators are refused on every platform: "covers/a.jpg" and "..\a.jpg" are dropped,
  // "a.jpg" is kept.
  if (name.isEmpty() || name == u"." || name == u".." || name.contains(QLatin1Char('/')) ||
      name.contains(QLatin1Char('\\'))) {
    return std::nullopt;
  }
  return name;
}

// A missing or null list reads as empty, but a single malformed id refuses the whole record.
std::vector<QString> wireIdList(const JobReader& in, const WireJson& object, const char* key) {
  std::vector<QString> ids;
  const WireJson* value = sync::findKey(object, key);
  if (!value || value->is_null()) return ids;
  if (!value->is_array()) in.fail(key);
  for (const WireJson& item : *value) {
    if (!item.is_string() || !sync::isValidWireId(item.get<std::string>())) in.fail(key);
    ids.push_back(QString::fromStdString(item.get<std::string>()));
  }
  return ids;
}

}  // namespace

// All or nothing: a field that is refused throws, so the caller gets a complete job or none. The
// order of the reads decides which key is named when several are bad.
PhoneJob PhoneJob::fromJson(const WireJson& object) {
  const JobReader in(object, QStringLiteral("phone job"));
  PhoneJob job;
  if (const WireJson* error = in.find("error")) {
    if (!error->is_object()) in.fail("error");
    job.error = sync::JobError::fromJson(*error);
  }
  if (const auto retries = in.maybeInteger("engineRetries")) {
    if (*retries < 0) in.fail("engineRetries");
    job.engineRetries = *retries;
  }
  if (const WireJson* deduped = in.find("dedupedFrom")) {
    if (!deduped->is_object()) in.fail("dedupedFrom");
    for (const auto& [key, value] : deduped->items()) {
      if (!sync::isValidWireId(key) || !value.is_string() || !sync::isValidWireId(value.get<std::string>())) {
        in.fail("dedupedFrom");
      }
      job.dedupedFrom.emplace(QString::fromStdString(key), QString::fromStdString(value.get<std::string>()));
    }
  }
  // Presence and type are settled here; the entries are parsed further down. An empty array is
  // accepted.
  const WireJson* sources = in.find("sources");
  if (!sources || !sources->is_array()) in.fail("sources");
  // Uses findKey because absence is the only way to say "not set"; a null is refused as not being
  // an array.
  if (const WireJson* redo = sync::findKey(object, "redoChapters")) {
    if (!redo->is_array()) in.fail("redoChapters");
    std::vector<qint64> chapters;
    for (const WireJson& item : *redo) {
      if (!sync::isJsonInteger(item) || sync::jsonInteger(item) < 0) in.fail("redoChapters");
      chapters.push_back(sync::jsonInteger(item));
    }
    job.redoChapters = std::move(chapters);
  }
  job.joined_ = wireIdList(in, object, "joinedClientJobIds");
  job.jobId = in.id("jobId");
  job.clientJobId = in.id("clientJobId");
  job.phoneId = in.nonEmpty("phoneId");
  job.desktopBookId = in.maybeId("desktopBookId");
  job.state = phoneJobStateFromWireStrict(in.text("state"));
  job.book = sync::JobBook::fromJson(in.object("book"));
  job.options = sync::JobOptions::fromJson(in.object("options"));
  for (const WireJson& item : *sources) {
    if (!item.is_object()) throw FormatError(QStringLiteral("not an object"));
    job.sources.push_back(sync::JobSource::fromJson(item));
  }
  job.createdAtMs = in.integer("createdAtMs");
  job.updatedAtMs = in.integer("updatedAtMs");
  job.stage = in.maybeText("stage");
  // Required, but not range-checked on reading; wirePct bounds it whenever the value goes out.
  job.pct = in.number("pct");
  job.etaSec = in.maybeInteger("etaSec");
  job.queuePos = in.maybeInteger("queuePos");
  job.activeChapterId = in.maybeId("activeChapterId");
  job.resultSha256 = in.maybeSha("resultSha256");
  job.pendingInsert = in.flag("pendingInsert");
  job.acked = in.flag("acked");
  job.terminalAtMs = in.maybeInteger("terminalAtMs");
  job.waitingModelSinceMs = in.maybeInteger("waitingModelSinceMs");
  job.startedByEngine = in.flag("startedByEngine");
  job.bookInsertedAtMs = in.maybeInteger("bookInsertedAtMs");
  job.vanishedAtMs = in.maybeInteger("vanishedAtMs");
  job.parkResumed = in.flag("parkResumed");
  job.resumedPcPause = in.flag("resumedPcPause");
  job.audioCover = coverName(object);
  job.redoBegun = in.flag("redoBegun");
  // Ensures that a loaded terminal job has an end time. Without a stored one, the creation time is
  // used, the earliest time the record offers.
  if (isTerminal(job.state) && !job.terminalAtMs) job.terminalAtMs = job.createdAtMs;
  return job;
}

// ---- transfers

PhoneTransfer::PhoneTransfer(QString tid, QString jobId, QString fileId, QString declaredSha, qint64 size,
                             qint64 chunkSize, sync::WireTransferState state, qint64 lastChunkAtMs, qint64 restarts,
                             std::optional<QByteArray> received)
    : tid(std::move(tid)),
      jobId(std::move(jobId)),
      fileId(std::move(fileId)),
      declaredSha(std::move(declaredSha)),
      size(size),
      chunkSize(chunkSize),
      state(state),
      lastChunkAtMs(lastChunkAtMs),
      restarts(restarts) {
  // In this body the plain names mean the parameters, and the QString ones have already been moved
  // from. size and chunkSize are plain numbers, so they still equal the members.
  if (size < 0) throw WireArgumentError(QStringLiteral("size"), QStringLiteral("must not be negative"));
  // Must come before chunkCount(), which divides by the chunk size.
  if (chunkSize < 1) throw WireArgumentError(QStringLiteral("chunkSize"), QStringLiteral("must be at least 1"));
  const qint64 bytes = bitmapBytes(chunkCount());
  if (received && received->size() != bytes) {
    throw WireArgumentError(QStringLiteral("received"), QStringLiteral("bitmap length"));
  }
  // Without a given bitmap the transfer starts with no chunk received. From here on received_ has
  // exactly the length that the chunk count needs, which the bit access below relies on.
  received_ = received ? *received : QByteArray(qsizetype(bytes), '\0');
}

qint64 PhoneTransfer::chunkCountFor(qint64 size, qint64 chunkSize) {
  // Rounds up: 10 bytes in chunks of 4 give (10 + 3) / 4 = 3 chunks. An empty file has none.
  // chunkSize must be at least 1.
  return size <= 0 ? 0 : (size + chunkSize - 1) / chunkSize;
}

qint64 PhoneTransfer::chunkLength(qint64 index) const {
  // The last chunk holds the rest: with size 10 and chunks of 4, index 2 gives 10 - 8 = 2 bytes.
  // With size 8, index 1 gives a full 4. The index is not checked here.
  return index == chunkCount() - 1 ? size - index * chunkSize : chunkSize;
}

void PhoneTransfer::checkIndex(qint64 index) const {
  // An empty transfer has no chunks, so every index is out of range for it.
  if (index < 0 || index >= chunkCount()) throw std::out_of_range("index");
}

bool PhoneTransfer::hasChunk(qint64 index) const {
  checkIndex(index);
  // Chunk i is bit i % 8 of byte i / 8, lowest bit first: chunk 10 is bit 2 of byte 1. Stored
  // bitmaps use this layout, so changing it would misread them.
  return (quint8(received_[qsizetype(index / 8)]) >> (index % 8)) & 1;
}

// Marking a chunk twice changes nothing. Only the bitmap is set; lastChunkAtMs is left to the
// caller.
void PhoneTransfer::markReceived(qint64 index) {
  checkIndex(index);
  received_[qsizetype(index / 8)] = char(quint8(received_[qsizetype(index / 8)]) | (1u << (index % 8)));
}

void PhoneTransfer::clearReceived(qint64 index) {
  checkIndex(index);
  received_[qsizetype(index / 8)] = char(quint8(received_[qsizetype(index / 8)]) & ~(1u << (index % 8)));
}

// Overwrites the bytes in place, so the bitmap keeps the length that hasChunk and applyJournal
// depend on.
void PhoneTransfer::clearAll() { received_.fill('\0'); }

// Lists the indexes in ascending order; the result is empty when all chunks are there or the file
// has none.
std::vector<qint64> PhoneTransfer::missing() const {
  std::vector<qint64> out;
  for (qint64 i = 0; i < chunkCount(); ++i) {
    if (!hasChunk(i)) out.push_back(i);
  }
  return out;
}

sync::TransferStatus PhoneTransfer::toStatus(qint64 expiresAtMs) const {
  sync::TransferStatus status;
  status.transferId = tid;
  status.size = size;
  status.chunkSize = chunkSize;
  status.chunkCount = chunkCount();
  // Chunks are asked for only while the transfer is open; in other states the list keeps its
  // default.
  if (state == sync::WireTransferState::open) status.missing = missing();
  status.state = state;
  status.expiresAtMs = expiresAtMs;
  return status;
}

// Holds just what changes as chunks arrive, the bitmap and the last chunk's time, plus the tid and
// sizes by which applyJournal recognises its transfer.
WireJson PhoneTransfer::journalJson() const {
  WireJson out = WireJson::object();
  out["version"] = 1;
  out["tid"] = utf8(tid);
  out["size"] = size;
  out["chunkSize"] = chunkSize;
  out["received"] = utf8(encodeBitmap(received_));
  out["lastChunkAtMs"] = lastChunkAtMs;
  return out;
}

// Everything is read and checked before the first assignment, so a refused journal leaves the
// transfer as it was.
void PhoneTransfer::applyJournal(const WireJson& object) {
  const JobReader in(object, QStringLiteral("transfer journal"));
  const auto notThis = [&in] { in.fail(QStringLiteral("not this transfer")); };
  if (in.integer("version") != 1) notThis();
  if (in.text("tid") != tid) notThis();
  if (in.integer("size") != size || in.integer("chunkSize") != chunkSize) notThis();
  const qint64 last = in.integer("lastChunkAtMs");
  const auto bits = decodeBitmap(in.text("received"));
  if (!bits || bits->size() != received_.size()) in.fail("received");
  // Replaces the bitmap and does not merge it: a chunk marked in memory but absent from the
  // journal counts as missing afterwards.
  received_ = *bits;
  // The time does not go back: 5000 in memory and 4000 in the journal stay 5000.
  lastChunkAtMs = std::max(lastChunkAtMs, last);
}

WireJson PhoneTransfer::toJson() const {
  WireJson out = WireJson::object();
  out["tid"] = utf8(tid);
  out["jobId"] = utf8(jobId);
  out["fileId"] = utf8(fileId);
  out["declaredSha"] = utf8(declaredSha);
  out["size"] = size;
  out["chunkSize"] = chunkSize;
  out["state"] = utf8(sync::wireName(state));
  out["lastChunkAtMs"] = lastChunkAtMs;
  out["storedPath"] = orNull(storedPath);
  out["storedMtimeMs"] = orNull(storedMtimeMs);
  out["restarts"] = restarts;
  out["endedAtMs"] = orNull(endedAtMs);
  out["received"] = utf8(encodeBitmap(received_));
  return out;
}

// Repeats the constructor's checks on purpose of the error type: bad stored data is refused as a
// FormatError naming its key, before the constructor could throw a WireArgumentError.
PhoneTransfer PhoneTransfer::fromJson(const WireJson& object) {
  const JobReader in(object, QStringLiteral("phone transfer"));
  const qint64 size = in.integer("size");
  if (size < 0) in.fail("size");
  const qint64 chunkSize = in.integer("chunkSize");
  if (chunkSize < 1) in.fail("chunkSize");
  const auto bits = decodeBitmap(in.text("received"));
  // Needs the size checks above, since the expected length divides by chunkSize. 17 chunks, for
  // example, need exactly 3 bytes.
  if (!bits || bits->size() != bitmapBytes(chunkCountFor(size, chunkSize))) in.fail("received");
  const qint64 restarts = in.integer("restarts");
  if (restarts < 0) in.fail("restarts");
  const QString tid = in.id("tid");
  const QString jobId = in.id("jobId");
  const QString fileId = in.id("fileId");
  const QString declaredSha = in.sha("declaredSha");
  sync::WireTransferState state{};
  try {
    state = sync::wireTransferStateFromWire(in.text("state"));
  } catch (const FormatError&) {
    // Replaces the parser's own error, so that a bad state is reported with the "phone transfer"
    // context like the other fields.
    in.fail("state");
  }
  PhoneTransfer transfer(tid, jobId, fileId, declaredSha, size, chunkSize, state, in.integer("lastChunkAtMs"),
                         restarts, *bits);
  transfer.storedPath = in.maybeText("storedPath");
  transfer.storedMtimeMs = in.maybeInteger("storedMtimeMs");
  transfer.endedAtMs = in.maybeInteger("endedAtMs");
  return transfer;
}

QString encodeBitmap(const QByteArray& bits) {
  // Uses the URL alphabet and keeps the padding: the single byte 0x05 becomes "BQ==".
  return QString::fromLatin1(bits.toBase64(QByteArray::Base64UrlEncoding));
}

std::optional<QByteArray> decodeBitmap(const QString& text) {
  QByteArray ascii = text.toLatin1();
  // Empty text is a valid bitmap of no bytes; the callers' length checks accept it only for a
  // transfer without chunks.
  if (ascii.isEmpty()) return QByteArray();
  // Maps the standard alphabet onto the URL one, so text in either form decodes.
  ascii.replace('+', '-').replace('/', '_');
  // Without the abort option Qt skips invalid characters, and damaged text could pass as a
  // different bitmap.
  auto decoded = QByteArray::fromBase64Encoding(ascii, QByteArray::Base64UrlEncoding |
                                                           QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  return decoded.decoded;
}

}  // namespace vn::phoneengine
