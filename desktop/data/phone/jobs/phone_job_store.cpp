// The phone job store: loading, indexes, coalesced whole-file writes and
// per-transfer journal writes.
#include "desktop/data/phone/jobs/phone_job_store.h"

#include "shared/core/diagnostics/app_log.h"
#include "shared/core/diagnostics/ignored_failure.h"
#include "shared/core/platform/file_system_error.h"
#include "shared/core/storage/atomic_file.h"
#include "shared/core/sync/canonical_json.h"
#include "shared/core/sync/wire_errors.h"
#include "shared/core/sync/wire_patterns.h"
#include "shared/core/util/async/worker_task.h"
#include "shared/core/util/capped_json/capped_json.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace vn::phoneengine {

using sync::FormatError;
using sync::WireJson;

namespace {

// Far above what a phone's whole history ever needs.
constexpr qint64 kMaxStoreFileBytes = 32LL * 1024 * 1024;
// Cap on one transfer's journal: 64 * 1024 = 65,536 bytes. A larger journal counts as unreadable,
// so applyJournals() reports it and the transfer keeps the record read from jobs.json.
constexpr qint64 kMaxJournalBytes = 64LL * 1024;
// 7 days: 7 * 86,400,000 ms. uploadExpiresAtMs() counts it from the latest chunk of any of the
// job's transfers, so a new chunk moves the end of the whole upload.
constexpr qint64 kUploadLifetimeMs = 604'800'000;
// 30 days: 30 * 86,400,000 ms. The value does not fit in 32 bits, so sums with it must stay in
// qint64.
constexpr qint64 kRetentionMs = 2'592'000'000;

const QString kUnreadable = QStringLiteral("state file unreadable");
const QString kVersionUnsupported = QStringLiteral("state file version unsupported");
const QString kWriteFailed = QStringLiteral("state file write failed");

// The default ReplaceFile. The parent folder is made again before each write, so a folder that
// went away after load() does not by itself make the write fail.
void replaceWhole(const QString& path, const QByteArray& data) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  storage::writeFileAtomically(path, data);
}

std::string toUtf8Std(const QString& text) { return text.toStdString(); }

// The returned reference points into root, so root must outlive its use. A missing key and a value
// that is not a list end in the same error.
const WireJson& requiredList(const WireJson& root, const char* key, const char* message) {
  const WireJson* value = sync::findKey(root, key);
  if (!value || !value->is_array()) throw FormatError(QString::fromLatin1(message));
  return *value;
}

void requireObject(const WireJson& item) {
  if (!item.is_object()) throw FormatError(QStringLiteral("not an object"));
}

// Removes all elements equal to value; for shared pointers that means the same object, not equal
// contents. The value must not be a reference to an element of the list itself, because
// std::remove shifts elements while it is still comparing.
template <class T>
void eraseValue(std::vector<T>& list, const T& value) {
  list.erase(std::remove(list.begin(), list.end(), value), list.end());
}

// Returns nothing when the file cannot be opened, a read fails or it is larger than cap. Asking
// for one byte more than cap is what reveals an oversized file: with a cap of 65,536, a file of
// 70,000 bytes yields 65,537 and is refused without being read whole.
std::optional<QByteArray> readBytes(const QString& path, qint64 cap) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  QByteArray bytes = file.read(cap + 1);
  if (file.error() != QFileDevice::NoError || bytes.size() > cap) return std::nullopt;
  return bytes;
}

// Both setStoredFile() and isHeld() take the time from here, so the stored and the compared value
// have the same unit and rounding.
qint64 storeMtimeMs(const QFileInfo& info) { return info.lastModified().toMSecsSinceEpoch(); }

}  // namespace

void requireWireId(const QString& value, const QString& name) {
  if (!sync::isValidWireId(value)) {
    throw sync::WireArgumentError(name, QStringLiteral("not a wire id"), QStringLiteral("<redacted>"));
  }
}

QString PhoneStoreFailure::toString() const {
  return QStringLiteral("PhoneStoreFailure: ") + message + QStringLiteral(" (") + errorType + QLatin1Char(')');
}

// An empty replaceFile selects replaceWhole. Nothing is read here: until load() has finished,
// flush() returns at once and writes nothing.
PhoneJobStore::PhoneJobStore(QString root, OnError onError, ReplaceFile replaceFile)
    : root_(std::move(root)),
      onError_(std::move(onError)),
      replaceFile_(replaceFile ? std::move(replaceFile) : ReplaceFile(replaceWhole)) {}

