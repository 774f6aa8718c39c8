// The job queue's preference keys and their value formats.
#include "shared/features/transcription/job_store.h"

#include "shared/core/diagnostics/app_log.h"
#include "shared/core/diagnostics/ignored_failure.h"
#include "shared/core/prefs/preference_store.h"
#include "shared/core/util/capped_json/capped_json.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace vn::transcription {

namespace {

using Json = nlohmann::ordered_json;

// The JSON value of a text preference; none when missing or undecodable.
std::optional<Json> decodeText(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  auto read = cappedjson::readCappedOrderedJson(text->toStdString());
  // Missing and undecodable text look alike to callers. Where the difference matters, as in pin(),
  // the caller has to look at the text itself first.
  if (!read.ok()) return std::nullopt;
  return std::move(read.value);
}

std::optional<QString> readString(const prefs::PreferenceStore* prefs, const char* key) {
  if (!prefs) return std::nullopt;
  // A store that throws reads as a missing value, so the methods built on this need no handler for
  // the read itself.
  try {
    return prefs->getString(QString::fromLatin1(key));
  } catch (...) {
    return std::nullopt;
  }
}

QStringList readList(const prefs::PreferenceStore* prefs, const char* key) {
  if (!prefs) return {};
  try {
    return prefs->getStringList(QString::fromLatin1(key)).value_or(QStringList{});
  } catch (...) {
    return {};
  }
}

QString dump(const Json& value) { return QString::fromStdString(value.dump()); }

}  // namespace

// ---- ledger ----

NativeGuardRecoveryLedger NativeGuardRecoveryLedger::decode(const std::optional<QString>& text) {
  // Decoding is lenient per book: a member that is not an object is skipped, and the other books
  // are still read. Text that is missing or no object gives an empty ledger.
  NativeGuardRecoveryLedger ledger;
  auto value = decodeText(text);
  if (!value || !value->is_object()) return ledger;
  try {
    for (const auto& [bookId, member] : value->items()) {
      if (!member.is_object()) continue;
      Entry entry;
      // A count that is missing, not a whole number or below 1 leaves the entry's default in
      // place.
      if (auto n = member.find("n"); n != member.end() && n->is_number_integer() && n->get<qint64>() >= 1) {
        entry.count = n->get<qint64>();
      }
      if (auto c = member.find("c"); c != member.end() && c->is_boolean()) entry.counted = c->get<bool>();
      ledger.entries_.emplace_back(QString::fromStdString(bookId), entry);
    }
  } catch (...) {
    // The entries read so far stay.
    diagnostics::ignoreFailure("transcribe.store.ledgerRead");
  }
  return ledger;
}

QString NativeGuardRecoveryLedger::encode() const {
  Json out = Json::object();
  for (const auto& [bookId, entry] : entries_) {
    Json member = Json::object();
    // The member names "n" and "c" have to match those decode() looks for. The ordered JSON type
    // keeps the books in the order of the entries.
    member["n"] = entry.count;
    member["c"] = entry.counted;
    out[bookId.toStdString()] = std::move(member);
  }
  return dump(out);
}

NativeGuardRecoveryLedger::Entry* NativeGuardRecoveryLedger::find(const QString& bookId) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == bookId; });
  // Points into the entry list, so it is good only until an entry is added or removed.
  return it == entries_.end() ? nullptr : &it->second;
}

// Makes the book's next recovery countable again after a new start. True means the ledger changed
// and has to be written; a book without an entry, or one not yet counted, needs no write.
bool NativeGuardRecoveryLedger::armed(const QString& bookId) {
  Entry* entry = find(bookId);
  if (!entry || !entry->counted) return false;
  entry->counted = false;
  return true;
}

