// Folder grants, their store and its file.
#include "shared/features/library_import/folder_grants.h"

#include "shared/core/diagnostics/app_log.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/storage/atomic_file.h"
#include "shared/core/util/capped_json/capped_json.h"
#include "shared/features/library_import/volume_paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <stdexcept>

namespace vn::libraryimport {

namespace {

// Written into each saved file and compared on load: a higher number is left untouched, while a
// lower one is handled like a damaged file.
constexpr int kVersion = 1;

// Builds the complete file text from the list and the flag handed in, so a write depends on
// nothing that changes later. With no grants it still gives a valid file with an empty "grants"
// array.
QByteArray grantsJson(const std::vector<FolderGrant>& grants, bool migrated) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["version"] = kVersion;
  json["migrated"] = migrated;
  json["grants"] = nlohmann::ordered_json::array();
  for (const FolderGrant& grant : grants) json["grants"].push_back(grant.toJson());
  return QByteArray::fromStdString(json.dump());
}

void setAsideDamaged(const QString& file) {
  // A file that has gone in the meantime leaves nothing to preserve, and the write can go ahead.
  if (!QFileInfo::exists(file)) return;
  const QString aside = QStringLiteral("%1.damaged-%2").arg(file, QString::number(QDateTime::currentMSecsSinceEpoch()));
  if (!QFile::rename(file, aside)) {
    // Throwing here stops the write before it replaces the damaged file, so its contents are not
    // lost.
    throw std::runtime_error(QStringLiteral("Cannot move %1 aside").arg(file).toStdString());
  }
}

void writeGrantsFile(const QString& file, const QByteArray& json) {
  const QString folder = QFileInfo(file).absolutePath();
  // mkpath also succeeds when the folder is already there, so only a real failure throws.
  if (!QDir().mkpath(folder)) {
    throw std::runtime_error(QStringLiteral("Cannot create folder %1").arg(folder).toStdString());
  }
  // "<file>.tmp-<µs>": flushed, renamed over the file, removed on failure.
  const qint64 micros = QDateTime::currentMSecsSinceEpoch() * 1000;
  storage::writeFileAtomically(file, json, QString::number(micros));
}

}  // namespace

nlohmann::ordered_json FolderGrant::toJson() const {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["token"] = token.toStdString();
  json["path"] = path.toStdString();
  json["createdAtMs"] = createdAtMs;
  return json;
}

// Checks each member before reading it, so a malformed entry gives none and does not throw. A
// "createdAtMs" of 1.5 or "12" is refused because neither is stored as a JSON integer.
std::optional<FolderGrant> FolderGrant::fromJson(const nlohmann::ordered_json& value) {
  if (!value.is_object()) return std::nullopt;
  const auto text = [&value](const char* key) -> std::optional<QString> {
    const auto found = value.find(key);
    if (found == value.end() || !found->is_string()) return std::nullopt;
    QString out = QString::fromStdString(found->get<std::string>());
    // An empty token or path is refused like a missing one.
    if (out.isEmpty()) return std::nullopt;
    return out;
  };
  const std::optional<QString> token = text("token");
  const std::optional<QString> path = text("path");
  const auto created = value.find("createdAtMs");
  if (!token || !path || created == value.end() || !created->is_number_integer()) return std::nullopt;
  return FolderGrant{*token, *path, created->get<qint64>()};
}

QString FolderGrant::toString() const {
  // The three values go into one arg call, which fills all places in a single pass. A path that
  // itself contains "%2" is therefore printed as it is; chained calls would replace it.
  return QStringLiteral("FolderGrant(%1, %2, %3)").arg(path, token, QString::number(createdAtMs));
}

QString ResolvedAccess::toString() const {
  return QStringLiteral("ResolvedAccess(") + path + (stale ? QStringLiteral(", stale)") : QStringLiteral(")"));
}

// Answers from the token alone, without looking at the disk. A layer whose tokens can go stale or
// point to a moved folder has to override this.
QCoro::Task<std::optional<ResolvedAccess>> FolderAccess::resolve(QString token) {
  if (token.isEmpty()) co_return std::nullopt;
  co_return ResolvedAccess{token, false};
}

QCoro::Task<void> FolderAccess::release(QString) { co_return; }

QCoro::Task<QString> PathFolderAccess::remember(QString path) { co_return path; }

FolderGrantStore::FolderGrantStore(std::function<QString()> file, bool migrated)
    : file_(std::move(file)), migrated_(migrated) {}

std::shared_ptr<FolderGrantStore> FolderGrantStore::memoryOnly() {
  auto store = std::make_shared<FolderGrantStore>(nullptr, true);
  // With loading marked as started and the latch open, load() returns without calling read(). The
  // migrated flag passed above makes migrateNow return 0 at once.
  store->loadStarted_ = true;
  store->loaded_->open();
  return store;
}