// A write still waiting for its turn or for the worker sees that its run has ended when it
// resumes, and returns before it touches a member of the destroyed store.
PhoneJobStore::~PhoneJobStore() { liveness_.end(); }

// ---- paths

QString PhoneJobStore::jobsFile() const { return QDir(root_).filePath(QStringLiteral("jobs.json")); }
QString PhoneJobStore::cacheFile() const { return QDir(root_).filePath(QStringLiteral("identity-cache.json")); }
QString PhoneJobStore::transfersDir() const { return QDir(root_).filePath(QStringLiteral("transfers")); }
QString PhoneJobStore::resultsDir() const { return QDir(root_).filePath(QStringLiteral("results")); }
// load() makes the transfers and results folders only; code that uses this folder or the covers
// folder cannot count on load() having made it.
QString PhoneJobStore::redoDir() const { return QDir(root_).filePath(QStringLiteral("redo")); }
QString PhoneJobStore::coversDir() const { return QDir(root_).filePath(QStringLiteral("covers")); }

QString PhoneJobStore::partFile(const QString& tid) const {
  requireWireId(tid, QStringLiteral("tid"));
  return QDir(transfersDir()).filePath(tid + QStringLiteral(".part"));
}

QString PhoneJobStore::journalFile(const QString& tid) const {
  requireWireId(tid, QStringLiteral("tid"));
  return QDir(transfersDir()).filePath(tid + QStringLiteral(".journal.json"));
}

QString PhoneJobStore::committedFile(const QString& tid) const {
  requireWireId(tid, QStringLiteral("tid"));
  return QDir(transfersDir()).filePath(tid + QStringLiteral(".committed"));
}

// ---- reporting

void PhoneJobStore::report(const QString& tag, const QString& message, std::exception_ptr error) const {
  if (!onError_) return;
  try {
    // The type is "none" when the store found the problem by its own check and no exception lies
    // behind it.
    onError_(tag, PhoneStoreFailure{message, error ? diagnostics::AppLog::errorTypeName(error) : QStringLiteral("none")});
  } catch (...) {
    // A failing reporter must not stop the store.
    diagnostics::ignoreFailure("phone.store.report");
  }
}

// ---- loading

void PhoneJobStore::clear() {
  // Empties what jobs.json holds, with its indexes. The identity cache is left alone because it
  // has its own file, and a bad jobs file must not cost a good cache; load() empties the cache
  // itself.
  jobOrder_.clear();
  jobs_.clear();
  clients_.clear();
  transferOrder_.clear();
  transfers_.clear();
  transfersByJob_.clear();
  transfersByFile_.clear();
  aliases_.clear();
  uploadedBookIds_.clear();
}

// Clearing loaded_ first turns flush() into a no-op and makes a queued write that has not yet had
// its turn end without writing, so a half-filled store never reaches the disk. A write already
// under way is waited for, so the files are not read while they are being replaced. Changes made
// to the store during that wait are lost when it is cleared.
QCoro::Task<void> PhoneJobStore::load() {
  loaded_ = false;
  if (lastWrite_) {
    const async::SharedTask<bool> last = *lastWrite_;
    try {
      QCoro::Task<bool> waiting = last.wait();
      co_await std::move(waiting);
    } catch (...) {
      // Its failure was reported by the write.
    }
  }
  clear();
  cache_.clear();
  cacheChanged_ = false;

  // A folder that cannot be made is reported and loading goes on, since the two store files may
  // still be readable.
  for (const QString& folder : {transfersDir(), resultsDir()}) {
    if (!QDir().mkpath(folder)) report(QStringLiteral("phone.jobs.load"), kWriteFailed);
  }
  // This store's last whole-file write has ended by now, so removing these names takes nothing
  // from a write in progress.
  QFile::remove(jobsFile() + QStringLiteral(".tmp"));
  QFile::remove(cacheFile() + QStringLiteral(".tmp"));
  QDir transfers(transfersDir());
  if (!transfers.exists()) {
    report(QStringLiteral("phone.jobs.load"), kUnreadable);
  } else {
    for (const QString& name : transfers.entryList({QStringLiteral("*.journal.json.tmp")}, QDir::Files)) {
      QFile::remove(transfers.filePath(name));
    }
  }

  if (auto root = readStoreFile(jobsFile(), QStringLiteral("phone.jobs.load"))) {
    try {
      fillFrom(*root);
    } catch (...) {
      // fillFrom() may have stopped halfway, with some jobs already indexed. The jobs file is
      // taken whole or not at all, so the partial contents go before the file is set aside.
      clear();
      setAside(jobsFile(), QStringLiteral("phone.jobs.load"), kUnreadable);
    }
  }
  // Read apart from the jobs file: either file can be missing or bad while the other still loads.
  if (auto root = readStoreFile(cacheFile(), QStringLiteral("phone.identityCache.load"))) {
    try {
      fillCacheFrom(*root);
    } catch (...) {
      cache_.clear();
      setAside(cacheFile(), QStringLiteral("phone.identityCache.load"), kUnreadable);
    }
  }
  // Journals come after the jobs file because they only update transfers that are already in
  // memory. loaded_ is set last, so no flush can write before the journals are applied.
  applyJournals();
  loaded_ = true;
}