bool NativeGuardRecoveryLedger::cleared(const QString& bookId, const QString& reason) {
  // Only these two reasons forget a book's recoveries. With another reason the count stays and
  // goes on growing at later recoveries.
  if (reason != QLatin1String(guard_reason::kWorkerHealthy) && reason != QLatin1String(guard_reason::kCancelled)) {
    return false;
  }
  auto before = entries_.size();
  std::erase_if(entries_, [&](const auto& e) { return e.first == bookId; });
  return entries_.size() != before;
}

// Counts one recovery for each arming. The first call returns 1, a second call returns none
// because the recovery is already counted, and after armed() the next call returns 2.
std::optional<qint64> NativeGuardRecoveryLedger::recovered(const QString& bookId) {
  Entry* entry = find(bookId);
  if (entry && entry->counted) return std::nullopt;
  if (!entry) {
    entries_.emplace_back(bookId, Entry{});
    // Taken after the insertion, because adding an entry may move the whole list in memory.
    entry = &entries_.back().second;
  }
  entry->count += 1;
  entry->counted = true;
  return entry->count;
}

// ---- store ----

JobStore::JobStore(std::shared_ptr<prefs::PreferenceStore> prefs) : prefs_(std::move(prefs)) {}

QStringList JobStore::readPausedBooks(const prefs::PreferenceStore* prefs) { return readList(prefs, job_key::kPaused); }

QStringList JobStore::readPendingBooks(const prefs::PreferenceStore* prefs) {
  return readList(prefs, job_key::kPending);
}

QCoro::Task<bool> JobStore::writePending(QStringList books) {
  if (!prefs_) co_return false;
  // A failed write is reported to the caller as false, the same answer as for having no store;
  // writePaused() notes the failure and goes on instead.
  try {
    const QString key = QString::fromLatin1(job_key::kPending);
    co_await prefs_->setStringList(key, books);
    co_return true;
  } catch (...) {
    co_return false;
  }
}

QCoro::Task<void> JobStore::writePaused(QStringList books) {
  if (!prefs_) co_return;
  try {
    const QString key = QString::fromLatin1(job_key::kPaused);
    co_await prefs_->setStringList(key, books);
  } catch (...) {
    diagnostics::ignoreFailure("transcribe.store.paused");
  }
}

// The common last step of the JSON writes. The store is taken by value, which keeps it alive while
// the write is suspended. A failure is noted but not passed on, so callers continue as if the
// write had worked. With `remove` set, `json` is ignored.
QCoro::Task<void> JobStore::writeJsonOrRemove(std::shared_ptr<prefs::PreferenceStore> prefs, QString key, QString json,
                                             bool remove) {
  try {
    if (remove) {
      co_await prefs->remove(key);
    } else {
      co_await prefs->setString(key, json);
    }
  } catch (...) {
    diagnostics::ignoreFailure("transcribe.store.write");
  }
}

QCoro::Task<void> JobStore::pin(QString bookId, whisper::EngineModel model) {
  if (!prefs_) co_return;
  // The raw text is kept so that two cases stay apart: no text starts a new set of pins, while
  // text that cannot be decoded ends the call and is left as it was.
  const auto text = readString(prefs_.get(), job_key::kEngines);
  Json pins = Json::object();
  if (text) {
    auto value = decodeText(text);
    if (!value || !value->is_object()) co_return;  // not ours to overwrite silently
    pins = std::move(*value);
  }
  const std::string id = engineModelId(model).toStdString();
  const std::string member = bookId.toStdString();
  // The book already has this very model, so the write is spared.
  if (auto it = pins.find(member); it != pins.end() && it->is_string() && it->get<std::string>() == id) co_return;
  pins[member] = id;
  const QString key = QString::fromLatin1(job_key::kEngines);
  const QString json = dump(pins);
  co_await writeJsonOrRemove(prefs_, key, json, false);
}

std::optional<whisper::EngineModel> JobStore::pinned(const QString& bookId) const {
  // Works without a store too, since readString answers none for a null pointer. A pin that is not
  // a string counts as no pin.
  auto value = decodeText(readString(prefs_.get(), job_key::kEngines));
  if (!value || !value->is_object()) return std::nullopt;
  auto it = value->find(bookId.toStdString());
  if (it == value->end() || !it->is_string()) return std::nullopt;
  return whisper::engineModelFromId(QString::fromStdString(it->get<std::string>()));
}

