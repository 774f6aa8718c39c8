// A request's JSON body read through its record's reader: a missing or empty
// body is refused with `missing`, a body that breaks the record's rules with
// the format error's own message (400 badRequest either way).
#pragma once

#include "desktop/data/phone/link/api_exchange.h"
#include "desktop/data/phone/link/pairing_controller.h"
#include "shared/core/sync/link/pairing_records.h"
#include "shared/core/sync/wire_errors.h"

namespace vn::phonelink {

template <class Record>
Record jsonBodyOf(const ApiRequest& request, const QString& missing) {
  if (!request.body || request.body->isEmpty()) refuse(sync::PairingErrorCode::badRequest, missing);
  try {
    return Record::fromJson(sync::requestObject(*request.body));
  } catch (const sync::FormatError& e) {
    refuse(sync::PairingErrorCode::badRequest, e.message());
  } catch (const sync::WireArgumentError& e) {
    refuse(sync::PairingErrorCode::badRequest, e.message());
  }
}

}  // namespace vn::phonelink