// A missing file is normal, as on a first start, and gives nothing without a report. A file that
// cannot be read, is no JSON object or has another version is reported and set aside. The lists
// inside are left to fillFrom() and fillCacheFrom().
std::optional<WireJson> PhoneJobStore::readStoreFile(const QString& path, const QString& tag) {
  const QFileInfo info(path);
  if (!info.exists()) return std::nullopt;
  const auto bytes = readBytes(path, kMaxStoreFileBytes);
  const auto read = bytes ? cappedjson::readCappedOrderedJson(*bytes, {kMaxStoreFileBytes, 64})
                          : cappedjson::OrderedJsonReadResult{};
  if (!bytes || !read.ok() || !read.value.is_object()) {
    setAside(path, tag, kUnreadable);
    return std::nullopt;
  }
  const WireJson* version = sync::findKey(read.value, "version");
  // Only the integer 1 passes; a file with version 2 is set aside rather than read in part. Both
  // text builders below write this number, so it must change in step with them.
  if (!version || !sync::isJsonInteger(*version) || sync::jsonInteger(*version) != 1) {
    setAside(path, tag, kVersionUnsupported);
    return std::nullopt;
  }
  return read.value;
}

// Reports the reason first, so it is known even when setting the file aside fails. That failure
// gets a second report with its error type and does not stop the load.
void PhoneJobStore::setAside(const QString& path, const QString& tag, const QString& message) {
  report(tag, message);
  try {
    storage::setAsideUnreadable(path, QStringLiteral("corrupt"));
  } catch (...) {
    report(tag, kWriteFailed, std::current_exception());
  }
}

// Throws at the first bad item and leaves what it has filled so far; load() then clears it. A
// transfer whose job is not in the list is accepted.
void PhoneJobStore::fillFrom(const WireJson& root) {
  for (const WireJson& item : requiredList(root, "jobs", "missing jobs")) {
    requireObject(item);
    auto job = std::make_shared<PhoneJob>(PhoneJob::fromJson(item));
    if (jobs_.count(job->jobId)) throw FormatError(QStringLiteral("phone job: duplicate"));
    std::vector<QString> ids{job->clientJobId};
    ids.insert(ids.end(), job->joinedClientJobIds().begin(), job->joinedClientJobIds().end());
    for (const QString& id : ids) {
      // The key is the phone and the client id together, so two phones may use the same client id.
      // Ids are entered as the loop runs, so a joined id that repeats the job's own client id is
      // also caught as a duplicate.
      if (clients_.count({job->phoneId, id})) throw FormatError(QStringLiteral("phone job: duplicate"));
      clients_[{job->phoneId, id}] = job->jobId;
    }
    jobs_[job->jobId] = job;
    jobOrder_.push_back(job);
  }
  for (const WireJson& item : requiredList(root, "transfers", "missing transfers")) {
    requireObject(item);
    auto transfer = std::make_shared<PhoneTransfer>(PhoneTransfer::fromJson(item));
    if (transfers_.count(transfer->tid)) throw FormatError(QStringLiteral("phone transfer: duplicate"));
    // The by-job and by-file indexes are not in the file; putTransfer() rebuilds them in list
    // order.
    putTransfer(std::move(transfer));
  }
  for (const WireJson& item : requiredList(root, "aliases", "missing aliases")) {
    requireObject(item);
    const JobReader in(item, QStringLiteral("identity alias"));
    // Unlike jobs and transfers, a repeated alias is no error: if the same scheme and value appear
    // first with book A and then with book B, B stays.
    putAlias({in.nonEmpty("scheme"), in.nonEmpty("value"), in.id("desktopBookId")});
  }
  // The one optional list: a file without it still loads and leaves the set empty, but a list of
  // the wrong shape rejects the whole file.
  if (const WireJson* ids = sync::findKey(root, "uploadedBookIds")) {
    if (!ids->is_array()) throw FormatError(QStringLiteral("uploadedBookIds: not a list"));
    for (const WireJson& id : *ids) {
      if (!id.is_string()) throw FormatError(QStringLiteral("uploadedBookIds: not a string"));
      uploadedBookIds_.insert(QString::fromStdString(id.get<std::string>()));
    }
  }
}

