// The library hashes: the cache, the part files and their sweep.
#include "desktop/data/phone/jobs/library_hashes.h"

#include "desktop/data/phone/jobs/phone_state_file.h"
#include "shared/core/platform/file_system_error.h"
#include "shared/core/storage/atomic_file.h"
#include "shared/core/storage/file_digest.h"
#include "shared/core/sync/wire_errors.h"
#include "shared/core/sync/wire_patterns.h"
#include "shared/core/util/async/worker_task.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <set>

namespace vn::phoneengine {

using sync::FormatError;
using sync::WireJson;

namespace {

// Keeps two tables in memory and in one JSON state file: the hashes of source files by
// modification time, path and size, and the last use of each part file. shaOf answers from the
// first table or hashes the file and remembers the result; partFile writes bytes under their own
// hash and stamps the second; sweepParts removes parts left unused. A changed table is written by
// a delayed timer or by flush, while a mere use waits for another change, a sweep or a flush that
// asks for uses.
const QString kHashesTag = QStringLiteral("phone.library.hashes");
const QString kSweepTag = QStringLiteral("phone.library.sweep");
const QString kTmp = QStringLiteral(".tmp");

qint64 mtimeMsOf(const QFileInfo& info) { return info.lastModified().toMSecsSinceEpoch(); }

// The file's state now, or a FileSystemError when it is no regular file.
QFileInfo regularFile(const QString& path) {
  QFileInfo info(path);
  // With caching off, each query on this object or its copies asks the file system again instead
  // of repeating an earlier answer.
  info.setCaching(false);
  if (!info.isFile()) {
    throw platform::FileSystemError(QStringLiteral("Path not found"), path, platform::OsError{-1, QStringLiteral("not a file")});
  }
  return info;
}

bool isSha(const WireJson& value) {
  return value.is_string() && sync::isSha256Hex(std::string_view(value.get_ref<const std::string&>()));
}

}  // namespace

QCoro::Task<QString> hashFileInIsolate(QString path) {
  // A named task: GCC 12 destroys temporaries made inside a co_await twice.
  auto work = [path] { return storage::hashFileSha256Now(path).digest; };
  QCoro::Task<QString> hashing = async::onWorker(std::move(work));
  co_return co_await std::move(hashing);
}

std::shared_ptr<LibraryHashes> LibraryHashes::create(QString folder, std::shared_ptr<clock::Clock> clock,
                                                     OnError onError, HashFile hashFile) {
  return std::shared_ptr<LibraryHashes>(
      new LibraryHashes(std::move(folder), std::move(clock), std::move(onError), std::move(hashFile)));
}

// timer_ is made from clock_, and members are initialised in the order the class declares them, so
// clock_ must stay declared before timer_.
LibraryHashes::LibraryHashes(QString folder, std::shared_ptr<clock::Clock> clock, OnError onError, HashFile hashFile)
    : folder_(std::move(folder)),
      clock_(std::move(clock)),
      onError_(stateFileReporter(std::move(onError))),
      hashFile_(hashFile ? std::move(hashFile) : HashFile(hashFileInIsolate)),
      timer_(clock_->createTimer()) {}

// The timer's callback holds a bare this pointer, so it must not fire once the object is gone.
LibraryHashes::~LibraryHashes() { timer_->stop(); }

QString LibraryHashes::file() const { return QDir(folder_).filePath(QStringLiteral("library-hashes.json")); }
QString LibraryHashes::partsDir() const { return QDir(folder_).filePath(QStringLiteral("library-parts")); }

QCoro::Task<void> LibraryHashes::load() {
  // The file is read at once, so the first call has loaded it before
  // anything else can run.
  ensureLoaded();
  co_return;
}

void LibraryHashes::ensureLoaded() {
  if (loaded_) return;
  loadFile();
  // Loading goes through remember(), which marks the table dirty. The mark is cleared here because
  // what was just read needs no writing back, and loaded_ is set last so that noteChange() starts
  // no timer meanwhile.
  dirty_ = false;
  usesTouched_ = false;
  loaded_ = true;
}

void LibraryHashes::loadFile() {
  if (!QDir().mkpath(folder_)) {
    onError_(kHashesTag, std::make_exception_ptr(platform::FileSystemError(QStringLiteral("Cannot create folder"), folder_)));
  }
  dropStaleStateTmp(file());
  try {
    const auto root = readStateFile(file());
    if (!root) return;
    const WireJson* version = root->is_object() ? sync::findKey(*root, "version") : nullptr;
    // A wrong version is thrown into this method's own catch block, which reports it and starts
    // with empty tables.
    if (!version || !sync::isJsonInteger(*version) || sync::jsonInteger(*version) != 1) {
      throw FormatError(QStringLiteral("library hashes: version"));
    }
    if (const WireJson* files = sync::findKey(*root, "files"); files && files->is_array()) {
      for (const WireJson& entry : *files) {
        if (!entry.is_object()) continue;
        const WireJson* path = sync::findKey(entry, "path");
        const WireJson* size = sync::findKey(entry, "size");
        const WireJson* mtime = sync::findKey(entry, "mtimeMs");
        const WireJson* sha = sync::findKey(entry, "sha256");
        // A malformed entry is skipped alone; the rest of the list still loads.
        if (!path || !path->is_string() || !size || !sync::isJsonInteger(*size) || !mtime ||
            !sync::isJsonInteger(*mtime) || !sha || !isSha(*sha)) {
          continue;
        }
        // writeNow() lists entries from least to most recently used, so remembering them in file
        // order rebuilds the same eviction order.
        remember(Key{sync::jsonInteger(*mtime), QString::fromStdString(path->get<std::string>()), sync::jsonInteger(*size)},
                 QString::fromStdString(sha->get<std::string>()));
      }
    }
    if (const WireJson* parts = sync::findKey(*root, "parts"); parts && parts->is_array()) {
      for (const WireJson& entry : *parts) {
        if (!entry.is_object()) continue;
        const WireJson* sha = sync::findKey(entry, "sha256");
        const WireJson* used = sync::findKey(entry, "usedAtMs");
        if (!sha || !isSha(*sha) || !used || !sync::isJsonInteger(*used)) continue;
        usedAt_[QString::fromStdString(sha->get<std::string>())] = sync::jsonInteger(*used);
      }
    }
  } catch (...) {
    // The file stays; the next write replaces it.
    onError_(kHashesTag, std::current_exception());
    // An error part-way can leave some entries loaded. The list and its indexes are emptied
    // together, since byKey_ holds iterators into cache_.
    cache_.clear();
    byKey_.clear();
    byPath_.clear();
    usedAt_.clear();
  }
}

// Does not load the state file itself: until load() or another loading method has run, it finds
// nothing.
std::optional<QString> LibraryHashes::knownSha(const QString& path, qint64 size, qint64 mtimeMs) {
  const auto found = byKey_.find(Key{mtimeMs, path, size});
  if (found == byKey_.end()) return std::nullopt;
  // Splicing moves the node to the most recently used end without invalidating the iterator kept
  // in byKey_. Only the order changes, so no write is scheduled.
  cache_.splice(cache_.end(), cache_, found->second);
  usesTouched_ = true;
  return found->second->sha;
}

QCoro::Task<QString> LibraryHashes::shaOf(sync::BundlePart part) {
  if (part.bytes) co_return storage::sha256Hex(*part.bytes);
  auto self = shared_from_this();
  ensureLoaded();
  // A part with neither bytes nor a source path gives an empty path, which regularFile() rejects
  // with its FileSystemError.
  const QString path = part.srcPath.value_or(QString());
  const QFileInfo info = regularFile(path);
  const Key key{mtimeMsOf(info), path, info.size()};
  if (auto known = knownSha(path, info.size(), std::get<0>(key))) co_return *known;
  // The run is keyed by the whole file state, so a file that changes during a hash gets a run of
  // its own under the new key. The captured self keeps this object alive until the run ends.
  QCoro::Task<QString> hashing = hashing_.run(key, [self, key] { return self->hashKey(key); });
  co_return co_await std::move(hashing);
}

QCoro::Task<QString> LibraryHashes::hashKey(Key key) {
  auto self = shared_from_this();
  const QString path = std::get<1>(key);
  QCoro::Task<QString> hashing = hashFile_(path);
  const QString sha = co_await std::move(hashing);
  // Only a file that did not change meanwhile is remembered.
  try {
    const QFileInfo after = regularFile(path);
    // If a file grows from 1000 to 1200 bytes during hashing, the digest is still returned but not
    // cached, and the next shaOf() hashes the new state. A file that vanished meanwhile is treated
    // the same way.
    if (after.size() == std::get<2>(key) && mtimeMsOf(after) == std::get<0>(key)) remember(key, sha);
  } catch (const platform::FileSystemError&) {
  }
  co_return sha;
}

// Keeps one entry per path: the entry for an older state of the file goes first, then the new one
// is added at the most recently used end. cache_, byKey_ and byPath_ must change together.
void LibraryHashes::remember(const Key& key, const QString& sha) {
  const QString& path = std::get<1>(key);
  if (const auto older = byPath_.find(path); older != byPath_.end()) {
    if (const auto entry = byKey_.find(*older); entry != byKey_.end()) {
      cache_.erase(entry->second);
      byKey_.erase(entry);
    }
  }
  if (const auto same = byKey_.find(key); same != byKey_.end()) {
    cache_.erase(same->second);
    byKey_.erase(same);
  }
  cache_.push_back(Entry{key, sha});
  byKey_[key] = std::prev(cache_.end());
  byPath_[path] = key;
  while (static_cast<int>(cache_.size()) > kMaxEntries) {
    // This reference points into the list node, so both indexes are cleaned through it before
    // pop_front() destroys it.
    const Entry& oldest = cache_.front();
    const auto indexed = byPath_.find(std::get<1>(oldest.key));
    if (indexed != byPath_.end() && *indexed == oldest.key) byPath_.erase(indexed);
    byKey_.erase(oldest.key);
    cache_.pop_front();
  }
  noteChange();
}

void LibraryHashes::noteChange() {
  dirty_ = true;
  // A running timer is not restarted, so a steady stream of changes is written two seconds after
  // the first instead of being put off again and again.
  if (!loaded_ || timer_->isActive()) return;
  timer_->start(kWriteDelay, [this] { writeNow(); });
}

QCoro::Task<QString> LibraryHashes::partFile(sync::BundlePart part) {
  if (!part.bytes) {
    throw sync::WireArgumentError(QStringLiteral("bytesPart"), QStringLiteral("not in memory"), part.path);
  }
  auto self = shared_from_this();
  ensureLoaded();
  const QByteArray bytes = *part.bytes;
  const QString sha = storage::sha256Hex(bytes);
  QCoro::Task<QString> writing = writingParts_.run(sha, [self, sha, bytes] { return self->writePart(sha, bytes); });
  const QString file = co_await std::move(writing);
  // A new part must reach the state file soon, so it schedules a write. A part already in the
  // table only gets a newer time, which can wait.
  const bool known = usedAt_.count(sha) > 0;
  usedAt_[sha] = clock_->nowMs();
  if (known) {
    usesTouched_ = true;
  } else {
    noteChange();
  }
  co_return file;
}

QCoro::Task<QString> LibraryHashes::writePart(QString sha, QByteArray bytes) {
  const QString target = QDir(partsDir()).filePath(sha);
  const QFileInfo existing(target);
  // The name is the hash of the content, so a regular file of the right size is taken as already
  // written and is not read again. A link or another size leads to a fresh write.
  if (existing.isFile() && !existing.isSymLink() && existing.size() == bytes.size()) co_return target;
  QDir().mkpath(partsDir());
  // The write runs on a pool thread; the sweep sees it as running meanwhile
  // and keeps its temporary file.
  auto work = [target, bytes] {
    // The bytes go to a side name first and take the final name only when complete. On failure the
    // side file is removed and the error goes on to the caller of partFile().
    const QString tmp = target + kTmp;
    try {
      storage::writeFileFlushed(tmp, bytes);
      storage::moveIntoPlace(tmp, target);
    } catch (...) {
      QFile::remove(tmp);
      throw;
    }
  };
  QCoro::Task<void> writing = async::onWorker(std::move(work));
  co_await std::move(writing);
  co_return target;
}

QCoro::Task<void> LibraryHashes::sweepParts() {
  ensureLoaded();
  const qint64 now = clock_->nowMs();
  const QDir dir(partsDir());
  if (!dir.exists()) {
    // Without the folder there are no part files, so the recorded uses describe nothing and are
    // dropped.
    if (!usedAt_.empty()) {
      usedAt_.clear();
      noteChange();
    }
    co_return;
  }
  // The sweep runs to its end without waiting, so no use comes in meanwhile.
  std::set<QString> seen;
  try {
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo& info : files) {
      const QString name = info.fileName();
      if (name.endsWith(kTmp)) {
        // Cutting ".tmp" off leaves the hash that writingParts_ uses as its key. A temporary file
        // whose write is still running is kept; others are leftovers.
        if (!writingParts_.isRunning(name.chopped(kTmp.size()))) QFile::remove(info.absoluteFilePath());
        continue;
      }
      // Files not named by a hash are left alone.
      if (!sync::isSha256Hex(QStringView(name))) continue;
      seen.insert(name);
      const auto recorded = usedAt_.find(name);
      // A file without a recorded use, for example after the state file was lost, ages from its
      // modification time.
      const qint64 lastUse = recorded != usedAt_.end() ? recorded->second : mtimeMsOf(info);
      if (now - lastUse < kPartLifetimeMs) continue;
      // If deletion fails, the name stays in seen, its use record is kept, and the next sweep
      // tries again.
      if (QFile::remove(info.absoluteFilePath())) seen.erase(name);
    }
  } catch (...) {
    onError_(kSweepTag, std::current_exception());
  }
  const size_t count = usedAt_.size();
  // Drops records whose file is gone, except for a part being written now, whose file may not be
  // in the listing yet.
  std::erase_if(usedAt_, [&](const auto& entry) {
    return !seen.contains(entry.first) && !writingParts_.isRunning(entry.first);
  });
  if (usedAt_.size() != count || usesTouched_) noteChange();
}