QCoro::Task<void> FolderGrantStore::load() {
  if (!loadStarted_) {
    // Set before the first wait, so a second caller arriving during the read skips this block and
    // waits at the latch below. That keeps the file from being read twice.
    loadStarted_ = true;
    QCoro::Task<bool> reading = read();
    co_await std::move(reading);
    loaded_->open();
  }
  // The local copy keeps the latch alive for the whole wait, even if the store itself goes away.
  auto loaded = loaded_;
  QCoro::Task<void> waiting = loaded->wait();
  co_await std::move(waiting);
}

// Fills the list and flags from the file and turns parse and format errors into an empty list plus
// a pending set-aside. The result tells whether a file was there, not whether it could be used;
// load() ignores it.
QCoro::Task<bool> FolderGrantStore::read() {
  if (!file_) co_return false;
  const QString file = file_();
  if (!QFileInfo::exists(file)) co_return false;
  try {
    const cappedjson::JsonReadResult read = cappedjson::readCappedJsonFile(file);
    if (!read.ok()) throw std::runtime_error(read.message.toStdString());
    const nlohmann::json& json = read.value;
    // A top level that is not an object yields end(), so the checks below can treat it like a
    // missing "version".
    const auto version = json.is_object() ? json.find("version") : json.end();
    const bool integerVersion = json.is_object() && version != json.end() && version->is_number_integer();
    if (integerVersion && version->get<qint64>() > kVersion) {
      // This stops save() before it queues a write. Setting migrated_ as well keeps the migration
      // from filling the empty list; for example, a file with version 2 gives no grants, no
      // migration and no write.
      readOnly_ = true;
      migrated_ = true;
      diagnostics::AppLog::event(QStringLiteral("folder grants"),
                                 QStringLiteral("the grants file is version %1, newer than %2: left as it is, grants "
                                                "kept in memory for this launch")
                                     .arg(version->get<qint64>())
                                     .arg(kVersion));
      co_return true;
    }
    const auto grants = json.is_object() ? json.find("grants") : json.end();
    if (!integerVersion || version->get<qint64>() != kVersion || grants == json.end() || !grants->is_array()) {
      throw std::runtime_error("not a version 1 grants file");
    }
    std::vector<FolderGrant> found;
    for (const auto& entry : *grants) {
      // One bad entry is skipped and the rest are kept. As each save writes the whole list, a
      // skipped entry is gone from the file after the next write.
      if (std::optional<FolderGrant> grant = FolderGrant::fromJson(nlohmann::ordered_json(entry))) {
        found.push_back(std::move(*grant));
      }
    }
    // Assigned only after the whole array has been walked, so an exception on the way never leaves
    // half a list in place.
    grants_ = std::move(found);
    const auto migrated = json.find("migrated");
    // A missing flag or one that is not a boolean counts as false, which lets the migration run.
    migrated_ = migrated != json.end() && migrated->is_boolean() && migrated->get<bool>();
  } catch (const std::exception& e) {
    // The store carries on empty and not migrated, so the migration can build the grants again.
    // The damaged file stays in place until the first write moves it aside.
    grants_.clear();
    migrated_ = false;
    setAside_ = true;
    diagnostics::AppLog::error(QStringLiteral("folder grants: load"), e);
  }
  co_return true;
}

QCoro::Task<void> FolderGrantStore::save(std::vector<FolderGrant> grants, std::optional<bool> migrated) {
  if (!loadStarted_) {
    // A later load never reads the file over this list.
    loadStarted_ = true;
    loaded_->open();
  }
  // Memory changes before the write is queued, so grants() shows the new list at once and keeps it
  // even if the write fails.
  grants_ = std::move(grants);
  // Without a value the stored flag stays as it was; only a caller that passes one changes it.
  if (migrated) migrated_ = *migrated;
  if (!file_ || readOnly_) co_return;
  // The text is made now, not when the queue gets to it. Two saves in quick succession thus write
  // their own states in order, and the file ends with the later one.
  QByteArray json = grantsJson(grants_, migrated_);
  std::function<QCoro::Task<void>()> writing = [this, json] { return write(json); };
  QCoro::Task<void> queued = writes_.run<void>(std::move(writing));
  co_await std::move(queued);
}

QCoro::Task<void> FolderGrantStore::write(QByteArray json) {
  const QString file = file_();
  if (setAside_) {
    setAsideDamaged(file);
    // Cleared only after the move succeeded. If the move throws, the flag stays set and the next
    // write tries again before touching the file.
    setAside_ = false;
  }
  writeGrantsFile(file, json);
  co_return;
}