void PhoneJobStore::fillCacheFrom(const WireJson& root) {
  for (const WireJson& item : requiredList(root, "entries", "missing entries")) {
    requireObject(item);
    const JobReader in(item, QStringLiteral("identity cache"));
    IdentityCacheEntry entry{in.nonEmpty("bookId"), in.nonEmpty("fileKey"), in.nonEmpty("src1"),
                             in.maybeSha("canonicalSha")};
    putCached(std::move(entry));
  }
  // putCached() has set the flag for each entry read. Memory and file now agree, so without this
  // reset the next flush would rewrite an unchanged cache.
  cacheChanged_ = false;
}

// Brings open transfers up to their journals, which can be newer than jobs.json because
// writeJournal() writes them on their own. The id is tested before journalFile(), which would
// throw outside the try and end the load. A bad journal is reported and the remaining transfers
// still get theirs.
void PhoneJobStore::applyJournals() {
  for (const auto& transfer : transferOrder_) {
    if (transfer->state != sync::WireTransferState::open || !sync::isValidWireId(transfer->tid)) continue;
    const QString path = journalFile(transfer->tid);
    if (!QFileInfo::exists(path)) continue;
    try {
      const auto bytes = readBytes(path, kMaxJournalBytes);
      if (!bytes) throw FormatError(QStringLiteral("transfer journal: unreadable"));
      const auto read = cappedjson::readCappedOrderedJson(*bytes);
      if (!read.ok() || !read.value.is_object()) throw FormatError(QStringLiteral("transfer journal: unreadable"));
      transfer->applyJournal(read.value);
    } catch (...) {
      report(QStringLiteral("phone.jobs.journal"), kUnreadable, std::current_exception());
    }
  }
}

// ---- writing

QByteArray PhoneJobStore::jobsFileText() const {
  // Jobs and transfers come from the ordered vectors rather than the maps, so a reload restores
  // the same storage order, on which the ties in currentTransfer() depend. The indexes are left
  // out and rebuilt on load.
  WireJson root = WireJson::object();
  root["version"] = 1;
  WireJson jobs = WireJson::array();
  for (const auto& job : jobOrder_) jobs.push_back(job->toJson());
  root["jobs"] = std::move(jobs);
  WireJson transfers = WireJson::array();
  for (const auto& transfer : transferOrder_) transfers.push_back(transfer->toJson());
  root["transfers"] = std::move(transfers);
  WireJson aliases = WireJson::array();
  for (const auto& alias : aliases_) {
    WireJson item = WireJson::object();
    item["scheme"] = toUtf8Std(alias.scheme);
    item["value"] = toUtf8Std(alias.value);
    item["desktopBookId"] = toUtf8Std(alias.desktopBookId);
    aliases.push_back(std::move(item));
  }
  root["aliases"] = std::move(aliases);
  WireJson ids = WireJson::array();
  for (const QString& id : uploadedBookIds_) ids.push_back(toUtf8Std(id));
  root["uploadedBookIds"] = std::move(ids);
  return QByteArray::fromStdString(sync::compactJson(root));
}

QByteArray PhoneJobStore::cacheFileText() const {
  WireJson root = WireJson::object();
  root["version"] = 1;
  WireJson entries = WireJson::array();
  for (const auto& entry : cache_) {
    WireJson item = WireJson::object();
    item["bookId"] = toUtf8Std(entry.bookId);
    item["fileKey"] = toUtf8Std(entry.fileKey);
    item["src1"] = toUtf8Std(entry.src1);
    item["canonicalSha"] = sync::textOrNull(entry.canonicalSha);
    entries.push_back(std::move(item));
  }
  root["entries"] = std::move(entries);
  return QByteArray::fromStdString(sync::compactJson(root));
}

