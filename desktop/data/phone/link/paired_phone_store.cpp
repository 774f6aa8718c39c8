// The paired phone store over the serialised secure storage.
#include "desktop/data/phone/link/paired_phone_store.h"

#include "shared/core/sync/canonical_json.h"
#include "shared/core/util/capped_json/capped_json.h"

#include <algorithm>

namespace vn::phonelink {

namespace {

const QString kRecordsKey = QString::fromLatin1(kPairedPhoneKey);
const QString kForgetKey = QString::fromLatin1(kLastForgetKey);

// The sink may be an empty std::function, and calling that would throw, so it is tested first.
void report(const PairedPhoneStore::ErrorSink& onError, std::exception_ptr error) {
  if (onError) onError(error);
}

}  // namespace

PairedPhoneStore::PairedPhoneStore(DeviceSecretStore& secrets) : secrets_(secrets) {}

QCoro::Task<std::vector<PairedPhoneRecord>> PairedPhoneStore::load(ErrorSink onError) {
  std::optional<QString> stored;
  try {
    auto read = secrets_.read(kRecordsKey);
    stored = co_await std::move(read);
  } catch (const std::exception&) {
    report(onError, std::current_exception());
    co_return {};
  }
  // No stored text is the normal state before a first pairing, so it returns early and is not
  // reported as broken JSON.
  if (!stored || stored->isEmpty()) co_return {};
  auto parsed = cappedjson::readCappedOrderedJson(stored->toUtf8());
  if (!parsed.ok()) {
    report(onError, std::make_exception_ptr(sync::FormatError(QStringLiteral("paired phone: not JSON"))));
    co_return {};
  }
  // A bare value such as 7 is wrapped as well; the loop then reports it as not an object.
  sync::WireJson list = parsed.value.is_array() ? std::move(parsed.value) : sync::WireJson::array({parsed.value});
  std::vector<PairedPhoneRecord> records;
  for (const sync::WireJson& element : list) {
    // The try sits inside the loop so one damaged record costs only itself: a good record, a 7 and
    // another good record give two records and one report.
    try {
      if (!element.is_object()) throw sync::FormatError(QStringLiteral("paired phone: not an object"));
      records.push_back(PairedPhoneRecord::fromJson(element));
    } catch (const sync::FormatError&) {
      report(onError, std::current_exception());
    }
  }
  co_return records;
}

QCoro::Task<void> PairedPhoneStore::save(std::vector<PairedPhoneRecord> records) {
  // Whatever is not pending counts as active. Three records with one pending leave 3 - 1 = 2
  // active, which is refused. The check comes before any storage call, so a refused list leaves
  // the stored text as it was.
  const auto pending = std::count_if(records.begin(), records.end(),
                                     [](const PairedPhoneRecord& r) { return r.state == PhoneRecordState::pending; });
  if (pending > 1 || qsizetype(records.size()) - pending > 1) {
    throw sync::WireArgumentError(QStringLiteral("records"),
                                  QStringLiteral("at most one active and one pending record (AM21)"));
  }
  if (records.empty()) {
    auto remove = secrets_.remove(kRecordsKey);
    co_await std::move(remove);
    co_return;
  }
  // The whole list replaces the stored text, so the caller must pass both the active and the
  // pending record to keep both.
  sync::WireJson list = sync::WireJson::array();
  for (const PairedPhoneRecord& record : records) list.push_back(record.toJson());
  auto write = secrets_.write(kRecordsKey, QString::fromStdString(sync::compactJson(list)));
  co_await std::move(write);
}

QCoro::Task<std::optional<qint64>> PairedPhoneStore::loadLastForgetAtMs() {
  std::optional<QString> stored;
  try {
    auto read = secrets_.read(kForgetKey);
    stored = co_await std::move(read);
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
  bool ok = false;
  // An absent value leaves ok false, just as text that is not a number does, so both end as none
  // and 0 is never taken for a real time. "1500" gives 1500, "abc" gives none.
  const qint64 ms = stored ? stored->toLongLong(&ok) : 0;
  co_return ok ? std::optional<qint64>(ms) : std::nullopt;
}

QCoro::Task<void> PairedPhoneStore::saveLastForgetAtMs(qint64 ms) {
  auto write = secrets_.write(kForgetKey, QString::number(ms));
  co_await std::move(write);
}

QCoro::Task<void> PairedPhoneStore::clearLastForgetAtMs() {
  // Removing the key makes the next load return none; a written 0 would load as a real time.
  auto remove = secrets_.remove(kForgetKey);
  co_await std::move(remove);
}

QCoro::Task<void> PairedPhoneStore::clearAll() {
  auto remove = secrets_.remove(kRecordsKey);
  co_await std::move(remove);
}

}  // namespace vn::phonelink