namespace {

// A path as its root ("/", "d:\\", "\\\\" or empty for a relative path) and its
// segments, "." dropped and ".." resolved.
struct SplitPath {
  // A root that is not empty ends with its separator, so joined() can put the segments directly
  // behind it.
  QString root;
  QStringList segments;
};

// Adds one segment and resolves it against those before it. The relative path "a/../../b" goes
// from [a] to [] to [..] to [.., b]: a ".." with nothing left to cancel is kept, since it still
// has meaning in a relative path.
void appendSegment(QStringList& segments, const QString& segment) {
  if (segment.isEmpty() || segment == QLatin1String(".")) return;
  if (segment == QLatin1String("..")) {
    if (!segments.isEmpty() && segments.last() != QLatin1String("..")) {
      segments.removeLast();
      return;
    }
  }
  segments << segment;
}

SplitPath splitWindows(QString path) {
  path.replace(u'/', u'\\');
  SplitPath out;
  QString rest = path;
  // The three prefix tests must run from longest to shortest, because a path that matches one also
  // begins with those after it. "\\?\UNC\srv\books" and "\\srv\books" both end up with the root
  // "\\" and the segments srv and books, and so share a key.
  if (rest.startsWith(QLatin1String("\\\\?\\UNC\\"), Qt::CaseInsensitive)) {
    out.root = QStringLiteral("\\\\");
    rest = rest.mid(8);
  } else if (rest.startsWith(QLatin1String("\\\\?\\"))) {
    // The root stays empty here so that the drive test below can still find it: "\\?\D:\Books"
    // becomes "D:\" and Books.
    rest = rest.mid(4);
  } else if (rest.startsWith(QLatin1String("\\\\"))) {
    out.root = QStringLiteral("\\\\");
    rest = rest.mid(2);
  }
  if (out.root.isEmpty()) {
    if (rest.size() >= 2 && rest[1] == u':' && rest[0].isLetter()) {
      out.root = rest.left(2) + u'\\';
      rest = rest.mid(2);
    } else if (rest.startsWith(u'\\')) {
      out.root = QStringLiteral("\\");
    }
  }
  // Skipping empty parts is what removes doubled and trailing separators.
  for (const QString& segment : rest.split(u'\\', Qt::SkipEmptyParts)) appendSegment(out.segments, segment);
  return out;
}

SplitPath splitPosix(const QString& path) {
  SplitPath out;
  if (path.startsWith(u'/')) out.root = QStringLiteral("/");
  for (const QString& segment : path.split(u'/', Qt::SkipEmptyParts)) appendSegment(out.segments, segment);
  // Above the root is the root.
  if (!out.root.isEmpty()) {
    while (!out.segments.isEmpty() && out.segments.first() == QLatin1String("..")) out.segments.removeFirst();
  }
  return out;
}

SplitPath split(const QString& path, GrantPathRules rules) {
  return rules == GrantPathRules::windows ? splitWindows(path) : splitPosix(path);
}

// Puts a split path back together as text that splits into the same parts again. An empty relative
// path becomes "." under the POSIX rules and stays empty under the Windows rules; both split back
// to no segments.
QString joined(const SplitPath& parts, GrantPathRules rules) {
  const QChar separator = rules == GrantPathRules::windows ? u'\\' : u'/';
  const QString body = parts.segments.join(separator);
  if (parts.root.isEmpty() && body.isEmpty()) return rules == GrantPathRules::posix ? QStringLiteral(".") : QString();
  return parts.root + body;
}

// The key is itself a valid path, which parentGrantKey relies on when it splits a key again. Under
// the Windows rules "D:\Books" and "d:/books/" both give "d:\books".
QString keyOfSplit(const SplitPath& parts, GrantPathRules rules) {
  const QString path = joined(parts, rules);
  return rules == GrantPathRules::windows ? path.toLower() : path;
}

// A network share's root is its server and share; nothing lies above them.
qsizetype fixedSegments(const SplitPath& parts, GrantPathRules rules) {
  // For "\\srv\books\a" the segments srv and books are fixed, so the way up ends at "\\srv\books".
  return rules == GrantPathRules::windows && parts.root == QLatin1String("\\\\") ? 2 : 0;
}

}  // namespace

GrantPathRules pathRulesOf(const QString& path) {
  if (path.startsWith(QLatin1String("\\\\"))) return GrantPathRules::windows;
  // The length test comes first because the three characters are indexed after it. "C:" alone is
  // too short and counts as POSIX, while "c:/x" counts as Windows.
  const bool drive = path.size() >= 3 && path[0].isLetter() && path[1] == QLatin1Char(':') &&
                     (path[2] == QLatin1Char('\\') || path[2] == QLatin1Char('/'));
  return drive ? GrantPathRules::windows : GrantPathRules::posix;
}