// Calls share one waiting write until it takes its text. If A is being written when B and C call,
// B queues a write and C joins it: three calls, two writes, and the second holds the changes of
// both.
QCoro::Task<void> PhoneJobStore::flush() {
  if (!loaded_) co_return;
  std::shared_ptr<QueuedWrite> write = queued_;
  if (!write) {
    write = std::make_shared<QueuedWrite>();
    // Set before runWrite() is called, because a QCoro task starts running at once and may reach
    // the line that clears queued_ before the call returns. Set afterwards, queued_ could keep a
    // write that has already taken its text, and later flushes would join it and miss their
    // changes.
    queued_ = write;
    write->task.emplace(runWrite(writes_.take(), write));
    lastWrite_ = *write->task;
  }
  const async::SharedTask<bool> task = *write->task;
  QCoro::Task<bool> waiting = task.wait();
  co_await std::move(waiting);
}

// The result is true on every path; failures go to report(). The liveness run is taken before the
// first wait, and after each wait it is checked before any member is touched.
QCoro::Task<bool> PhoneJobStore::runWrite(std::unique_ptr<async::SerialChain::Turn> turn,
                                                    std::shared_ptr<QueuedWrite> me) {
  const auto run = liveness_.run();
  QCoro::Task<void> waiting = turn->wait();
  co_await std::move(waiting);
  if (run.ended()) co_return true;
  // From here on a new flush must queue its own write, because this one is about to take its text.
  if (queued_ == me) queued_.reset();
  if (!loaded_) co_return true;

  // The texts are built without a suspension point, so they show the store at one moment, and the
  // worker gets copies rather than the live maps. The cache flag is cleared before the write: an
  // entry changed while the worker runs sets it again and goes into the next write.
  QByteArray jobsText;
  std::optional<QByteArray> cacheText;
  try {
    jobsText = jobsFileText();
    if (cacheChanged_) {
      cacheText = cacheFileText();
      cacheChanged_ = false;
    }
  } catch (...) {
    report(QStringLiteral("phone.jobs.save"), kWriteFailed, std::current_exception());
    co_return true;
  }
  struct Outcome {
    std::exception_ptr jobs;
    std::exception_ptr cache;
  };
  // Captures values only and never this, since the store may be destroyed while the worker runs.
  // Each file has its own try, so a failed jobs write does not keep the cache from being written.
  auto writeBoth = [replace = replaceFile_, jobsPath = jobsFile(), cachePath = cacheFile(), jobsText, cacheText] {
    Outcome outcome;
    try {
      replace(jobsPath, jobsText);
    } catch (...) {
      outcome.jobs = std::current_exception();
    }
    if (cacheText) {
      try {
        replace(cachePath, *cacheText);
      } catch (...) {
        outcome.cache = std::current_exception();
      }
    }
    return outcome;
  };
  QCoro::Task<Outcome> writing = async::onWorker(std::move(writeBoth));
  const Outcome outcome = co_await std::move(writing);
  if (run.ended()) co_return true;
  // No flag is needed to try again: the jobs text is written by every flush, whereas the cache is
  // written only when its flag is set, so that flag is restored below.
  if (outcome.jobs) report(QStringLiteral("phone.jobs.save"), kWriteFailed, outcome.jobs);
  if (outcome.cache) {
    cacheChanged_ = true;
    report(QStringLiteral("phone.identityCache.save"), kWriteFailed, outcome.cache);
  }
  co_return true;
}

// The path is built first, so a bad tid throws before a turn is taken. Turns are kept per tid:
// writes of one journal follow each other, while other transfers do not wait for them. A failed
// write is thrown to the caller and not reported here.
QCoro::Task<void> PhoneJobStore::writeJournal(std::shared_ptr<PhoneTransfer> transfer) {
  const QString path = journalFile(transfer->tid);
  auto turn = journals_.take(transfer->tid);
  QCoro::Task<void> waiting = turn->wait();
  co_await std::move(waiting);
  // Taken now, so a write that waited carries every chunk marked meanwhile.
  const QByteArray text = QByteArray::fromStdString(sync::compactJson(transfer->journalJson()));
  QCoro::Task<void> writing = async::onWorker([replace = replaceFile_, path, text] { replace(path, text); });
  co_await std::move(writing);
}