QCoro::Task<void> LibraryHashes::flush(bool withUses) {
  timer_->stop();
  // Before loading there is nothing to write, and writing then would replace the stored tables
  // with empty ones.
  if (!loaded_ || !(dirty_ || (withUses && usesTouched_))) co_return;
  writeNow();
}

// Writes happen at once on the event loop's thread, so two never overlap.
void LibraryHashes::writeNow() {
  if (!loaded_) return;
  dirty_ = false;
  usesTouched_ = false;
  WireJson files = WireJson::array();
  for (const Entry& entry : cache_) {
    WireJson item = WireJson::object();
    item["path"] = std::get<1>(entry.key).toStdString();
    item["size"] = std::get<2>(entry.key);
    item["mtimeMs"] = std::get<0>(entry.key);
    item["sha256"] = entry.sha.toStdString();
    files.push_back(std::move(item));
  }
  WireJson parts = WireJson::array();
  for (const auto& [sha, used] : usedAt_) {
    WireJson item = WireJson::object();
    item["sha256"] = sha.toStdString();
    item["usedAtMs"] = used;
    parts.push_back(std::move(item));
  }
  WireJson root = WireJson::object();
  root["version"] = 1;
  root["files"] = std::move(files);
  root["parts"] = std::move(parts);
  try {
    writeStateFile(file(), root);
  } catch (...) {
    // Marks the change as pending again, so a later flush or change retries it. No timer is
    // started here.
    dirty_ = true;
    onError_(kHashesTag, std::current_exception());
  }
}

}  // namespace vn::phoneengine
