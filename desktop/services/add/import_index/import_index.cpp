// The import index and its file.
#include "desktop/services/add/import_index/import_index.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include "shared/core/db/daos/audio_source_dao.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/diagnostics/ignored_failure.h"
#include "shared/core/storage/atomic_file.h"
#include "shared/core/util/async/worker_task.h"
#include "shared/core/util/capped_json/capped_json.h"

namespace vn::importindex {

using importscanner::ScanCandidate;
using importscanner::ScanFile;
using importscanner::ScanMode;

namespace {

// A library of many books: far more than the default cap of outside JSON.
constexpr qint64 kMaxIndexBytes = 512LL * 1024 * 1024;

// Holds the index in memory as an ordered list of file entries, a map from path key to list
// position, and the list of roots. `load` reads the file once on a worker thread, and `apply`
// merges the outcome on the event loop. Changes set `dirty_` and start a timer; `writeNow` then
// encodes the whole index and queues the text behind the previous write. Lookups try the index
// first and then the database, matching a file by path, size and whole second of modification.
const char* modeName(ScanMode mode) {
  switch (mode) {
    case ScanMode::singleBook:
      return "singleBook";
    case ScanMode::authors:
      return "authors";
    case ScanMode::library:
      break;
  }
  return "library";
}

// An unknown name reads as a library, so a root with an unfamiliar mode is kept.
ScanMode modeNamed(const std::string& name) {
  if (name == "singleBook") return ScanMode::singleBook;
  if (name == "authors") return ScanMode::authors;
  return ScanMode::library;
}

qint64 modifiedMsOf(const ScanFile& file) { return file.modified.toMSecsSinceEpoch(); }

// Whole seconds, rounded down also before the epoch.
qint64 secondOf(qint64 ms) { return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000); }

}  // namespace

// A write still under way shares this flag and checks it before touching members. Pending changes
// are not written here, so call `flush` first to keep them.
ImportIndex::~ImportIndex() { *alive_ = false; }

ImportIndex::ImportIndex(db::BookDao& dao, std::function<QString()> file, Clock clock,
                         std::chrono::milliseconds writeDelay)
    : dao_(dao), file_(std::move(file)), clock_(std::move(clock)) {
  if (!clock_) clock_ = [] { return QDateTime::currentMSecsSinceEpoch(); };
  timer_.setSingleShot(true);
  timer_.setInterval(writeDelay);
  QObject::connect(&timer_, &QTimer::timeout, [this] { writeNow(); });
}

QString ImportIndex::keyOf(const QString& path) {
  // This file system tells names apart by letter case, and a backslash is a
  // letter of a name here, not a separator.
  return QDir::cleanPath(path);
}

QCoro::Task<void> ImportIndex::load() {
  if (loaded_) co_return;
  // The task is kept after it ends and `loaded_` is set even when reading failed, so a file that
  // could not be read is not tried again.
  if (!loading_) loading_.emplace(loadFile());
  const async::SharedTask<bool> loading = *loading_;
  QCoro::Task<bool> waiting = loading.wait();
  co_await std::move(waiting);
}

QCoro::Task<bool> ImportIndex::loadFile() {
  const QString path = file_();
  Decoded decoded;
  try {
    // The worker gets a copy of the path and calls a static function, so it touches no member.
    QCoro::Task<Decoded> reading = async::onWorker([path] { return readFile(path); });
    decoded = co_await std::move(reading);
  } catch (...) {
    decoded = {.unreadable = true, .malformed = false, .files = {}, .roots = {}};
  }
  apply(std::move(decoded));
  // Set only after the merge: it is what lets `writeNow` write again, and an earlier write would
  // lack the file's entries.
  loaded_ = true;
  // Changes made while the file was read were held back; they go out now.
  if (dirty_ && !timer_.isActive()) timer_.start();
  co_return true;
}

ImportIndex::Decoded ImportIndex::readFile(const QString& path) {
  // A missing file is an ordinary empty index, not an unreadable one.
  if (!QFileInfo::exists(path)) return {};
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxIndexBytes) return {.unreadable = true, .malformed = false, .files = {}, .roots = {}};
  return decode(file.readAll());
}

