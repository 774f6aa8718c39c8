// The narrator and "new" badge indexes over the preference store.
#include "desktop/data/library/library_prefs_indexes.h"

#include "shared/core/prefs/preference_store.h"
#include "shared/core/util/capped_json/capped_json.h"

namespace vn::desktoplibrary {

namespace {

// Keeps the two in-memory indexes as JSON texts in the preference store. Reading goes through
// storedObject, which gives no value for an absent, empty, unreadable or non-object text, so an
// index then starts empty instead of failing. Writing replaces the whole text under its key with
// the maps as they stand after the change. Times are stored as milliseconds since the epoch.
std::optional<nlohmann::json> storedObject(const prefs::PreferenceStore& prefs, const QString& key) {
  const std::optional<QString> text = prefs.getString(key);
  if (!text || text->isEmpty()) return std::nullopt;
  const QByteArray utf8 = text->toUtf8();
  cappedjson::JsonReadResult read = cappedjson::readCappedJson(std::string_view(utf8.constData(), utf8.size()));
  if (!read.ok() || !read.value.is_object()) return std::nullopt;
  return std::move(read.value);
}

QString textOf(const nlohmann::json& json) { return QString::fromStdString(json.dump()); }

nlohmann::json timesJson(const std::map<QString, QDateTime>& times) {
  nlohmann::json out = nlohmann::json::object();
  for (const auto& [id, at] : times) out[id.toStdString()] = at.toMSecsSinceEpoch();
  return out;
}

}  // namespace

PrefsNarratorIndex::PrefsNarratorIndex(std::shared_ptr<prefs::PreferenceStore> prefs,
                                       std::map<QString, QString> stored)
    : MemoryNarratorIndex(std::move(stored)), prefs_(std::move(prefs)) {}

QCoro::Task<void> PrefsNarratorIndex::put(QString id, QString narrator) {
  store(id, narrator);
  co_await save();
}

QCoro::Task<void> PrefsNarratorIndex::remove(QString id) {
  // The qualified call skips virtual dispatch; a plain remove(id) would enter this method again
  // without end. The save follows even when the id had no entry.
  co_await MemoryNarratorIndex::remove(id);
  co_await save();
}

QCoro::Task<void> PrefsNarratorIndex::save() {
  nlohmann::json out = nlohmann::json::object();
  for (const auto& [id, narrator] : narrators()) out[id.toStdString()] = narrator.toStdString();
  // Built before the await, so the text holds the map as it was when the save began, and it lives
  // in the coroutine's frame until the write ends.
  const QString text = textOf(out);
  co_await prefs_->setString(kNarratorsKey, text);
}

std::map<QString, QString> PrefsNarratorIndex::readStored(const prefs::PreferenceStore& prefs) {
  std::map<QString, QString> out;
  const std::optional<nlohmann::json> object = storedObject(prefs, kNarratorsKey);
  if (!object) return out;
  for (const auto& [key, value] : object->items()) {
    if (value.is_string()) out[QString::fromStdString(key)] = QString::fromStdString(value.get<std::string>());
  }
  return out;
}

PrefsNewBooksIndex::PrefsNewBooksIndex(std::shared_ptr<prefs::PreferenceStore> prefs, WallClock clock)
    : MemoryNewBooksIndex(std::move(clock)), prefs_(std::move(prefs)) {
  // load() needs prefs_ and the base class's clock, and both are set by now.
  load();
}

// Nothing is written back here: expired entries leave the store when onChanged() next saves the
// maps.
void PrefsNewBooksIndex::load() {
  const std::optional<nlohmann::json> object = storedObject(*prefs_, kNewBooksKey);
  if (!object) return;
  const qint64 nowMs = now().toMSecsSinceEpoch();
  const auto fill = [&](const char* member, std::map<QString, QDateTime>& into) {
    const auto it = object->find(member);
    if (it == object->end() || !it->is_object()) return;
    for (const auto& [key, value] : it->items()) {
      if (!value.is_number()) continue;
      const qint64 atMs = value.is_number_float() ? qint64(value.get<double>()) : value.get<qint64>();
      // The 30 days outlast the 7-day mark window, so no mark that still counts is dropped. A time
      // ahead of the clock gives a negative age and is kept.
      if (nowMs - atMs < kKeepMs) into[QString::fromStdString(key)] = QDateTime::fromMSecsSinceEpoch(atMs);
    }
  };
  fill("m", marked_);
  fill("o", opened_);
}

QCoro::Task<void> PrefsNewBooksIndex::onChanged() {
  const nlohmann::json out{{"m", timesJson(marked_)}, {"o", timesJson(opened_)}};
  const QString text = textOf(out);
  co_await prefs_->setString(kNewBooksKey, text);
}

}  // namespace vn::desktoplibrary
