// The paired phones and the last time one was forgotten, kept in the secure
// storage: "vn.lan.pairedPhone" holds the records as a JSON array,
// "vn.lan.lastForgetAtMs" the decimal milliseconds.
#pragma once

#include "desktop/data/phone/link/device_secret_store.h"
#include "desktop/data/phone/link/paired_phone_record.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <optional>
#include <vector>

namespace vn::phonelink {

inline constexpr char kPairedPhoneKey[] = "vn.lan.pairedPhone";
inline constexpr char kLastForgetKey[] = "vn.lan.lastForgetAtMs";

class PairedPhoneStore {
 public:
  using ErrorSink = std::function<void(std::exception_ptr)>;

  explicit PairedPhoneStore(DeviceSecretStore& secrets);

  // The readable records in stored order. A failed read, text that is not
  // JSON, an element that is not an object ("paired phone: not an object")
  // and a record that cannot be read each go to `onError`; unreadable
  // elements are skipped. A single stored object counts as a list of one.
  QCoro::Task<std::vector<PairedPhoneRecord>> load(ErrorSink onError);
  // At most one pending record and one that is not pending, else
  // sync::WireArgumentError("records", "at most one active and one pending
  // record (AM21)") and nothing is written. An empty list deletes the key.
  QCoro::Task<void> save(std::vector<PairedPhoneRecord> records);

  // None when absent, unparsable or unreadable (a read failure is not reported).
  QCoro::Task<std::optional<qint64>> loadLastForgetAtMs();
  QCoro::Task<void> saveLastForgetAtMs(qint64 ms);
  QCoro::Task<void> clearLastForgetAtMs();
  // Deletes the records; the last-forget time stays.
  QCoro::Task<void> clearAll();

 private:
  DeviceSecretStore& secrets_;
};

}  // namespace vn::phonelink
