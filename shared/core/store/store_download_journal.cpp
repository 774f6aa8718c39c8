// The unfinished catalogue downloads that survive a restart.
#include "shared/core/store/store_download_journal.h"

#include "shared/core/prefs/preference_store.h"
#include "shared/core/util/capped_json/capped_json.h"

#include <cmath>

namespace vn::store {

namespace {

using Json = nlohmann::ordered_json;

// A missing key or a value of another type reads as empty text instead of throwing. fromJson() has
// checked "p", "s" and "t" beforehand, so this leniency matters for "a" and "c".
QString textOr(const Json& json, const char* key) {
  const auto it = json.find(key);
  if (it == json.end() || !it->is_string()) return {};
  return QString::fromStdString(it->get<std::string>());
}

}  // namespace

Json StoreDownloadJournalEntry::toJson() const {
  Json json = Json::object();
  // The JSON type keeps insertion order, so the order of these assignments is the order in the
  // stored text.
  json["p"] = ref.providerId.toStdString();
  json["s"] = ref.sourceId.toStdString();
  json["t"] = title.toStdString();
  json["a"] = author.toStdString();
  json["c"] = coverUrl.toStdString();
  json["at"] = startedAtMs;
  // A missing "f" means that the download has not failed.
  if (failure) json["f"] = valueName(*failure).toStdString();
  return json;
}

std::optional<StoreDownloadJournalEntry> StoreDownloadJournalEntry::fromJson(const Json& json) {
  for (const char* key : {"p", "s", "t"}) {
    const auto it = json.find(key);
    if (it == json.end() || !it->is_string()) return std::nullopt;
  }
  StoreDownloadJournalEntry entry;
  entry.ref = {textOr(json, "p"), textOr(json, "s")};
  entry.title = textOr(json, "t");
  entry.author = textOr(json, "a");
  entry.coverUrl = textOr(json, "c");
  if (const auto at = json.find("at"); at != json.end() && at->is_number()) {
    const double ms = at->get<double>();
    // Whole numbers are read directly, since a double cannot hold every integer above 2^53. A
    // fraction is cut off, so 1700.9 gives 1700. A value that is not a number leaves the start
    // time at 0.
    entry.startedAtMs = at->is_number_integer() ? at->get<qint64>() : std::isfinite(ms) ? static_cast<qint64>(std::trunc(ms)) : 0;
  }
  if (const auto f = json.find("f"); f != json.end() && f->is_string()) {
    // An unrecognised name still says that the download failed, so it becomes the unknown kind,
    // which can be resumed, and the failure is not lost.
    entry.failure = failureKindNamed(QString::fromStdString(f->get<std::string>())).value_or(StoreFailureKind::unknown);
  }
  return entry;
}

std::vector<StoreDownloadJournalEntry> PrefsStoreDownloadJournal::parse(const QString& text) {
  if (text.isEmpty()) return {};
  const auto read = cappedjson::readCappedOrderedJson(text.toUtf8());
  if (!read.ok() || !read.value.is_array()) return {};
  std::vector<StoreDownloadJournalEntry> entries;
  for (const Json& element : read.value) {
    // An element that is not an object is only skipped, but an object without its required texts
    // discards the whole list: [1, valid] gives one entry, [{}, valid] gives none.
    if (!element.is_object()) continue;
    std::optional<StoreDownloadJournalEntry> entry = StoreDownloadJournalEntry::fromJson(element);
    if (!entry) return {};
    entries.push_back(std::move(*entry));
  }
  return entries;
}

QString PrefsStoreDownloadJournal::format(const std::vector<StoreDownloadJournalEntry>& entries) {
  Json list = Json::array();
  for (const auto& entry : entries) list.push_back(entry.toJson());
  return QString::fromStdString(list.dump());
}

std::vector<StoreDownloadJournalEntry> PrefsStoreDownloadJournal::load() const {
  return parse(prefs_->getString(QString::fromLatin1(kKey)).value_or(QString()));
}

// Each save replaces the whole stored list, so the caller passes all unfinished downloads, not
// just the changed one.
QCoro::Task<void> PrefsStoreDownloadJournal::save(std::vector<StoreDownloadJournalEntry> entries) {
  const QString key = QString::fromLatin1(kKey);
  if (entries.empty()) {
    auto removing = prefs_->remove(key);
    co_await std::move(removing);
    co_return;
  }
  auto writing = prefs_->setString(key, format(entries));
  co_await std::move(writing);
}

// Nothing is awaited here and a QCoro task starts at once, so load() gives the new list as soon as
// this call returns.
QCoro::Task<void> MemoryStoreDownloadJournal::save(std::vector<StoreDownloadJournalEntry> entries) {
  entries_ = std::move(entries);
  co_return;
}

}  // namespace vn::store