QString normalizedGrantPath(const QString& path, GrantPathRules rules) { return joined(split(path, rules), rules); }

QString grantKey(const QString& path, GrantPathRules rules) { return keyOfSplit(split(path, rules), rules); }

namespace {

// At the top the parts come back unchanged. Loops that climb from folder to folder end when parent
// and child are equal, so this must hold for every kind of root.
SplitPath parentOf(SplitPath parts, GrantPathRules rules) {
  if (parts.segments.size() > fixedSegments(parts, rules)) parts.segments.removeLast();
  return parts;
}

}  // namespace

QString parentGrantKey(const QString& key, GrantPathRules rules) {
  return keyOfSplit(parentOf(split(key, rules), rules), rules);
}

// Compares whole segments, not text prefixes: "/a" covers "/a/b" but not "/ab", because the first
// segment of "/ab" is "ab".
bool atOrUnder(const QString& path, const QString& folder, GrantPathRules rules) {
  const SplitPath inner = split(path, rules);
  SplitPath outer = split(folder, rules);
  if (inner.segments.size() < outer.segments.size()) return false;
  // The path is cut to the folder's depth before the keys are compared. For "/a/b/c" and the
  // folder "/a" the head is "/a"; for the folder "/" it is just the root, which matches every
  // absolute POSIX path.
  SplitPath head{inner.root, inner.segments.mid(0, outer.segments.size())};
  return keyOfSplit(head, rules) == keyOfSplit(outer, rules);
}

std::optional<QString> rebasedPath(const QString& path, const QString& oldFolder, const QString& newFolder,
                                   GrantPathRules rules) {
  if (!atOrUnder(path, oldFolder, rules)) return std::nullopt;
  const SplitPath inner = split(path, rules);
  // The count of old folder segments is also the number to drop from the path. Moving
  // "/old/a/b.mp3" from "/old" to "/new/x" drops one and appends a and b.mp3, giving
  // "/new/x/a/b.mp3".
  const qsizetype depth = split(oldFolder, rules).segments.size();
  SplitPath target = split(newFolder, rules);
  for (const QString& segment : inner.segments.mid(depth)) appendSegment(target.segments, segment);
  return joined(target, rules);
}

// The other options keep their defaults: POSIX rules and a cap of five seconds.
FolderGrants::FolderGrants(std::shared_ptr<FolderAccess> access, std::shared_ptr<FolderGrantStore> store, Clock clock)
    : FolderGrants(std::move(access), std::move(store), Options{std::move(clock)}) {}

FolderGrants::FolderGrants(std::shared_ptr<FolderAccess> access, std::shared_ptr<FolderGrantStore> store,
                           Options options)
    : access_(std::move(access)), store_(std::move(store)), options_(std::move(options)) {
  // remember() calls the clock without a test, and calling an empty std::function throws.
  if (!options_.clock) options_.clock = [] { return QDateTime::currentMSecsSinceEpoch(); };
}

// Puts the load and then the operation into one turn of the queue, so a second operation cannot
// start between one's reading of the list and its saving. Code running inside a turn must call the
// ...Now methods directly: waiting there for a public queued method would mean waiting for a turn
// that cannot come before its own has ended.
template <class T>
QCoro::Task<T> FolderGrants::serial(std::function<QCoro::Task<T>()> operation) {
  std::function<QCoro::Task<T>()> loaded = [this, operation]() -> QCoro::Task<T> {
    QCoro::Task<void> loading = store_->load();
    co_await std::move(loading);
    QCoro::Task<T> running = operation();
    co_return co_await std::move(running);
  };
  QCoro::Task<T> queued = serial_.run<T>(std::move(loaded));
  co_return co_await std::move(queued);
}

// The same path for operations without a result. An explicit specialisation has to stand before
// the first use of serial<void>, which is in grantAll below.
template <>
QCoro::Task<void> FolderGrants::serial(std::function<QCoro::Task<void>()> operation) {
  std::function<QCoro::Task<void>()> loaded = [this, operation]() -> QCoro::Task<void> {
    QCoro::Task<void> loading = store_->load();
    co_await std::move(loading);
    QCoro::Task<void> running = operation();
    co_await std::move(running);
  };
  QCoro::Task<void> queued = serial_.run<void>(std::move(loaded));
  co_await std::move(queued);
}

QCoro::Task<void> FolderGrants::grantAll(QStringList paths) {
  QCoro::Task<void> queued = serial<void>([this, paths] { return grantAllNow(paths); });
  co_await std::move(queued);
}

