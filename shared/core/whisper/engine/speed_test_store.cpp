// The speed-test document: reading it entry by entry, writing it whole, the
// candidate marker and the recovery at open.
#include "shared/core/whisper/engine/speed_test_store.h"

#include "shared/core/prefs/preference_store.h"
#include "shared/core/storage/atomic_file.h"
#include "shared/core/util/clock/clock.h"
#include "shared/core/util/capped_json/capped_json.h"
#include "shared/core/whisper/engine/speed_rules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <cmath>

namespace vn::whisper {

namespace {

using Json = nlohmann::ordered_json;

// The marker holds four short texts.
constexpr cappedjson::JsonCaps kMarkerCaps{64 * 1024, 4};

std::string utf8(const QString& text) { return text.toStdString(); }
template <class J>
QString text(const J& j) {
  return QString::fromStdString(j.template get<std::string>());
}

QString isoUtc(const QDateTime& at) {
  // The time is converted to UTC first because the Z is a plain literal in the pattern. Noon at
  // two hours ahead of UTC is written as 10:00, and readDateTime() turns it back into local time.
  return at.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

// Gives null for an absent key, so callers can test presence and type together. The pointer refers
// into the object and is valid only while that object lives unchanged. As a template it serves the
// ordered document and the marker's plain JSON alike.
template <class J>
const J* member(const J& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

qint64 integerPart(const Json* value, qint64 otherwise) {
  if (!value || !value->is_number()) return otherwise;
  if (value->is_number_integer()) return value->get<qint64>();
  // A fractional number is cut toward zero, so 2.9 reads as 2. A missing or non-numeric value
  // gives the fallback instead of failing the entry.
  const double d = std::trunc(value->get<double>());
  if (!std::isfinite(d)) return otherwise;
  return static_cast<qint64>(d);
}

// ---- writing ----

Json deviceJson(const HardwareDevice& d) {
  // freeBytes is left out, so a device read back has 0 there and may differ under == from the one
  // measured. Compare candidates by id, which does not use that field.
  Json j = Json::object();
  j["name"] = utf8(d.name);
  j["onProcessor"] = d.onProcessor;
  j["integrated"] = d.integrated;
  j["gpuOrdinal"] = d.gpuOrdinal;
  j["vulkanIndex"] = d.vulkanIndex;
  j["totalBytes"] = d.totalBytes;
  return j;
}

Json setupJson(const SpeedSetup& s) {
  Json j = Json::object();
  j["model"] = utf8(engineModelId(s.model));
  j["device"] = deviceJson(s.device);
  j["pieces"] = s.pieces;
  j["threads"] = s.threads;
  j["speed"] = static_cast<double>(s.speed);
  j["stateBytes"] = s.stateBytes;
  return j;
}

Json resultJson(const SpeedResult& r) {
  Json j = Json::object();
  // Null records that the test found nothing usable. readResult() keeps that apart from a setup
  // that is present but unreadable.
  j["setup"] = r.setup ? setupJson(*r.setup) : Json(nullptr);
  j["complete"] = r.complete;
  // Written only when true, as the reader takes a missing member for false.
  if (r.askAgain) j["askAgain"] = true;
  j["at"] = utf8(isoUtc(r.at));
  return j;
}

Json partialJson(const SpeedPartial& p) {
  Json setups = Json::array();
  for (const SpeedSetup& s : p.setups) setups.push_back(setupJson(s));
  Json j = Json::object();
  j["floor"] = p.floor;
  j["setups"] = std::move(setups);
  return j;
}

// ---- reading: each reader gives none when a rule fails ----

std::optional<HardwareDevice> readDevice(const Json& j) {
  if (!j.is_object()) return std::nullopt;
  const Json* name = member(j, "name");
  const Json* onProcessor = member(j, "onProcessor");
  // Name and onProcessor are required. The remaining members fall back to the defaults of
  // HardwareDevice when they are missing or of the wrong type.
  if (!name || !name->is_string() || !onProcessor || !onProcessor->is_boolean()) return std::nullopt;
  HardwareDevice d;
  d.name = text(*name);
  d.onProcessor = onProcessor->get<bool>();
  const Json* integrated = member(j, "integrated");
  d.integrated = integrated && integrated->is_boolean() && integrated->get<bool>();
  d.gpuOrdinal = integerPart(member(j, "gpuOrdinal"), -1);
  d.vulkanIndex = integerPart(member(j, "vulkanIndex"), -1);
  d.totalBytes = integerPart(member(j, "totalBytes"), 0);
  return d;
}

std::optional<SpeedSetup> readSetup(const Json& j) {
  if (!j.is_object()) return std::nullopt;
  const Json* model = member(j, "model");
  const Json* device = member(j, "device");
  const Json* pieces = member(j, "pieces");
  const Json* threads = member(j, "threads");
  const Json* speed = member(j, "speed");
  const Json* stateBytes = member(j, "stateBytes");
  if (!model || !model->is_string() || !device) return std::nullopt;
  const auto known = engineModelFromId(text(*model));
  const auto readDev = readDevice(*device);
  // A model id that is not known fails the setup, since the result could not be tied to an engine
  // model.
  if (!known || !readDev) return std::nullopt;
  // The type must be an integer in the JSON itself, so 2 passes and 2.0 does not. Zero and
  // negative counts are refused. The speed further down may be either kind of number.
  if (!pieces || !pieces->is_number_integer() || pieces->get<qint64>() <= 0) return std::nullopt;
  if (!threads || !threads->is_number_integer() || !stateBytes || !stateBytes->is_number_integer()) return std::nullopt;
  if (!speed || !speed->is_number()) return std::nullopt;
  SpeedSetup s;
  s.model = *known;
  s.device = *readDev;
  s.pieces = pieces->get<qint64>();
  s.threads = threads->get<qint64>();
  s.speed = speed->get<double>();
  s.stateBytes = stateBytes->get<qint64>();
  return s;
}

std::optional<QDateTime> readDateTime(const Json* j) {
  if (!j || !j->is_string()) return std::nullopt;
  QDateTime at = QDateTime::fromString(text(*j), Qt::ISODateWithMs);
  if (!at.isValid()) return std::nullopt;
  return at.toLocalTime();
}

std::optional<SpeedResult> readResult(const Json& j) {
  if (!j.is_object()) return std::nullopt;
  const auto at = readDateTime(member(j, "at"));
  const Json* complete = member(j, "complete");
  if (!at || !complete || !complete->is_boolean()) return std::nullopt;
  SpeedResult r;
  r.at = *at;
  r.complete = complete->get<bool>();
  // A missing or null setup means none. One that is present but does not read discards the whole
  // result, because keeping it without the setup would claim that nothing was usable.
  if (const Json* setup = member(j, "setup"); setup && !setup->is_null()) {
    r.setup = readSetup(*setup);
    if (!r.setup) return std::nullopt;
  }
  const Json* askAgain = member(j, "askAgain");
  r.askAgain = askAgain && askAgain->is_boolean() && askAgain->get<bool>();
  return r;
}

std::optional<SpeedPartial> readPartial(const Json& j) {
  if (!j.is_object()) return std::nullopt;
  const Json* setups = member(j, "setups");
  if (!setups || !setups->is_array()) return std::nullopt;
  SpeedPartial p;
  const Json* floor = member(j, "floor");
  p.floor = floor && floor->is_boolean() && floor->get<bool>();
  for (const Json& s : *setups) {
    // Unlike in a result, an unreadable setup is dropped alone here, and the run keeps its other
    // measurements.
    if (auto setup = readSetup(s)) p.setups.push_back(std::move(*setup));
  }
  return p;
}

// Walks one member of the document; an entry that does not read is skipped.
template <class Read>
void forEachEntry(const Json& document, const char* name, Read read) {
  const Json* section = member(document, name);
  // A missing section, or one that is not an object, counts as having no entries, and the other
  // sections are still read.
  if (!section || !section->is_object()) return;
  for (const auto& [key, value] : section->items()) {
    try {
      read(QString::fromStdString(key), value);
    } catch (...) {
      // One entry's fault never costs the others.
    }
  }
}

// What recover() needs from the marker file: key is the id that finds the run in partial_ and
// results_, fingerprint finds the set in bad_, and candidate is the id to add to that set. The
// time written beside them is not read.
struct Marker {
  QString key;
  QString fingerprint;
  QString candidate;
};

std::optional<Marker> readMarker(const QString& path) {
  const cappedjson::JsonReadResult read = cappedjson::readCappedJsonFile(path, kMarkerCaps);
  // A file that is missing, over the caps or not an object is treated as no marker, so recovery
  // then blames no candidate.
  if (!read.ok() || !read.value.is_object()) return std::nullopt;
  const nlohmann::json& j = read.value;
  const auto* key = member(j, "key");
  const auto* fingerprint = member(j, "fingerprint");
  const auto* candidate = member(j, "candidate");
  if (!key || !key->is_string() || !fingerprint || !fingerprint->is_string() || !candidate || !candidate->is_string()) {
    return std::nullopt;
  }
  return Marker{text(*key), text(*fingerprint), text(*candidate)};
}

}  // namespace

SpeedTestStore::SpeedTestStore(std::shared_ptr<prefs::PreferenceStore> preferences, QString markerFile,
                               std::shared_ptr<clock::Clock> clock)
    : preferences_(std::move(preferences)),
      markerFile_(std::move(markerFile)),
      clock_(clock ? std::move(clock) : clock::systemClock()) {}

QCoro::Task<std::shared_ptr<SpeedTestStore>> SpeedTestStore::open(std::shared_ptr<prefs::PreferenceStore> preferences,
                                                                  QString markerFile,
                                                                  std::shared_ptr<clock::Clock> clock) {
  std::shared_ptr<SpeedTestStore> store(new SpeedTestStore(std::move(preferences), std::move(markerFile), std::move(clock)));
  // Loading must come before recover(), which merges the marker into the loaded maps and then
  // saves the whole document. In the other order the save would replace the stored results with
  // empty ones. The caller gets the store after both are done.
  store->load();
  const QString earlier = QString::fromLatin1(kEarlierPreferenceKey);
  // What is stored under the earlier key is removed without being read, so nothing is carried over
  // from it.
  if (store->preferences_->containsKey(earlier)) co_await store->preferences_->remove(earlier);
  co_await store->recover();
  co_return store;
}

void SpeedTestStore::load() {
  const auto stored = preferences_->getString(QString::fromLatin1(kPreferenceKey));
  if (!stored) return;
  const cappedjson::OrderedJsonReadResult read = cappedjson::readCappedOrderedJson(stored->toUtf8());
  // An absent, unreadable or non-object document leaves the three maps empty, and the store opens
  // as if new. The text under the key stays as it is until the next save.
  if (!read.ok() || !read.value.is_object()) return;
  const Json& document = read.value;
  forEachEntry(document, "results", [this](const QString& key, const Json& value) {
    if (auto r = readResult(value)) results_[key] = std::move(*r);
  });
  forEachEntry(document, "bad", [this](const QString& key, const Json& value) {
    if (!value.is_array()) return;
    std::set<QString> ids;
    for (const Json& id : value) {
      // Ids that are not strings are passed over, and the rest of the list still counts.
      if (id.is_string()) ids.insert(text(id));
    }
    bad_[key] = std::move(ids);
  });
  forEachEntry(document, "partial", [this](const QString& key, const Json& value) {
    if (auto p = readPartial(value)) partial_[key] = std::move(*p);
  });
}

std::string SpeedTestStore::encode() const {
  Json results = Json::object();
  for (const auto& [key, r] : results_) results[utf8(key)] = resultJson(r);
  Json bad = Json::object();
  for (const auto& [fingerprint, ids] : bad_) {
    // A stored empty list loads as an empty set, and it is dropped again here on writing.
    if (ids.empty()) continue;
    Json list = Json::array();
    for (const QString& id : ids) list.push_back(utf8(id));  // a QString set is in code-unit order
    bad[utf8(fingerprint)] = std::move(list);
  }
  Json partial = Json::object();
  for (const auto& [key, p] : partial_) partial[utf8(key)] = partialJson(p);
  Json document = Json::object();
  document["results"] = std::move(results);
  document["bad"] = std::move(bad);
  document["partial"] = std::move(partial);
  return document.dump();
}

QCoro::Task<void> SpeedTestStore::save() {
  // The local copy of the pointer keeps the preferences alive through the wait, even if the store
  // is destroyed meanwhile. The text is encoded before the wait, so changes made to the maps
  // during it need a save of their own.
  auto preferences = preferences_;
  co_await preferences->setString(QString::fromLatin1(kPreferenceKey), QString::fromStdString(encode()));
}

QDateTime SpeedTestStore::now() const { return QDateTime::fromMSecsSinceEpoch(clock_->nowMs()); }

std::optional<SpeedResult> SpeedTestStore::current(const SpeedKey& key) const {
  // The result is found by the key's id, so another fingerprint, model, card setting or edition
  // finds nothing. An incomplete result is returned too, and the caller has to look at its
  // complete flag.
  const auto it = results_.find(key.id());
  if (it == results_.end()) return std::nullopt;
  return it->second;
}

std::set<QString> SpeedTestStore::badFor(const QString& fingerprint) const {
  const auto it = bad_.find(fingerprint);
  return it == bad_.end() ? std::set<QString>{} : it->second;
}

std::optional<SpeedPartial> SpeedTestStore::partialFor(const SpeedKey& key) const {
  const auto it = partial_.find(key.id());
  if (it == partial_.end()) return std::nullopt;
  return it->second;
}

// The arguments are taken by value because a coroutine can outlive the caller's expression, and a
// reference could dangle after a suspension. The set changes before the save, so badFor() shows
// the candidate while the write is still under way.
QCoro::Task<void> SpeedTestStore::markBad(QString fingerprint, QString candidate) {
  bad_[fingerprint].insert(candidate);
  co_await save();
}

QCoro::Task<void> SpeedTestStore::beginRun(SpeedKey key) {
  // Drops what an earlier run with this key had measured, so that old setups do not mix with new
  // ones. If there was nothing to drop, the document is not written.
  if (partial_.erase(key.id()) == 0) co_return;
  co_await save();
}

QCoro::Task<void> SpeedTestStore::recordMeasured(SpeedKey key, SpeedSetup setup, bool floor) {
  // The first measurement of a run creates its entry here. The floor is stored with it, so that
  // recover() can apply the same rule without the plan.
  SpeedPartial& run = partial_[key.id()];
  run.floor = floor;
  const QString id = setup.id();
  // A candidate measured again replaces its older entry and moves to the end, which keeps one
  // setup per id.
  std::erase_if(run.setups, [&](const SpeedSetup& s) { return s.id() == id; });
  run.setups.push_back(std::move(setup));
  co_await save();
}

QCoro::Task<void> SpeedTestStore::saveResult(SpeedKey key, SpeedResult result) {
  results_[key.id()] = std::move(result);
  // The partial run goes in the same save as the new result, so one write covers both. If it
  // stayed, the next open would find a leftover run for a finished test.
  partial_.erase(key.id());
  co_await save();
}

// Meant to finish before the candidate is tried: if the process ends during the try, recover()
// learns from this file which candidate was running. Nothing here awaits, so the marker is in
// place, or an exception was raised, when the task completes.
QCoro::Task<void> SpeedTestStore::beginCandidate(SpeedKey key, QString candidate, QString fingerprint) {
  Json marker = Json::object();
  marker["key"] = utf8(key.id());
  marker["fingerprint"] = utf8(fingerprint);
  marker["candidate"] = utf8(candidate);
  marker["at"] = utf8(isoUtc(now()));
  const QString folder = QFileInfo(markerFile_).absolutePath();
  // mkpath also succeeds when the folder already exists. On failure the exception keeps the caller
  // from going on without a marker.
  if (!QDir().mkpath(folder)) throw std::runtime_error(("Cannot create the folder " + folder).toStdString());
  storage::writeFileAtomically(markerFile_, QByteArray::fromStdString(marker.dump()));
  co_return;
}

QCoro::Task<void> SpeedTestStore::deleteMarker() {
  // The outcome is ignored, and a missing marker is fine, since recover() calls this at every open
  // whether or not there was one.
  QFile::remove(markerFile_);
  co_return;
}

// A marker still present at open names a candidate whose try was not closed by deleteMarker().
// That candidate is marked bad, and a result is made from what the run had measured before it. If
// turbo|gpu0|1 was measured and turbo|gpu0|2 was running, the second becomes bad and the first can
// become the result.
QCoro::Task<void> SpeedTestStore::recover() {
  // A marker whose writing never finished is not read.
  QFile::remove(markerFile_ + QStringLiteral(".tmp"));
  // Noted before the maps change, because partial_ is cleared further down and that removal has to
  // be saved even without a marker.
  const bool hadPartial = !partial_.empty();
  const std::optional<Marker> marker = readMarker(markerFile_);
  if (marker) {
    std::set<QString>& bad = bad_[marker->fingerprint];
    // False when the candidate was already bad, as when the process ended after an earlier
    // recovery had saved but before it deleted the marker. The partial runs are gone by then, and
    // building a result again would replace the recovered one with an empty one.
    const bool fresh = bad.insert(marker->candidate).second;
    if (fresh) {
      std::vector<SpeedSetup> kept;
      bool floor = false;
      if (const auto run = partial_.find(marker->key); run != partial_.end()) {
        floor = run->second.floor;
        for (const SpeedSetup& s : run->second.setups) {
          // bad already contains the marked candidate, so its own measurement is left out along
          // with those of earlier bad ones.
          if (!bad.contains(s.id())) kept.push_back(s);
        }
      }
      const auto existing = results_.find(marker->key);
      // A complete result survives unless it uses the candidate that was just marked bad. A
      // complete result without a setup survives too, while an incomplete one is replaced.
      const bool keepExisting = existing != results_.end() && existing->second.complete &&
                                (!existing->second.setup || existing->second.setup->id() != marker->candidate);
      if (!keepExisting) {
        // The new result is stored as incomplete and with askAgain false. With nothing left in
        // kept its setup is none, but the key still gets an entry.
        results_[marker->key] = SpeedResult{SpeedRules::pickResult(kept, floor), false, false, now()};
      }
    }
  }
  // Partial runs of every key are dropped, not just the marker's, so an interrupted run is not
  // resumed after a restart.
  partial_.clear();
  // The save must come before the marker is deleted. If the process ends between the two, the
  // marker is found again at the next open; in the other order the bad candidate would be
  // forgotten.
  if (hadPartial || marker) co_await save();
  co_await deleteMarker();
}

}  // namespace vn::whisper
