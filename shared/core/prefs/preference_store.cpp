// Loading, typed access and the coalescing background save of the store.
#include "shared/core/prefs/preference_store.h"
#include "shared/core/prefs/set_aside_preferences.h"

#include "shared/core/diagnostics/app_log.h"
#include "shared/core/storage/atomic_file.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/path_source.h"
#include "shared/core/storage/serial_worker.h"
#include "shared/core/util/capped_json/capped_json.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QPromise>

#include <nlohmann/json.hpp>

#include <atomic>
#include <cmath>
#include <map>
#include <stdexcept>

namespace vn::prefs {

namespace {

// Keeps the preferences in a map in memory and mirrors it to one JSON file. Opening a file loads
// it whole, and the getters answer from the map. A change alters the map at once; persist then
// serialises the whole map and hands the bytes to the writer, whose worker thread saves the newest
// snapshot and completes the waiting futures. A failed save therefore fails the caller's task
// while the new value stays in memory. A store without a path has no writer and skips saving.
constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;

// Null, objects and lists with a non-string item give none; load leaves such entries out of the
// map, and so they are missing from the next save.
std::optional<PrefValue> fromJson(const nlohmann::json& v) {
  if (v.is_boolean()) return PrefValue(v.get<bool>());
  if (v.is_number_integer()) return PrefValue(static_cast<qint64>(v.get<std::int64_t>()));
  if (v.is_number_float()) return PrefValue(v.get<double>());
  if (v.is_string()) return PrefValue(QString::fromStdString(v.get<std::string>()));
  if (v.is_array()) {
    QStringList list;
    for (const auto& item : v) {
      if (!item.is_string()) return std::nullopt;
      list << QString::fromStdString(item.get<std::string>());
    }
    return PrefValue(list);
  }
  return std::nullopt;
}

nlohmann::json toJson(const PrefValue& value) {
  return std::visit(
      [](const auto& v) -> nlohmann::json {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, QString>) {
          return v.toStdString();
        } else if constexpr (std::is_same_v<V, QStringList>) {
          auto list = nlohmann::json::array();
          for (const QString& s : v) list.push_back(s.toStdString());
          return list;
        } else if constexpr (std::is_same_v<V, qint64>) {
          // The cast is there because qint64 and std::int64_t can be different types of the same
          // width.
          return static_cast<std::int64_t>(v);
        } else {
          return v;
        }
      },
      value);
}

QByteArray serialise(const PrefMap& values) {
  nlohmann::json json = nlohmann::json::object();
  for (const auto& [key, value] : values) json[key.toStdString()] = toJson(value);
  // Writes compact text on one line. Invalid UTF-8 is replaced instead of throwing, so one bad
  // string cannot stop the save of the other values.
  const std::string text = json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// Reads the file; throws when it exists but cannot be read or parsed.
PrefMap load(const QString& path) {
  QFile file(path);
  // A missing file is an empty set of preferences, not a failure, so nothing is set aside for it.
  if (!file.exists()) return {};
  const auto read = cappedjson::readCappedJsonFile(path, {.maxBytes = kMaxFileBytes});
  if (!read.ok()) throw std::runtime_error(read.message.toStdString());
  const nlohmann::json& json = read.value;
  if (!json.is_object()) throw std::runtime_error("not a JSON object");
  PrefMap values;
  for (const auto& [key, value] : json.items()) {
    if (auto v = fromJson(value)) values.emplace(QString::fromStdString(key), std::move(*v));
  }
  return values;
}

}  // namespace

// Saves snapshots in order; a snapshot overtaken by a newer one is not written,
// and its waiters complete with the newer write. Each future holds the
// failure text, empty on success (a future carrying an exception would not
// wake its awaiting coroutine).
struct PreferenceStore::Writer {
  // Number of the newest snapshot, stored by save and read on the worker thread, hence atomic.
  std::atomic<std::uint64_t> latest{0};
  std::uint64_t generation = 0;  // main thread
  std::vector<std::shared_ptr<QPromise<QString>>> waiting;  // writer thread
  storage::SerialWorker worker;  // last: stops before the fields above go

  // While snapshot 1 is being written, 2 and 3 may be posted. Job 2 then sees latest at 3 and
  // leaves its promise in the list; job 3 writes its bytes and completes both promises with the
  // same result.
  QFuture<QString> save(const QString& path, QByteArray bytes) {
    const std::uint64_t mine = ++generation;
    // Raised before the job is posted, so a running job never finds a number below its own.
    latest.store(mine);
    auto promise = std::make_shared<QPromise<QString>>();
    promise->start();
    QFuture<QString> future = promise->future();
    worker.post([this, path, bytes = std::move(bytes), mine, promise] {
      // Joins the list before the check, so that an overtaken save is still completed by the newer
      // job, which save posts right after raising the number.
      waiting.push_back(promise);
      if (mine < latest.load()) return;
      QString failure;
      try {
        storage::writeFileAtomically(path, bytes);
      } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
      }
      for (auto& p : waiting) {
        p->addResult(failure);
        p->finish();
      }
      waiting.clear();
    });
    return future;
  }
};

PreferenceStore::PreferenceStore(std::optional<QString> path) : path_(std::move(path)) {
  if (path_) writer_ = std::make_shared<Writer>();
}

PreferenceStore::~PreferenceStore() {
  if (writer_) writer_->worker.drain();
}

std::shared_ptr<PreferenceStore> PreferenceStore::openInDataFolder(const storage::AppPaths& paths) {
  const QString folder = paths.source()->applicationSupport();
  return openFile(QDir(folder).filePath(QStringLiteral("preferences.json")));
}

