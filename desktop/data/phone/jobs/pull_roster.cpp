// The pull roster over its file.
#include "desktop/data/phone/jobs/pull_roster.h"

#include "desktop/data/phone/jobs/phone_state_file.h"
#include "shared/core/sync/wire_errors.h"

#include <QDateTime>
#include <QSet>

#include <algorithm>

namespace vn::phoneengine {

using phonelink::PullPhone;
using sync::FormatError;
using sync::WireJson;

namespace {

// Keeps the roster in memory and mirrors it to one JSON file. The first coroutine call reads the
// file through ensureLoaded; after that phones_ is what admit, touch and remove look up and
// change, and each change rewrites the whole file through save. A read that fails leaves an empty
// roster, a write that fails leaves the change in memory, and both are reported by tag instead of
// thrown. Nothing suspends between a lookup and the change it leads to, which keeps the iterators
// and the size check valid.
const QString kRosterLoadTag = QStringLiteral("phone.pullRoster.load");
const QString kRosterSaveTag = QStringLiteral("phone.pullRoster.save");
const QString kPhonePrefix = QStringLiteral("pull phone: ");

QDateTime utcAt(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC); }

// Rejects a number that QDateTime cannot represent, so no invalid date comes in from the file.
qint64 validTime(const WireJson& object, const char* key) {
  const qint64 ms = stateInteger(object, key, kPhonePrefix);
  if (!utcAt(ms).isValid()) throw FormatError(kPhonePrefix + QLatin1String(key));
  return ms;
}

// One bad element throws, and loadFile then gives up the whole list.
std::vector<PullPhone> decodeRoster(const WireJson& root) {
  const WireJson* version = root.is_object() ? sync::findKey(root, "version") : nullptr;
  if (!version || !sync::isJsonInteger(*version) || sync::jsonInteger(*version) != 1) {
    throw FormatError(QStringLiteral("pull roster: version"));
  }
  const WireJson* list = sync::findKey(root, "phones");
  if (!list || !list->is_array()) throw FormatError(QStringLiteral("pull roster: phones"));
  std::vector<PullPhone> phones;
  QSet<QString> seen;
  for (const WireJson& element : *list) {
    if (!element.is_object()) throw FormatError(QStringLiteral("pull roster: phone"));
    PullPhone phone = pullPhoneFromJson(element);
    // The first of two entries with the same id wins, and the repeat takes no slot: ids A, A, B
    // give two phones.
    if (seen.contains(phone.phoneId)) continue;
    seen.insert(phone.phoneId);
    // Every element is still checked, so a bad sixth entry rejects the file.
    if (static_cast<int>(phones.size()) < PullRoster::kMaxPhones) phones.push_back(std::move(phone));
  }
  return phones;
}

}  // namespace

WireJson pullPhoneToJson(const PullPhone& phone) {
  WireJson object = WireJson::object();
  object["phoneId"] = phone.phoneId.toStdString();
  object["name"] = phone.name.toStdString();
  object["firstPullAtMs"] = phone.firstPullAt.toMSecsSinceEpoch();
  object["lastPullAtMs"] = phone.lastPullAt.toMSecsSinceEpoch();
  return object;
}

PullPhone pullPhoneFromJson(const WireJson& object) {
  PullPhone phone;
  phone.phoneId = stateText(object, "phoneId", kPhonePrefix);
  phone.name = stateText(object, "name", kPhonePrefix);
  phone.firstPullAt = utcAt(validTime(object, "firstPullAtMs"));
  phone.lastPullAt = utcAt(validTime(object, "lastPullAtMs"));
  return phone;
}

PullRoster::PullRoster(QString file, std::shared_ptr<clock::Clock> clock, OnError onError)
    : file_(std::move(file)), clock_(std::move(clock)), onError_(stateFileReporter(std::move(onError))) {}

QCoro::Task<void> PullRoster::load() {
  // The file is small and read at once, so the first call has loaded it
  // before anything else can run.
  ensureLoaded();
  co_return;
}

void PullRoster::ensureLoaded() {
  if (loaded_) return;
  // Set before the read, so a file that failed is not read again over later changes.
  loaded_ = true;
  loadFile();
}

void PullRoster::loadFile() {
  dropStaleStateTmp(file_);
  try {
    const auto root = readStateFile(file_);
    if (root) phones_ = decodeRoster(*root);
  } catch (...) {
    onError_(kRosterLoadTag, std::current_exception());
    phones_.clear();
    // The rejected file is passed on here because the next save writes to the same path.
    setAsideStateFile(file_, kRosterLoadTag, onError_);
  }
}

bool PullRoster::has(const QString& phoneId) const {
  return std::any_of(phones_.begin(), phones_.end(), [&](const PullPhone& p) { return p.phoneId == phoneId; });
}

std::vector<PullPhone>::iterator PullRoster::find(const QString& phoneId) {
  return std::find_if(phones_.begin(), phones_.end(), [&](const PullPhone& p) { return p.phoneId == phoneId; });
}

QDateTime PullRoster::now() const { return utcAt(clock_->nowMs()); }

QCoro::Task<bool> PullRoster::admit(QString phoneId, QString name) {
  co_await load();
  // The lookup comes before the limit, so a phone already listed is admitted even when the roster
  // is full. Only a new phone is counted: with five listed, 5 >= 5 refuses it.
  const auto it = find(phoneId);
  if (it == phones_.end()) {
    if (static_cast<int>(phones_.size()) >= kMaxPhones) co_return false;
    const QDateTime at = now();
    phones_.push_back(PullPhone{phoneId, name, at, at});
    // A failed save is only reported, so the phone still counts as admitted in memory.
    save();
    co_return true;
  }
  // A new name leaves both pull times as they are; lastPullAt moves in touch.
  if (it->name != name) {
    it->name = name;
    save();
  }
  co_return true;
}

QCoro::Task<void> PullRoster::touch(QString phoneId) {
  co_await load();
  const auto it = find(phoneId);
  // An unknown phone is ignored here, not added; only admit adds one.
  if (it == phones_.end()) co_return;
  it->lastPullAt = now();
  save();
}

QCoro::Task<void> PullRoster::remove(QString phoneId) {
  co_await load();
  const auto it = find(phoneId);
  if (it == phones_.end()) co_return;
  phones_.erase(it);
  save();
}

// Writes happen at once and in call order on the event loop's thread, so two
// saves never overlap; a failed one leaves the change in memory for the next.
void PullRoster::save() {
  WireJson list = WireJson::array();
  for (const PullPhone& phone : phones_) list.push_back(pullPhoneToJson(phone));
  WireJson root = WireJson::object();
  root["version"] = 1;
  root["phones"] = std::move(list);
  try {
    writeStateFile(file_, root);
  } catch (...) {
    onError_(kRosterSaveTag, std::current_exception());
  }
}

}  // namespace vn::phoneengine