ImportIndex::Decoded ImportIndex::decode(const QByteArray& bytes) {
  cappedjson::JsonCaps caps;
  caps.maxBytes = kMaxIndexBytes;
  const cappedjson::OrderedJsonReadResult read = cappedjson::readCappedOrderedJson(bytes, caps);
  // Text that does not parse, or whose top value is no object, sets both flags. A file that is too
  // large or cannot be opened sets only `unreadable`, and `apply` then keeps what memory holds.
  if (!read.ok() || !read.value.is_object()) return {.unreadable = true, .malformed = true, .files = {}, .roots = {}};
  Decoded out;
  const auto& top = read.value;
  if (const auto files = top.find("files"); files != top.end() && files->is_object()) {
    for (const auto& [key, value] : files->items()) {
      // An entry is an array of size, modification time in ms and book id, such as
      // [1000,1700000000000,"b1"]. One of another shape is skipped alone and the rest still load.
      if (!value.is_array() || value.size() != 3 || !value[0].is_number_integer() || !value[1].is_number_integer() ||
          !value[2].is_string()) {
        continue;
      }
      out.files.emplace_back(QString::fromStdString(key),
                             IndexEntry{value[0].get<qint64>(), value[1].get<qint64>(),
                                        QString::fromStdString(value[2].get<std::string>())});
    }
  }
  if (const auto roots = top.find("roots"); roots != top.end() && roots->is_array()) {
    for (const auto& root : *roots) {
      if (!root.is_object()) continue;
      const auto path = root.find("path");
      if (path == root.end() || !path->is_string() || path->get<std::string>().empty()) continue;
      LibraryRoot r;
      r.path = QString::fromStdString(path->get<std::string>());
      const auto mode = root.find("mode");
      // Only the path is required of a root. A missing or non-text mode means library, and a
      // missing scan time stays unset.
      r.mode = mode != root.end() && mode->is_string() ? modeNamed(mode->get<std::string>()) : ScanMode::library;
      const auto last = root.find("lastScanMs");
      if (last != root.end() && last->is_number_integer()) r.lastScanMs = last->get<qint64>();
      out.roots.push_back(std::move(r));
    }
  }
  return out;
}

void ImportIndex::apply(Decoded decoded) {
  if (decoded.unreadable) unreadable_ = true;
  if (decoded.malformed) {
    files_.clear();
    positions_.clear();
    roots_.clear();
    return;
  }
  for (auto& [key, entry] : decoded.files) {
    // A key already present keeps its place and takes the new entry, so `files_` holds each key
    // once.
    if (const auto it = positions_.constFind(key); it != positions_.constEnd()) {
      files_[*it].second = entry;
    } else {
      // Must come before the append: the current size is the new entry's position, and the next
      // line moves `key` away.
      positions_.insert(key, files_.size());
      files_.emplace_back(std::move(key), std::move(entry));
    }
  }
  for (LibraryRoot& root : decoded.roots) roots_.push_back(std::move(root));
}

// One file and no roots give
// {"version":1,"files":{"/a/b.mp3":[1000,1700000000000,"b1"]},"roots":[]}.
QByteArray ImportIndex::encode() const {
  // The files object is written entry by entry: a JSON object of thousands
  // of keys built in order looks each new key up among all before it. The
  // keys are unique already, and the text is the one that object would give.
  std::string text = R"({"version":1,"files":{)";
  bool first = true;
  for (const auto& [key, entry] : files_) {
    if (!first) text += ',';
    first = false;
    // Dumping the key as a JSON value adds the quotes and escapes characters such as quotes and
    // backslashes.
    text += nlohmann::ordered_json(key.toStdString()).dump();
    text += ':';
    text += nlohmann::ordered_json::array({entry.size, entry.modifiedMs, entry.bookId.toStdString()}).dump();
  }
  text += R"(},"roots":)";
  nlohmann::ordered_json roots = nlohmann::ordered_json::array();
  for (const LibraryRoot& root : roots_) {
    nlohmann::ordered_json r = nlohmann::ordered_json::object();
    r["path"] = root.path.toStdString();
    r["mode"] = modeName(root.mode);
    if (root.lastScanMs) r["lastScanMs"] = *root.lastScanMs;
    roots.push_back(std::move(r));
  }
  text += roots.dump();
  text += '}';
  return QByteArray::fromStdString(text);
}