// Stores all new grants with a single save, placed behind the existing ones. When everything was
// covered already, nothing is written.
QCoro::Task<void> FolderGrants::grantAllNow(QStringList paths) {
  QCoro::Task<std::vector<FolderGrant>> adding = addUncovered(std::move(paths));
  const std::vector<FolderGrant> added = co_await std::move(adding);
  if (added.empty()) co_return;
  std::vector<FolderGrant> all = store_->grants();
  all.insert(all.end(), added.begin(), added.end());
  QCoro::Task<void> saving = save(std::move(all));
  co_await std::move(saving);
}

QCoro::Task<std::optional<FolderGrant>> FolderGrants::grant(QString path, std::optional<FolderGrant> unreachable) {
  if (path.isEmpty()) co_return std::nullopt;
  QCoro::Task<std::optional<FolderGrant>> queued =
      serial<std::optional<FolderGrant>>([this, path, unreachable] { return grantNow(path, unreachable); });
  co_return co_await std::move(queued);
}

QCoro::Task<std::optional<FolderGrant>> FolderGrants::grantNow(QString path, std::optional<FolderGrant> unreachable) {
  std::vector<FolderGrant> considered;
  for (const FolderGrant& g : store_->grants()) {
    // The grant being replaced is left out by token, so it cannot answer for its own folder. It is
    // only ignored here and stays in the store's list.
    if (!unreachable || g.token != unreachable->token) considered.push_back(g);
  }
  const std::map<QString, FolderGrant> index = indexOf(considered);
  if (const FolderGrant* found = coveringIn(index, keyOf(path))) {
    // Marking the found grant as touched keeps a later sweep in this launch from giving it back.
    touched_.insert(keyOf(found->path));
    co_return *found;
  }
  // A failure of the permission layer passes through to the caller here, unlike in addUncovered,
  // which logs it and goes on.
  QCoro::Task<FolderGrant> remembering = remember(path);
  const FolderGrant fresh = co_await std::move(remembering);
  // The layer gave the same access again, as plain paths do when the same path is picked. Storing
  // it would put two grants with one token into the list.
  if (unreachable && fresh.token == unreachable->token) co_return *unreachable;
  std::vector<FolderGrant> all = store_->grants();
  all.push_back(fresh);
  QCoro::Task<void> saving = save(std::move(all));
  co_await std::move(saving);
  co_return fresh;
}

// Reads the list as it stands, outside the queue, so before the store has loaded it finds nothing.
// It returns a copy because the index it searches ends with the call.
std::optional<FolderGrant> FolderGrants::covering(const QString& path) const {
  const std::map<QString, FolderGrant> index = indexOf(store_->grants());
  const FolderGrant* found = coveringIn(index, keyOf(path));
  if (!found) return std::nullopt;
  return *found;
}

QCoro::Task<qint64> FolderGrants::rebase(FolderGrant grant, QString newPath, Relocate relocate, bool unreachable) {
  QCoro::Task<qint64> queued = serial<qint64>(
      [this, grant, newPath, relocate, unreachable] { return rebaseNow(grant, newPath, relocate, unreachable); });
  co_return co_await std::move(queued);
}

namespace {

// Failures end here in the log, so giving back a token never stops the operation that has already
// replaced or dropped it. The shared pointer keeps the layer alive when this runs detached.
QCoro::Task<void> releaseToken(std::shared_ptr<FolderAccess> access, QString token) {
  try {
    QCoro::Task<void> releasing = access->release(token);
    co_await std::move(releasing);
  } catch (...) {
    diagnostics::AppLog::error(QStringLiteral("folder grants: release"), std::current_exception());
  }
}

}  // namespace

QCoro::Task<qint64> FolderGrants::rebaseNow(FolderGrant grant, QString newPath, Relocate relocate, bool unreachable) {
  const std::vector<FolderGrant> stored = store_->grants();
  // Grants are matched by token, not path, so the caller has to hold the current token.
  const auto old = std::find_if(stored.begin(), stored.end(), [&](const FolderGrant& g) { return g.token == grant.token; });
  if (old == stored.end()) co_return 0;
  const FolderGrant previous = *old;
  // The audio locators move before the grant does. If relocate fails, the exception leaves the
  // stored list as it was.
  QCoro::Task<qint64> relocating = relocate(grant.path, newPath);
  const qint64 moved = co_await std::move(relocating);
  std::vector<FolderGrant> others;
  for (const FolderGrant& g : store_->grants()) {
    if (g.token != grant.token) others.push_back(g);
  }
  const QString newKey = keyOf(newPath);
  if (unreachable) {
    // The index outlives the pointer into it.
    const std::map<QString, FolderGrant> index = indexOf(others);
    // The grant that covers the new place takes over for the dropped one, so it is marked as in
    // use for the sweep.
    if (const FolderGrant* found = coveringIn(index, newKey)) touched_.insert(keyOf(found->path));
    QCoro::Task<void> saving = save(std::move(others));
    co_await std::move(saving);
    QCoro::Task<void> releasing = releaseToken(access_, grant.token);
    co_await std::move(releasing);
    co_return moved;
  }
  // Only the path changes. Token and creation time come from the stored grant, not from the copy
  // the caller passed.
  const FolderGrant followed{previous.token, newPath, previous.createdAtMs};
  touched_.insert(newKey);
  const bool keyTaken =
      std::any_of(others.begin(), others.end(), [&](const FolderGrant& g) { return keyOf(g.path) == newKey; });
  std::vector<FolderGrant> list;
  // Another grant already has the new key. The followed one goes last because indexOf lets the
  // later entry win, so covering() then finds this one.
  if (keyTaken) {
    list = std::move(others);
    list.push_back(followed);
  } else {
    bool placed = false;
    for (const FolderGrant& g : store_->grants()) {
      if (g.token != grant.token) {
        list.push_back(g);
      } else if (!placed) {
        list.push_back(followed);
        placed = true;
      }
    }
  }
  QCoro::Task<void> saving = save(std::move(list));
  co_await std::move(saving);
  co_return moved;
}