namespace {

// Preference files set aside by this process, by the path they were read from.
std::map<QString, QString>& setAsideFiles() {
  // Has no lock, so opening stores and asking for set-aside files belong on one thread.
  static std::map<QString, QString> files;
  return files;
}

}  // namespace

std::optional<QString> preferencesSetAsideFrom(const QString& path) {
  const auto found = setAsideFiles().find(path);
  if (found == setAsideFiles().end()) return std::nullopt;
  return found->second;
}

// An unreadable file does not fail the opening: the store starts empty and the old file is moved
// out of the way.
std::shared_ptr<PreferenceStore> PreferenceStore::openFile(const QString& path) {
  std::shared_ptr<PreferenceStore> store(new PreferenceStore(path));
  // Forgets the result of an earlier opening, so that a file which loads this time is not reported
  // as set aside.
  setAsideFiles().erase(path);
  try {
    store->values_ = load(path);
  } catch (const std::exception& e) {
    QString aside;
    try {
      // Must happen before the first save, which would otherwise overwrite the unreadable file
      // with the nearly empty map.
      aside = storage::setAsideUnreadable(path);
      if (!aside.isEmpty()) setAsideFiles()[path] = aside;
    } catch (const std::exception& moveError) {
      // From here the variable holds the reason the move failed, for the log line; no set-aside
      // file is recorded.
      aside = QString::fromUtf8(moveError.what());
    }
    diagnostics::AppLog::error(QStringLiteral("prefs"),
                               QStringLiteral("Unreadable preference file (%1); set aside as %2")
                                   .arg(QString::fromUtf8(e.what()), aside));
  }
  return store;
}

std::shared_ptr<PreferenceStore> PreferenceStore::inMemory(PrefMap initial) {
  std::shared_ptr<PreferenceStore> store(new PreferenceStore(std::nullopt));
  store->values_ = std::move(initial);
  return store;
}

bool PreferenceStore::containsKey(const QString& key) const { return values_.count(key) > 0; }

QStringList PreferenceStore::keys() const {
  QStringList out;
  for (const auto& [key, value] : values_) out << key;
  return out;
}

PrefMap PreferenceStore::values() const { return values_; }

std::optional<PrefValue> PreferenceStore::get(const QString& key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

namespace {
// A value of another type counts as absent, so the caller's fallback applies: getBool on the text
// "true" gives none.
template <class T>
std::optional<T> typed(const std::optional<PrefValue>& value) {
  if (!value) return std::nullopt;
  if (const T* v = std::get_if<T>(&*value)) return *v;
  return std::nullopt;
}
}  // namespace

std::optional<bool> PreferenceStore::getBool(const QString& key) const { return typed<bool>(get(key)); }
std::optional<qint64> PreferenceStore::getInt(const QString& key) const { return typed<qint64>(get(key)); }
// JSON may hold a whole number such as 1 for a setting read as a double, so integers are
// converted. getInt makes no such conversion the other way.
std::optional<double> PreferenceStore::getDouble(const QString& key) const {
  const auto value = get(key);
  if (auto i = typed<qint64>(value)) return static_cast<double>(*i);
  return typed<double>(value);
}
std::optional<QString> PreferenceStore::getString(const QString& key) const {
  return typed<QString>(get(key));
}
std::optional<QStringList> PreferenceStore::getStringList(const QString& key) const {
  return typed<QStringList>(get(key));
}

// The map is serialised before the first suspension, so later changes do not alter this snapshot.
// After the await the local failure text is all it uses, not the store's fields.
QCoro::Task<void> PreferenceStore::persist() {
  if (!path_) co_return;
  const QString failure = co_await writer_->save(*path_, serialise(values_));
  if (!failure.isEmpty()) {
    throw std::runtime_error(("Cannot save the preferences: " + failure).toStdString());
  }
}

// Not a coroutine, so a non-finite number throws straight at the caller, before the map is
// touched; JSON has no way to write one. A failed save does not bring back the former value.
QCoro::Task<void> PreferenceStore::set(const QString& key, PrefValue value) {
  if (const double* d = std::get_if<double>(&value); d && !std::isfinite(*d)) {
    throw std::invalid_argument(("cannot store a non-finite number under " + key).toStdString());
  }
  values_[key] = std::move(value);
  return persist();
}

QCoro::Task<void> PreferenceStore::setBool(const QString& key, bool value) { return set(key, value); }
QCoro::Task<void> PreferenceStore::setInt(const QString& key, qint64 value) { return set(key, value); }
QCoro::Task<void> PreferenceStore::setDouble(const QString& key, double value) { return set(key, value); }
QCoro::Task<void> PreferenceStore::setString(const QString& key, const QString& value) {
  return set(key, value);
}
QCoro::Task<void> PreferenceStore::setStringList(const QString& key, const QStringList& value) {
  return set(key, value);
}

// Saves even when the key was absent.
QCoro::Task<void> PreferenceStore::remove(const QString& key) {
  values_.erase(key);
  return persist();
}

// Keys missing from the new map are dropped, and the whole exchange costs a single save.
QCoro::Task<void> PreferenceStore::replaceAll(PrefMap values) {
  values_ = std::move(values);
  return persist();
}

std::optional<QString> PreferenceStore::filePath() const { return path_; }

void PreferenceStore::waitForWrites() {
  if (writer_) writer_->worker.drain();
}

}  // namespace vn::prefs