void ImportIndex::rememberRoot(const QString& path, ScanMode mode) {
  const QString key = keyOf(path);
  // Roots are compared by key, so "/books/" replaces "/books". The path is stored as given, and
  // the root moves to the end with the current time as its last scan.
  std::erase_if(roots_, [&key](const LibraryRoot& r) { return keyOf(r.path) == key; });
  roots_.push_back({path, mode, clock_()});
  scheduleFlush();
}

// Only the root goes; the entries of files below it stay. A write is scheduled even if no root
// matched.
void ImportIndex::forgetRoot(const QString& path) {
  const QString key = keyOf(path);
  std::erase_if(roots_, [&key](const LibraryRoot& r) { return keyOf(r.path) == key; });
  scheduleFlush();
}

void ImportIndex::record(const QString& bookId, const std::vector<ScanFile>& files) {
  for (const ScanFile& file : files) {
    const QString key = keyOf(file.path);
    const IndexEntry entry{file.size, modifiedMsOf(file), bookId};
    // A path already known is overwritten in place, so a file recorded for a second book no longer
    // counts for the first.
    if (const auto it = positions_.constFind(key); it != positions_.constEnd()) {
      files_[*it].second = entry;
    } else {
      positions_.insert(key, files_.size());
      files_.emplace_back(key, entry);
    }
  }
  scheduleFlush();
}

QCoro::Task<void> ImportIndex::recordNow(QString bookId, std::vector<ScanFile> files) {
  record(bookId, files);
  QCoro::Task<void> flushing = flush();
  co_await std::move(flushing);
}

void ImportIndex::forgetBook(const QString& bookId) {
  const size_t before = files_.size();
  std::erase_if(files_, [&bookId](const auto& e) { return e.second.bookId == bookId; });
  // Nothing was removed, so the positions still hold and no write is needed.
  if (files_.size() == before) return;
  // Erasing shifts the later entries: with the second of three gone, the third moves from position
  // 2 to 1. The map must be rebuilt before the next lookup.
  positions_.clear();
  for (size_t i = 0; i < files_.size(); ++i) positions_.insert(files_[i].first, i);
  scheduleFlush();
}

std::optional<IndexEntry> ImportIndex::entryFor(const QString& path) const {
  const auto it = positions_.constFind(keyOf(path));
  if (it == positions_.constEnd()) return std::nullopt;
  return files_[*it].second;
}

QCoro::Task<std::optional<QString>> ImportIndex::bookHolding(ScanFile file) {
  co_await load();
  // Times are compared by whole second: 1999 ms and 1000 ms match, while 1999 ms and 2000 ms do
  // not.
  const qint64 second = secondOf(modifiedMsOf(file));
  if (const std::optional<IndexEntry> entry = entryFor(file.path);
      entry && entry->size == file.size && secondOf(entry->modifiedMs) == second) {
    const std::optional<db::Book> book = co_await dao_.findById(entry->bookId);
    // A book whose import failed holds the file without having it in the
    // library: a new add of the file replaces that book.
    if (book && book->audioImportState == QLatin1String("import_failed")) co_return std::nullopt;
    // If the index names a book the database no longer has, the search goes on with the audio
    // sources below.
    if (book) co_return entry->bookId;
  }
  const std::optional<db::AudioSourceRecord> source =
      co_await dao_.audioSources().findAudioSourceByReference(file.path, QStringLiteral("desktop_path"));
  if (!source || source->sizeBytes != file.size || !source->revision) co_return std::nullopt;
  bool isInteger = false;
  // The revision is text that must hold a time in ms; anything else counts as no match.
  const qint64 revisionMs = source->revision->toLongLong(&isInteger);
  if (!isInteger || secondOf(revisionMs) != second) co_return std::nullopt;
  // A source that nothing refers to does not count as holding the file.
  if (co_await dao_.audioSources().audioSourceReferenceCount(source->id) <= 0) co_return std::nullopt;
  // This is the audio source's id, not a book's as above. `isAlreadyInLibrary` only tests whether
  // there is a value.
  co_return source->id;
}