namespace {

// One grant's resolution at launch. `done` is set once the wait is over:
// from then on what the resolution finds changes nothing.
struct LaunchResolve {
  FolderGrant grant;
  std::optional<ResolvedAccess> access;
  std::optional<QString> renewed;
  bool done = false;
};

QCoro::Task<void> resolveAtLaunch(std::shared_ptr<FolderAccess> access, std::shared_ptr<LaunchResolve> record,
                                  std::function<void()> finished) {
  try {
    QCoro::Task<std::optional<ResolvedAccess>> resolving = access->resolve(record->grant.token);
    const std::optional<ResolvedAccess> resolved = co_await std::move(resolving);
    // The answer is recorded before any renewal is tried. If the renewal then fails, the folder
    // still counts as reached under its old token.
    if (!record->done) record->access = resolved;
    if (resolved && resolved->stale && !record->done) {
      QCoro::Task<QString> remembering = access->remember(resolved->path);
      const QString token = co_await std::move(remembering);
      // A layer that gives the plain path back, or the old token, has nothing new to store.
      if (token != resolved->path && token != record->grant.token) {
        // The new token must resolve once before it may replace the old one.
        QCoro::Task<std::optional<ResolvedAccess>> checking = access->resolve(token);
        const std::optional<ResolvedAccess> again = co_await std::move(checking);
        if (again) {
          // The wait may have ended while the renewal was running. Nobody will store the new token
          // then, so it is given back.
          if (record->done) {
            QCoro::Task<void> releasing = releaseToken(access, token);
            co_await std::move(releasing);
          } else {
            record->renewed = token;
          }
        }
      }
    }
  } catch (...) {
    diagnostics::AppLog::error(QStringLiteral("folder grants: resolve"), std::current_exception());
  }
  // Stands behind the catch so that failures are counted too; a missed call would hold up the
  // report until the cap.
  finished();
}

}  // namespace

QCoro::Task<FolderAccessReport> FolderGrants::resolveAll() {
  QCoro::Task<FolderAccessReport> queued = serial<FolderAccessReport>([this] { return resolveAllNow(); });
  co_return co_await std::move(queued);
}

QCoro::Task<FolderAccessReport> FolderGrants::resolveAllNow() {
  const std::vector<FolderGrant> grants = store_->grants();
  // With no grants the counter below would start at 0 and never be counted down to it, so the
  // launch would wait out the whole cap.
  if (grants.empty()) co_return FolderAccessReport{};
  std::vector<std::shared_ptr<LaunchResolve>> records;
  for (const FolderGrant& g : grants) records.push_back(std::make_shared<LaunchResolve>(LaunchResolve{g, {}, {}, false}));

  auto over = std::make_shared<storage::Latch>();
  // Set to the full number before the first resolution starts. QCoro tasks run at once up to their
  // first wait, so some may finish inside the loop that starts them.
  auto left = std::make_shared<size_t>(records.size());
  // Latch and counter are held by shared pointers because a resolution may finish long after this
  // method has returned.
  const std::function<void()> finished = [over, left] {
    if (--*left == 0) over->open();
  };
  QTimer::singleShot(options_.resolveCap, over.get(), [over] { over->open(); });
  for (const auto& record : records) diagnostics::runDetached(resolveAtLaunch(access_, record, finished));
  QCoro::Task<void> waiting = over->wait();
  co_await std::move(waiting);
  // Closes the records before they are read. With three grants of which two answered in time, the
  // third is reported as unreachable and its late answer changes nothing.
  for (const auto& record : records) record->done = true;

  FolderAccessReport report;
  std::vector<FolderGrant> updated = grants;
  bool renewed = false;
  for (size_t i = 0; i < records.size(); ++i) {
    const LaunchResolve& record = *records[i];
    if (!record.access) {
      report.unreachable.push_back(record.grant);
      continue;
    }
    FolderGrant current = record.grant;
    if (record.renewed) {
      current.token = *record.renewed;
      // Records, grants and updated share one order, so the index leads back to the entry to
      // replace.
      updated[i] = current;
      renewed = true;
      diagnostics::runDetached(releaseToken(access_, record.grant.token));
    }
    // Comparing keys keeps mere differences in spelling, such as a trailing separator, from being
    // reported as a move.
    if (keyOf(record.access->path) != keyOf(record.grant.path)) {
      // The report carries the renewed token, since rebase looks the grant up by token and would
      // not find the old one.
      report.moved.push_back(MovedFolder{current, record.access->path});
    }
  }
  if (renewed) {
    QCoro::Task<void> saving = save(std::move(updated));
    co_await std::move(saving);
  }
  co_return report;
}