// ---- jobs

std::vector<std::shared_ptr<PhoneJob>> PhoneJobStore::jobs() const { return jobOrder_; }

// Null for an unknown id. The result is the store's own object, so changes to it are in the next
// write. Its jobId, phoneId and clientJobId are index keys, however: changed in place, they would
// leave the old entry in clients_ behind.
std::shared_ptr<PhoneJob> PhoneJobStore::job(const QString& jobId) const {
  const auto found = jobs_.find(jobId);
  return found == jobs_.end() ? nullptr : found->second;
}

// Scans the jobs instead of using an index, so a job's desktopBookId can change in place without
// the job being put again.
std::vector<std::shared_ptr<PhoneJob>> PhoneJobStore::jobsForBook(const QString& desktopBookId) const {
  std::vector<std::shared_ptr<PhoneJob>> out;
  for (const auto& job : jobOrder_) {
    if (job->desktopBookId == desktopBookId) out.push_back(job);
  }
  return out;
}

std::vector<std::shared_ptr<PhoneJob>> PhoneJobStore::jobsForPhone(const QString& phoneId) const {
  std::vector<std::shared_ptr<PhoneJob>> out;
  for (const auto& job : jobOrder_) {
    if (job->phoneId == phoneId) out.push_back(job);
  }
  return out;
}

// Finds a job by its own client id or by one that joined it later; both are in the same index.
std::shared_ptr<PhoneJob> PhoneJobStore::jobByClient(const QString& phoneId, const QString& clientJobId) const {
  const auto found = clients_.find({phoneId, clientJobId});
  return found == clients_.end() ? nullptr : job(found->second);
}

// An entry that already belongs to jobId counts as free, which lets putJob() replace a job that
// keeps its client ids.
void PhoneJobStore::checkClientFree(const QString& phoneId, const QString& clientJobId, const QString& jobId) const {
  const auto found = clients_.find({phoneId, clientJobId});
  if (found != clients_.end() && found->second != jobId) {
    throw sync::WireArgumentError(QStringLiteral("jobId"), QStringLiteral("another job has this clientJobId for this phone"),
                                  jobId);
  }
}

void PhoneJobStore::indexClients(const PhoneJob& job) {
  clients_[{job.phoneId, job.clientJobId}] = job.jobId;
  for (const QString& id : job.joined_) clients_[{job.phoneId, id}] = job.jobId;
}

// Erases an entry only while it still points at this job, so an id held by another job stays.
void PhoneJobStore::unindexClients(const PhoneJob& job) {
  const auto drop = [&](const QString& id) {
    const auto found = clients_.find({job.phoneId, id});
    if (found != clients_.end() && found->second == job.jobId) clients_.erase(found);
  };
  drop(job.clientJobId);
  for (const QString& id : job.joined_) drop(id);
}

// All ids are checked before anything changes, which is what keeps the store intact when this
// throws. A replaced job keeps its place in the storage order, and its old client ids are dropped
// before the new ones are entered.
void PhoneJobStore::putJob(std::shared_ptr<PhoneJob> job) {
  checkClientFree(job->phoneId, job->clientJobId, job->jobId);
  for (const QString& id : job->joined_) checkClientFree(job->phoneId, id, job->jobId);
  if (const auto old = this->job(job->jobId)) {
    unindexClients(*old);
    std::replace(jobOrder_.begin(), jobOrder_.end(), old, job);
  } else {
    jobOrder_.push_back(job);
  }
  jobs_[job->jobId] = job;
  indexClients(*job);
}

void PhoneJobStore::joinClient(const std::shared_ptr<PhoneJob>& job, const QString& clientJobId) {
  checkClientFree(job->phoneId, clientJobId, job->jobId);
  const auto found = clients_.find({job->phoneId, clientJobId});
  // After the check above, an existing entry can only be this job's own, so joining the same id
  // twice adds nothing.
  if (found != clients_.end()) return;
  job->joined_.push_back(clientJobId);
  clients_[{job->phoneId, clientJobId}] = job->jobId;
}