QCoro::Task<bool> ImportIndex::isAlreadyInLibrary(ScanCandidate candidate) {
  // Without this test a candidate with no audio would pass the loop and count as already held.
  if (candidate.audio.empty()) co_return false;
  for (const ScanFile& file : candidate.audio) {
    // One missing file is enough: a candidate with 11 of its 12 files held is not marked.
    if (!(co_await bookHolding(file))) co_return false;
  }
  co_return true;
}

// The vector is changed across suspensions, so the caller must keep it alive and unchanged until
// the task ends.
QCoro::Task<int> ImportIndex::markAlreadyInLibrary(std::vector<ScanCandidate>& candidates) {
  co_await load();
  int marked = 0;
  for (ScanCandidate& candidate : candidates) {
    if (!(co_await isAlreadyInLibrary(candidate))) continue;
    candidate.flags.insert(importscanner::ScanFlag::alreadyInLibrary);
    candidate.selected = false;
    ++marked;
  }
  co_return marked;
}

void ImportIndex::scheduleFlush() {
  dirty_ = true;
  // A running timer is not restarted, so steady changes cannot put off the write: with a delay of
  // 2 s, changes at 0 s and 1.9 s both go out at 2 s.
  if (!timer_.isActive()) timer_.start();
}

void ImportIndex::writeNow() {
  timer_.stop();
  // While the file is being read, writing would drop what it holds.
  if (!dirty_ || (loading_ && !loaded_)) return;
  // Cleared before the write starts, so a change made during it sets the flag again and gets a
  // write of its own.
  dirty_ = false;
  // The text is encoded here on the event loop, so later changes cannot alter what the worker
  // writes.
  QCoro::Task<bool> writing = writeAfter(lastWrite_, file_(), encode());
  lastWrite_.emplace(std::move(writing));
}

QCoro::Task<bool> ImportIndex::writeAfter(std::optional<async::SharedTask<bool>> previous, QString path,
                                          QByteArray text) {
  const std::shared_ptr<bool> alive = alive_;
  // Waiting for the earlier write keeps its older text from landing over this newer one.
  if (previous) {
    QCoro::Task<bool> waiting = previous->wait();
    co_await std::move(waiting);
  }
  bool written = false;
  try {
    // The write syncs the file to the disk, which a busy disk can hold up
    // for a long while: never on the event loop.
    QCoro::Task<bool> writing = async::onWorker([path, text] {
      if (!QDir().mkpath(QFileInfo(path).path())) throw std::runtime_error("cannot create the index folder");
      storage::writeFileAtomically(path, text);
      return true;
    });
    written = co_await std::move(writing);
  } catch (...) {
    // Left dirty, so the next change writes it again.
    diagnostics::ignoreFailure("add.import-index.write");
  }
  // The index may have gone during the waits above, so this check must come before any member is
  // used.
  if (!*alive) co_return written;
  if (written) {
    ++writes_;
  } else {
    dirty_ = true;
  }
  co_return written;
}

QCoro::Task<void> ImportIndex::flush() {
  // While the file is being read `writeNow` returns without writing, so the flush first waits for
  // the load.
  if (loading_ && !loaded_) {
    QCoro::Task<void> loading = load();
    co_await std::move(loading);
  }
  writeNow();
  if (lastWrite_) {
    // A copy, because a change during the wait may replace `lastWrite_`. Each write waits for the
    // one before it, so waiting for the last covers them all.
    const async::SharedTask<bool> last = *lastWrite_;
    QCoro::Task<bool> waiting = last.wait();
    co_await std::move(waiting);
  }
}

}  // namespace vn::importindex