namespace {

// A source that was not set counts as empty; a failing one passes its exception on.
template <class T>
QCoro::Task<T> fetch(const std::function<QCoro::Task<T>()>& source) {
  if (!source) co_return T{};
  QCoro::Task<T> fetching = source();
  co_return co_await std::move(fetching);
}

}  // namespace

QCoro::Task<int> FolderGrants::migrate(FolderGrantSources sources) {
  QCoro::Task<int> queued = serial<int>([this, sources] { return migrateNow(sources); });
  co_return co_await std::move(queued);
}

QCoro::Task<int> FolderGrants::migrateNow(FolderGrantSources sources) {
  if (store_->migrated()) co_return 0;
  // All sources are read before the first folder is remembered. If one fails, no grant has been
  // made, the flag stays false and a later call starts over.
  const QStringList roots = co_await fetch(sources.libraryRoots);
  const std::optional<QString> download = co_await fetch(sources.downloadFolder);
  const QStringList audio = co_await fetch(sources.audioFiles);
  // Library folders come first, so audio folders inside them are already covered when their turn
  // comes and get no grant of their own.
  QStringList folders = roots;
  if (download && !download->isEmpty()) folders << *download;
  for (const QString& file : audio) {
    if (file.isEmpty()) continue;
    if (sources.booksFolder && !sources.booksFolder->isEmpty() && atOrUnder(file, *sources.booksFolder, options_.rules)) {
      continue;  // the application's own copy
    }
    // "/music/a/b.mp3" asks for "/music/a". Many files in one folder repeat it, and addUncovered
    // grants it just once.
    folders << joined(parentOf(split(file, options_.rules), options_.rules), options_.rules);
  }
  QCoro::Task<std::vector<FolderGrant>> adding = addUncovered(folders);
  const std::vector<FolderGrant> added = co_await std::move(adding);
  std::vector<FolderGrant> all = store_->grants();
  all.insert(all.end(), added.begin(), added.end());
  // Saved even when nothing was added, because the flag is what keeps the migration from running
  // again.
  QCoro::Task<void> saving = save(std::move(all), true);
  co_await std::move(saving);
  co_return int(added.size());
}

QCoro::Task<int> FolderGrants::sweep(FolderGrantSources sources, QDateTime launchedAt) {
  const qint64 launchedAtMs = launchedAt.toMSecsSinceEpoch();
  QCoro::Task<int> queued = serial<int>([this, sources, launchedAtMs] { return sweepNow(sources, launchedAtMs); });
  co_return co_await std::move(queued);
}

QCoro::Task<int> FolderGrants::sweepNow(FolderGrantSources sources, qint64 launchedAtMs) {
  const auto spared = [this, launchedAtMs](const FolderGrant& g) {
    // A grant made at the very millisecond of the launch is spared too.
    return g.createdAtMs >= launchedAtMs || touched_.count(keyOf(g.path)) > 0;
  };
  const std::vector<FolderGrant> grants = store_->grants();
  // Returns before any source is read, and also for an empty list, for which all_of is true.
  if (std::all_of(grants.begin(), grants.end(), spared)) co_return 0;
  const std::optional<QString> download = co_await fetch(sources.downloadFolder);
  const QStringList audio = co_await fetch(sources.audioFiles);
  const QStringList roots = co_await fetch(sources.libraryRoots);
  QStringList needed;
  if (download) needed << *download;
  needed << audio << roots;
  // Every grant on the way up from a needed path is needed, not only the
  // nearest.
  std::set<QString> neededKeys;
  for (const QString& path : needed) {
    if (path.isEmpty()) continue;
    QString key = keyOf(path);
    // "/m/a/b.mp3" adds itself, "/m/a", "/m" and "/". A second file "/m/a/c.mp3" adds only itself
    // and stops at "/m/a", since a key in the set already has all its ancestors there.
    while (neededKeys.insert(key).second) {
      const QString parent = parentGrantKey(key, options_.rules);
      if (parent == key) break;
      key = parent;
    }
  }
  std::vector<FolderGrant> kept;
  int dropped = 0;
  // The loop walks the store's own list across waits, so nothing may save to the store until it
  // ends. The serial queue keeps this object's other operations out.
  for (const FolderGrant& g : store_->grants()) {
    if (spared(g) || neededKeys.count(keyOf(g.path))) {
      kept.push_back(g);
      continue;
    }
    // releaseToken swallows failures, so the grant is dropped and counted even when the layer
    // could not give it back.
    QCoro::Task<void> releasing = releaseToken(access_, g.token);
    co_await std::move(releasing);
    ++dropped;
  }
  if (dropped > 0) {
    QCoro::Task<void> saving = save(std::move(kept));
    co_await std::move(saving);
  }
  co_return dropped;
}

