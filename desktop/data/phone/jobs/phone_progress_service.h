// What the phone API asks of the place exchange: one exchange of listening
// places, finished times and sessions with the paired phone. The progress
// exchange implements it.
//
// The API has already checked the request: `deviceId` is the caller's
// phoneId, 1 to 200 records, no desktopBookId twice, at most 500 sessions in
// all; it encodes the answer and refuses one over 1 MiB. A refusal is a
// sync::ProtocolError thrown through phonelink::ProtocolRefusal (401
// unauthorized when `stillPaired` answers false before anything is written).
#pragma once

#include "desktop/data/phone/link/paired_phone_record.h"
#include "shared/core/sync/link/progress_records.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

namespace vn::phoneengine {

class PhoneProgressService {
 public:
  virtual ~PhoneProgressService() = default;

  // `desktopId` is this desktop's id; `stillPaired` tells, whenever it is
  // asked, whether the caller is still the paired phone.
  virtual QCoro::Task<sync::SyncExchangeResponse> exchange(phonelink::PairedPhoneRecord caller,
                                                           sync::SyncExchangeRequest request, QString desktopId,
                                                           std::function<bool()> stillPaired) = 0;
};

}  // namespace vn::phoneengine