// The job's transfers, aliases and files are not touched. The local pointer keeps the job alive to
// the end, so a caller may pass the job's own jobId.
void PhoneJobStore::removeJob(const QString& jobId) {
  const auto old = job(jobId);
  if (!old) return;
  unindexClients(*old);
  jobs_.erase(jobId);
  eraseValue(jobOrder_, old);
}

std::vector<std::shared_ptr<PhoneJob>> PhoneJobStore::jobsPastRetention(qint64 nowMs) const {
  std::vector<std::shared_ptr<PhoneJob>> out;
  for (const auto& job : jobOrder_) {
    // A job that is still to be inserted, or has no end time, is kept however old it is. One that
    // ended at 1,000 is listed from nowMs 2,592,001,000 on. Nothing is removed here.
    if (isTerminal(job->state) && !job->pendingInsert && job->terminalAtMs && nowMs >= *job->terminalAtMs + kRetentionMs) {
      out.push_back(job);
    }
  }
  return out;
}

// ---- transfers

std::vector<std::shared_ptr<PhoneTransfer>> PhoneJobStore::transfers() const { return transferOrder_; }

std::shared_ptr<PhoneTransfer> PhoneJobStore::transfer(const QString& tid) const {
  const auto found = transfers_.find(tid);
  return found == transfers_.end() ? nullptr : found->second;
}

std::vector<std::shared_ptr<PhoneTransfer>> PhoneJobStore::transfersForJob(const QString& jobId) const {
  std::vector<std::shared_ptr<PhoneTransfer>> out;
  const auto found = transfersByJob_.find(jobId);
  if (found == transfersByJob_.end()) return out;
  for (const QString& tid : found->second) {
    if (auto t = transfer(tid)) out.push_back(std::move(t));
  }
  return out;
}

// The old record leaves the indexes under its own hash, size and job before the new one is
// entered. These fields are index keys: changed in place on a stored transfer, they would leave
// the tid listed under the old values, so such a change needs a new object.
void PhoneJobStore::putTransfer(std::shared_ptr<PhoneTransfer> transfer) {
  bool placed = false;
  if (const auto old = this->transfer(transfer->tid)) {
    const auto byFile = transfersByFile_.find({old->declaredSha, old->size});
    if (byFile != transfersByFile_.end()) {
      eraseValue(byFile->second, old->tid);
      if (byFile->second.empty()) transfersByFile_.erase(byFile);
    }
    if (old->jobId == transfer->jobId) {
      placed = true;  // keeps its place in the job's list
    } else {
      auto& list = transfersByJob_[old->jobId];
      eraseValue(list, old->tid);
      if (list.empty()) transfersByJob_.erase(old->jobId);
    }
    std::replace(transferOrder_.begin(), transferOrder_.end(), old, transfer);
  } else {
    transferOrder_.push_back(transfer);
  }
  // A replaced transfer of the same job keeps its position, because currentTransfer() settles
  // equal restart counts by list order.
  if (!placed) transfersByJob_[transfer->jobId].push_back(transfer->tid);
  transfersByFile_[{transfer->declaredSha, transfer->size}].push_back(transfer->tid);
  // Must come last, since the lines above still use the pointer. The key is read before the
  // assignment moves it out.
  transfers_[transfer->tid] = std::move(transfer);
}

// Removes the record and its index entries only; the transfer's files stay on disk.
void PhoneJobStore::removeTransfer(const QString& tid) {
  const auto old = transfer(tid);
  if (!old) return;
  const auto byFile = transfersByFile_.find({old->declaredSha, old->size});
  if (byFile != transfersByFile_.end()) {
    eraseValue(byFile->second, tid);
    if (byFile->second.empty()) transfersByFile_.erase(byFile);
  }
  const auto byJob = transfersByJob_.find(old->jobId);
  if (byJob != transfersByJob_.end()) {
    eraseValue(byJob->second, tid);
    if (byJob->second.empty()) transfersByJob_.erase(byJob);
  }
  transfers_.erase(tid);
  eraseValue(transferOrder_, old);
}

std::shared_ptr<PhoneTransfer> PhoneJobStore::currentTransfer(const QString& jobId, const QString& fileId) const {
  std::shared_ptr<PhoneTransfer> best;
  for (const auto& t : transfersForJob(jobId)) {
    // The highest restart count wins, and on a tie the later in the list: with counts 0, 1 and 1
    // the third is taken.
    if (t->fileId == fileId && (!best || t->restarts >= best->restarts)) best = t;
  }
  return best;
}