// Makes the missing grants but does not store them: the caller has to append the result and save
// it.
QCoro::Task<std::vector<FolderGrant>> FolderGrants::addUncovered(QStringList paths) {
  std::map<QString, FolderGrant> index = indexOf(store_->grants());
  std::vector<FolderGrant> added;
  for (const QString& path : paths) {
    if (path.isEmpty()) continue;
    const QString key = keyOf(path);
    if (const FolderGrant* found = coveringIn(index, key)) {
      touched_.insert(keyOf(found->path));
      continue;
    }
    try {
      QCoro::Task<FolderGrant> remembering = remember(path);
      FolderGrant grant = co_await std::move(remembering);
      // The index grows along with the grants. Given "/a" and then "/a/b", the second finds the
      // first and is skipped.
      index.insert_or_assign(key, grant);
      added.push_back(std::move(grant));
    } catch (const std::exception& e) {
      // One folder that cannot be remembered does not keep the others from being granted.
      diagnostics::AppLog::error(QStringLiteral("folder grants: remember"), e);
    }
  }
  co_return added;
}

QCoro::Task<FolderGrant> FolderGrants::remember(QString path) {
  QCoro::Task<QString> remembering = access_->remember(path);
  const QString token = co_await std::move(remembering);
  // Marked only after the layer has answered, so a path that failed is not taken as in use.
  touched_.insert(keyOf(path));
  co_return FolderGrant{token, path, options_.clock()};
}

// A failed write is logged and goes no further. The store has already taken the new list by then,
// so the operation carries on with it for this launch.
QCoro::Task<void> FolderGrants::save(std::vector<FolderGrant> grants, std::optional<bool> migrated) {
  try {
    QCoro::Task<void> saving = store_->save(std::move(grants), migrated);
    co_await std::move(saving);
  } catch (const std::exception& e) {
    diagnostics::AppLog::error(QStringLiteral("folder grants: save"), e);
  }
}

std::map<QString, FolderGrant> FolderGrants::indexOf(const std::vector<FolderGrant>& grants) const {
  std::map<QString, FolderGrant> index;
  // When two grants share a key, the later one in the list wins; rebaseNow relies on this.
  for (const FolderGrant& grant : grants) index.insert_or_assign(keyOf(grant.path), grant);
  return index;
}

// Climbs from the key to the root and returns the first hit, which is the nearest grant. With
// grants for "/" and "/m", the key "/m/a/x.mp3" tries itself, "/m/a" and then "/m". The result
// points into the index, so the index must outlive it.
const FolderGrant* FolderGrants::coveringIn(const std::map<QString, FolderGrant>& index, const QString& key) const {
  QString current = key;
  while (true) {
    if (const auto found = index.find(current); found != index.end()) return &found->second;
    const QString parent = parentGrantKey(current, options_.rules);
    // A root is its own parent, which ends the climb when nothing was found.
    if (parent == current) return nullptr;
    current = parent;
  }
}

const services::Provider<std::shared_ptr<FolderAccess>> folderAccessProvider{
    "folderAccessProvider", [](services::Ref&) -> std::shared_ptr<FolderAccess> {
      return std::make_shared<PathFolderAccess>();
    }};

const services::Provider<std::shared_ptr<FolderGrants>> folderGrantsProvider{
    "folderGrantsProvider", [](services::Ref& ref) {
      return std::make_shared<FolderGrants>(ref.watch(folderAccessProvider), FolderGrantStore::memoryOnly());
    }};

const services::Provider<FolderAccessReport> folderAccessReportProvider{"folderAccessReportProvider",
                                                                        [](services::Ref&) { return FolderAccessReport{}; }};

}  // namespace vn::libraryimport