QCoro::Task<void> JobStore::unpin(QString bookId) {
  if (!prefs_) co_return;
  auto value = decodeText(readString(prefs_.get(), job_key::kEngines));
  if (!value || !value->is_object()) co_return;
  // Nothing was erased, so nothing is written. Erasing the last pin stores an empty object; the
  // key itself stays.
  if (value->erase(bookId.toStdString()) == 0) co_return;
  const QString key = QString::fromLatin1(job_key::kEngines);
  const QString json = dump(*value);
  co_await writeJsonOrRemove(prefs_, key, json, false);
}

std::map<QString, std::vector<int>> JobStore::readScopes() const {
  std::map<QString, std::vector<int>> scopes;
  auto value = decodeText(readString(prefs_.get(), job_key::kScope));
  if (!value || !value->is_object()) return scopes;
  try {
    for (const auto& [bookId, member] : value->items()) {
      if (!member.is_array()) continue;
      std::vector<int> indexes;
      for (const auto& element : member) {
        // Elements that are not whole numbers are skipped one by one, whereas an exception drops
        // the scopes of every book.
        if (element.is_number_integer()) indexes.push_back(element.get<int>());
      }
      scopes.emplace(QString::fromStdString(bookId), std::move(indexes));
    }
  } catch (...) {
    return {};
  }
  return scopes;
}

std::optional<ChapterScope> JobStore::persistedScope(const QString& bookId) const {
  const auto scopes = readScopes();
  auto it = scopes.find(bookId);
  if (it == scopes.end()) return std::nullopt;
  // The set sorts and drops repeats: a stored [4, 2, 4] becomes {2, 4}. A stored empty list gives
  // an empty scope, which differs from none, the value that stands for the whole book in a job.
  return ChapterScope(it->second.begin(), it->second.end());
}

QCoro::Task<void> JobStore::persistScope(QString bookId, std::optional<ChapterScope> scope) {
  if (!prefs_) co_return;
  // All scopes share one preference, so the other books' scopes are read first and written back
  // along with the changed one.
  auto scopes = readScopes();
  if (scope) {
    scopes[bookId] = std::vector<int>(scope->begin(), scope->end());  // a set is ascending
  } else {
    // None removes the book's entry, so that persistedScope() answers none for it again.
    scopes.erase(bookId);
  }
  Json out = Json::object();
  for (const auto& [id, indexes] : scopes) out[id.toStdString()] = indexes;
  const QString key = QString::fromLatin1(job_key::kScope);
  const QString json = dump(out);
  co_await writeJsonOrRemove(prefs_, key, json, false);
}

std::map<QString, QString> JobStore::readNativeStartGuards(const prefs::PreferenceStore* prefs) {
  std::map<QString, QString> guards;
  auto value = decodeText(readString(prefs, job_key::kNativeStartGuard));
  if (!value || !value->is_object()) return guards;
  for (const auto& [bookId, member] : value->items()) {
    if (member.is_null()) {
      // A null model is kept as an empty string: the book still counts as guarded, only without a
      // model name.
      guards[QString::fromStdString(bookId)] = QString();
    } else if (member.is_string()) {
      guards[QString::fromStdString(bookId)] = QString::fromStdString(member.get<std::string>());
    } else {
      // Stricter than readScopes(): a single member of another type voids the whole map, including
      // the books already read.
      return {};
    }
  }
  return guards;
}

namespace {
Json guardsJson(const std::map<QString, QString>& guards) {
  Json out = Json::object();
  for (const auto& [bookId, model] : guards) out[bookId.toStdString()] = model.toStdString();
  return out;
}
}  // namespace