// Asks the disk at each call: a committed transfer counts only while its file has the declared
// size and the exact modification time noted by setStoredFile(). The contents are not hashed
// again, so a file that was rewritten or merely touched is no longer held.
bool PhoneJobStore::isHeld(const PhoneTransfer& transfer) const {
  if (transfer.state != sync::WireTransferState::committed || !transfer.storedPath || !transfer.storedMtimeMs) return false;
  const QFileInfo info(*transfer.storedPath);
  return info.isFile() && info.size() == transfer.size && storeMtimeMs(info) == *transfer.storedMtimeMs;
}

// Checks first, so a throw leaves the transfer as it was. The state is not changed here, and
// isHeld() also requires it to be committed.
void PhoneJobStore::setStoredFile(PhoneTransfer& transfer, const QString& path) const {
  const QFileInfo info(path);
  if (!info.isFile()) throw platform::FileSystemError(QStringLiteral("not a regular file"), path);
  transfer.storedPath = path;
  transfer.storedMtimeMs = storeMtimeMs(info);
}

// Finds a file already on disk with the same declared hash and size, whichever job it came with.
// Among those still held, the one with the latest chunk wins, and the first listed on a tie; null
// when none is held.
std::shared_ptr<PhoneTransfer> PhoneJobStore::committedSource(const QString& sha256, qint64 size) const {
  std::shared_ptr<PhoneTransfer> best;
  const auto found = transfersByFile_.find({sha256, size});
  if (found == transfersByFile_.end()) return best;
  for (const QString& tid : found->second) {
    const auto t = transfer(tid);
    if (t && isHeld(*t) && (!best || t->lastChunkAtMs > best->lastChunkAtMs)) best = t;
  }
  return best;
}

std::optional<qint64> PhoneJobStore::uploadExpiresAtMs(const QString& jobId) const {
  std::optional<qint64> latest;
  // value_or() starts the maximum with the first transfer's own time. Chunks at 1,000 and 5,000
  // give an end at 604,805,000; a job without transfers has no end.
  for (const auto& t : transfersForJob(jobId)) latest = std::max(latest.value_or(t->lastChunkAtMs), t->lastChunkAtMs);
  if (!latest) return std::nullopt;
  return *latest + kUploadLifetimeMs;
}

// ---- aliases and the identity cache

IdentityAlias PhoneJobStore::putAlias(IdentityAlias alias) {
  // Scheme and value together name one alias, so putting the pair again points it at the new book
  // and keeps its place.
  for (auto& existing : aliases_) {
    if (existing.scheme == alias.scheme && existing.value == alias.value) {
      existing = alias;
      return alias;
    }
  }
  aliases_.push_back(alias);
  return alias;
}

std::optional<QString> PhoneJobStore::aliasFor(const QString& scheme, const QString& value) const {
  for (const auto& alias : aliases_) {
    if (alias.scheme == scheme && alias.value == value) return alias.desktopBookId;
  }
  return std::nullopt;
}

void PhoneJobStore::removeAliasesFor(const QString& desktopBookId) {
  // Several aliases may lead to the same book, so all of them go.
  std::erase_if(aliases_, [&](const IdentityAlias& a) { return a.desktopBookId == desktopBookId; });
}

// Book and file key name one entry; a second put replaces its other fields. The flag is set even
// when the new entry equals the old one, so the next flush writes the cache file.
void PhoneJobStore::putCached(IdentityCacheEntry entry) {
  cacheChanged_ = true;
  for (auto& existing : cache_) {
    if (existing.bookId == entry.bookId && existing.fileKey == entry.fileKey) {
      existing = std::move(entry);
      return;
    }
  }
  cache_.push_back(std::move(entry));
}

std::optional<IdentityCacheEntry> PhoneJobStore::cached(const QString& bookId, const QString& fileKey) const {
  for (const auto& entry : cache_) {
    if (entry.bookId == bookId && entry.fileKey == fileKey) return entry;
  }
  return std::nullopt;
}

void PhoneJobStore::removeCachedFor(const QString& bookId) {
  // The flag is set only when something was removed, so a book without entries causes no cache
  // write.
  if (std::erase_if(cache_, [&](const IdentityCacheEntry& e) { return e.bookId == bookId; }) > 0) cacheChanged_ = true;
}

}  // namespace vn::phoneengine
