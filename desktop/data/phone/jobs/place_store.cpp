// The place store over `progress.json`.
#include "desktop/data/phone/jobs/place_store.h"

#include "desktop/data/phone/jobs/phone_state_file.h"
#include "shared/core/sync/link/place_rules.h"
#include "shared/core/sync/wire_errors.h"

#include <algorithm>

namespace vn::phoneengine {

using sync::FormatError;
using sync::WireJson;

namespace {

// Keeps each book's own place and the place held from a phone in two in-memory lists, backed by
// one JSON file. Changes go through noteChange(), which marks the store dirty, signals changes()
// and starts a short timer; writeNow() then writes both lists whole. Loading merges the file under
// what memory already holds, and writeNow() makes sure it has happened, so a write cannot replace
// a file that was not read yet. flush() and dispose() write without waiting for the timer.
const QString kLoadTag = QStringLiteral("phone.placeStore.load");
const QString kSaveTag = QStringLiteral("phone.placeStore.save");
const QString kPrefix = QStringLiteral("place store: ");

template <class T>
auto findEntry(T& entries, const QString& bookId) {
  return std::find_if(entries.begin(), entries.end(), [&](const auto& entry) { return entry.first == bookId; });
}

template <class T>
std::optional<T> valueOf(const std::vector<std::pair<QString, T>>& entries, const QString& bookId) {
  const auto it = findEntry(entries, bookId);
  if (it == entries.end()) return std::nullopt;
  return it->second;
}

// Stores `value` under `bookId`; false when it was already there.
template <class T>
bool put(std::vector<std::pair<QString, T>>& entries, const QString& bookId, T value) {
  const auto it = findEntry(entries, bookId);
  if (it == entries.end()) {
    entries.emplace_back(bookId, std::move(value));
    return true;
  }
  if (it->second == value) return false;
  it->second = std::move(value);
  return true;
}

const WireJson& map(const WireJson& root, const char* key) {
  const WireJson* value = sync::findKey(root, key);
  // A missing map is refused like one of the wrong type, so a file needs both maps, even if they
  // are empty.
  if (!value || !value->is_object()) throw FormatError(kPrefix + QStringLiteral("maps"));
  return *value;
}

struct Decoded {
  std::vector<std::pair<QString, PlaceRecord>> places;
  std::vector<std::pair<QString, HeldPlace>> held;
};

// Any failure rejects the whole file. Keys of a JSON object are always texts,
// so "place store: id" cannot arise from parsed text.
Decoded decode(const WireJson& root, qint64 nowMs) {
  // findKey() is asked only when the root is an object; any other JSON ends in the version error.
  const WireJson* version = root.is_object() ? sync::findKey(root, "version") : nullptr;
  if (!version || !sync::isJsonInteger(*version) || sync::jsonInteger(*version) != 1) {
    throw FormatError(kPrefix + QStringLiteral("version"));
  }
  const WireJson& places = map(root, "places");
  const WireJson& held = map(root, "held");
  const auto stamp = [nowMs](const WireJson& entry) {
    // Stamps in the file are sanitized against the present time on every load, like those that
    // come from a phone.
    return sync::sanitizeStamp(stateInteger(entry, "stampMs", kPrefix), nowMs);
  };
  Decoded decoded;
  for (const auto& [id, entry] : places.items()) {
    if (!entry.is_object()) throw FormatError(kPrefix + QStringLiteral("entry"));
    decoded.places.emplace_back(QString::fromStdString(id),
                                PlaceRecord{stamp(entry), stateInteger(entry, "positionMs", kPrefix)});
  }
  for (const auto& [id, entry] : held.items()) {
    if (!entry.is_object()) throw FormatError(kPrefix + QStringLiteral("entry"));
    decoded.held.emplace_back(QString::fromStdString(id),
                              HeldPlace{stateInteger(entry, "positionMs", kPrefix), stamp(entry),
                                        stateText(entry, "phoneId", kPrefix), stateText(entry, "phoneName", kPrefix),
                                        stateInteger(entry, "localAtMs", kPrefix)});
  }
  return decoded;
}

}  // namespace

// The timer is made from the member clock_, because the parameter has been moved from by then.
PlaceStore::PlaceStore(QString file, sync::HybridClock& stamps, std::shared_ptr<clock::Clock> clock, OnError onError)
    : file_(std::move(file)),
      stamps_(stamps),
      clock_(std::move(clock)),
      onError_(stateFileReporter(std::move(onError))),
      timer_(clock_->createTimer()) {}

// The timer's callback holds `this`, so it must not fire once the store is gone.
PlaceStore::~PlaceStore() { timer_->stop(); }

QCoro::Task<void> PlaceStore::load() {
  // The file is small and read at once, so the first call has loaded it
  // before anything else can run.
  ensureLoaded();
  co_return;
}

void PlaceStore::ensureLoaded() {
  if (loaded_) return;
  // Set before loading, because loadFile() signals changes() and a listener that calls back into
  // the store must not start a second load.
  loaded_ = true;
  loadFile();
}

void PlaceStore::loadFile() {
  dropStaleStateTmp(file_);
  try {
    if (const auto root = readStateFile(file_)) {
      // Decoding finishes before anything is merged, so a file that breaks halfway adds none of
      // its entries.
      Decoded decoded = decode(*root, clock_->nowMs());
      // What memory set before loading finished wins over the file.
      for (auto& [id, record] : decoded.places) {
        if (findEntry(places_, id) == places_.end()) places_.emplace_back(id, record);
      }
      for (auto& [id, held] : decoded.held) {
        if (findEntry(held_, id) == held_.end()) held_.emplace_back(id, held);
      }
    }
  } catch (...) {
    onError_(kLoadTag, std::current_exception());
    // The unreadable file is moved away before the next write can replace it. The store goes on
    // with what memory holds.
    setAsideStateFile(file_, kLoadTag, onError_);
  }
  // The stamp clock is shown the newest stamp of both lists, so stamps taken after a restart take
  // the stored ones into account, even when the system clock was set back.
  qint64 newest = 0;
  for (const auto& [id, record] : places_) newest = std::max(newest, record.stampMs);
  for (const auto& [id, held] : held_) newest = std::max(newest, held.stampMs);
  if (newest > 0) stamps_.observePeer(newest);
  if (!disposed_) emit changes();
}

std::optional<PlaceRecord> PlaceStore::place(const QString& bookId) const { return valueOf(places_, bookId); }
std::optional<HeldPlace> PlaceStore::held(const QString& bookId) const { return valueOf(held_, bookId); }

void PlaceStore::setPlace(const QString& bookId, PlaceRecord record) {
  // Setting an equal record again neither signals nor writes.
  if (put(places_, bookId, record)) noteChange();
}

void PlaceStore::stampLocal(const QString& bookId, qint64 positionMs) {
  put(places_, bookId, PlaceRecord{stamps_.stamp(), positionMs});
  noteChange();
}

void PlaceStore::keepLocal(const QString& bookId, qint64 positionMs) {
  // Calls removeHeld() and not setHeld(), so dropping the held place and stamping the local one
  // give a single signal.
  removeHeld(bookId);
  stampLocal(bookId, positionMs);
}

bool PlaceStore::removeHeld(const QString& bookId) {
  const auto it = findEntry(held_, bookId);
  if (it == held_.end()) return false;
  held_.erase(it);
  return true;
}

void PlaceStore::setHeld(const QString& bookId, std::optional<HeldPlace> held) {
  const bool changed = held ? put(held_, bookId, std::move(*held)) : removeHeld(bookId);
  if (changed) noteChange();
}

// Turns the held place into the book's own place. It keeps the phone's stamp, since the move was
// made there at that time, and returns what was adopted, or none when nothing was held.
std::optional<HeldPlace> PlaceStore::adoptHeld(const QString& bookId) {
  std::optional<HeldPlace> held = valueOf(held_, bookId);
  if (!held) return std::nullopt;
  removeHeld(bookId);
  put(places_, bookId, PlaceRecord{held->stampMs, held->positionMs});
  noteChange();
  return held;
}

void PlaceStore::dropHeldFrom(const QString& phoneId) {
  const auto n = std::erase_if(held_, [&](const auto& entry) { return entry.second.phoneId == phoneId; });
  if (n > 0) noteChange();
}

void PlaceStore::dropHeldExcept(const std::set<QString>& phoneIds) {
  const auto n = std::erase_if(held_, [&](const auto& entry) { return !phoneIds.contains(entry.second.phoneId); });
  if (n > 0) noteChange();
}

void PlaceStore::removeBook(const QString& bookId) {
  const auto it = findEntry(places_, bookId);
  const bool hadPlace = it != places_.end();
  if (hadPlace) places_.erase(it);
  // Run in its own statement so that the held place goes even when there was a place to erase.
  const bool hadHeld = removeHeld(bookId);
  if (hadPlace || hadHeld) noteChange();
}

void PlaceStore::noteChange() {
  dirty_ = true;
  // A new change allows one more retry, even if an earlier one was used up.
  retryArmed_ = false;
  if (disposed_) return;
  emit changes();
  armWrite();
}

void PlaceStore::armWrite() {
  // A running timer is left alone: changes within one delay share a write, and a steady stream of
  // them cannot put it off.
  if (disposed_ || timer_->isActive()) return;
  timer_->start(kWriteDelay, [this] { writeNow(); });
}

QCoro::Task<void> PlaceStore::flush() {
  // The write follows at once, so the pending one is not needed. A failed write is reported by
  // writeNow() and does not throw from here.
  timer_->stop();
  co_await load();
  writeNow();
}

// Writes happen at once on the event loop's thread, so the file always holds
// one consistent state and two writes never overlap.
void PlaceStore::writeNow() {
  ensureLoaded();
  if (!dirty_) return;
  // Cleared before the write and set again if it fails, so the data stays due for the next
  // attempt.
  dirty_ = false;
  WireJson places = WireJson::object();
  for (const auto& [id, record] : places_) {
    WireJson entry = WireJson::object();
    entry["stampMs"] = record.stampMs;
    entry["positionMs"] = record.positionMs;
    places[id.toStdString()] = std::move(entry);
  }
  WireJson held = WireJson::object();
  for (const auto& [id, h] : held_) {
    WireJson entry = WireJson::object();
    entry["positionMs"] = h.positionMs;
    entry["stampMs"] = h.stampMs;
    entry["phoneId"] = h.phoneId.toStdString();
    entry["phoneName"] = h.phoneName.toStdString();
    entry["localAtMs"] = h.localAtMs;
    held[id.toStdString()] = std::move(entry);
  }
  WireJson root = WireJson::object();
  root["version"] = 1;
  root["places"] = std::move(places);
  root["held"] = std::move(held);
  try {
    writeStateFile(file_, root);
  } catch (...) {
    dirty_ = true;
    onError_(kSaveTag, std::current_exception());
    // One retry 5 s later; after that the next change or flush writes again.
    if (!retryArmed_) {
      // The first failure arms the timer; if the retry fails too, the flag is still set and the
      // timer stays off.
      retryArmed_ = true;
      armWrite();
    }
  }
}

void PlaceStore::dispose() {
  if (disposed_) return;
  // Set before the last write, so that if it fails armWrite() does not start a timer on a disposed
  // store.
  disposed_ = true;
  timer_->stop();
  if (dirty_) writeNow();
}

}  // namespace vn::phoneengine