QCoro::Task<void> JobStore::writeNativeStartGuards(std::map<QString, QString> guards) {
  if (!prefs_) co_return;
  const QString key = QString::fromLatin1(job_key::kNativeStartGuard);
  const QString json = dump(guardsJson(guards));
  // With no guard left the key is removed, so that no empty object stays behind.
  co_await writeJsonOrRemove(prefs_, key, json, guards.empty());
}

// The two-step writes below hold their own preference store: the queue that
// owns this store may end between the steps (the app quits), and the second
// step must neither read the gone store nor be left out.
QCoro::Task<void> JobStore::armNativeStartGuard(QString bookId, whisper::EngineModel model) {
  const std::shared_ptr<prefs::PreferenceStore> prefs = prefs_;
  if (!prefs) co_return;
  auto guards = readNativeStartGuards(prefs.get());
  // A guard the book already has is replaced, so each book holds at most one, with the model of
  // its latest start.
  guards[bookId] = engineModelId(model);
  const QString key = QString::fromLatin1(job_key::kNativeStartGuard);
  const QString json = dump(guardsJson(guards));
  co_await writeJsonOrRemove(prefs, key, json, false);
  diagnostics::AppLog::breadcrumb("transcribe: native-start guard armed model=" + engineModelId(model));
  const std::function<bool(NativeGuardRecoveryLedger&)> armed = [bookId](NativeGuardRecoveryLedger& ledger) {
    return ledger.armed(bookId);
  };
  // Writes only if the book has a recovery already counted; for a book without an entry the ledger
  // stays untouched.
  co_await updateLedger(prefs, armed);
}

QCoro::Task<bool> JobStore::clearNativeStartGuard(QString bookId, QString reason) {
  const std::shared_ptr<prefs::PreferenceStore> prefs = prefs_;
  if (!prefs) co_return false;
  // The same two reasons that cleared() accepts; for others this spares reading the ledger. The
  // step comes before the guard lookup, so the book's recoveries are forgotten even when it has no
  // guard.
  if (reason == QLatin1String(guard_reason::kWorkerHealthy) || reason == QLatin1String(guard_reason::kCancelled)) {
    const std::function<bool(NativeGuardRecoveryLedger&)> cleared = [bookId, reason](NativeGuardRecoveryLedger& l) {
      return l.cleared(bookId, reason);
    };
    co_await updateLedger(prefs, cleared);
  }
  auto guards = readNativeStartGuards(prefs.get());
  // False means that the book had no guard. The ledger may have changed all the same.
  if (guards.erase(bookId) == 0) co_return false;
  const QString key = QString::fromLatin1(job_key::kNativeStartGuard);
  const QString json = dump(guardsJson(guards));
  co_await writeJsonOrRemove(prefs, key, json, guards.empty());
  diagnostics::AppLog::breadcrumb("transcribe: native-start guard cleared reason=" + reason);
  co_return true;
}

QCoro::Task<void> JobStore::updateNativeGuardLedger(std::function<bool(NativeGuardRecoveryLedger&)> change) {
  co_await updateLedger(prefs_, std::move(change));
}

QCoro::Task<void> JobStore::updateLedger(std::shared_ptr<prefs::PreferenceStore> prefs,
                                         std::function<bool(NativeGuardRecoveryLedger&)> change) {
  if (!prefs) co_return;
  // Read, change and encode run without a suspension between them, so no other task on the same
  // thread can slip in a ledger change that this write would then undo.
  auto ledger = NativeGuardRecoveryLedger::decode(readString(prefs.get(), job_key::kNativeGuardRecoveries));
  // `change` edits the ledger in place and returns whether it did; on false the stored text is
  // left alone.
  if (!change(ledger)) co_return;
  const QString key = QString::fromLatin1(job_key::kNativeGuardRecoveries);
  const QString json = ledger.encode();
  // A ledger whose last entry is gone is removed from the preferences; decode() reads the missing
  // key as an empty ledger again.
  co_await writeJsonOrRemove(prefs, key, json, ledger.empty());
}

}  // namespace vn::transcription
