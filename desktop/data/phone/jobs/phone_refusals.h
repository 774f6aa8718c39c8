// Refusals the phone job side sends with details: a limit the request broke
// (400 {"limit": name}) and a disk too full (507 with the bytes needed and,
// when known, the bytes free).
#pragma once

#include "desktop/data/phone/link/pairing_controller.h"
#include "shared/core/sync/wire_records.h"

#include <optional>

namespace vn::phoneengine {

[[noreturn]] inline void refuseLimit(const char* limit) {
  sync::ProtocolError error(400, sync::PairingErrorCode::badRequest);
  error.details = sync::WireJson{{"limit", limit}};
  throw phonelink::ProtocolRefusal(error);
}

inline sync::ProtocolError insufficientStorage(qint64 needBytes, std::optional<qint64> freeBytes) {
  sync::ProtocolError error(507, sync::PairingErrorCode::insufficientStorage);
  sync::WireJson details = sync::WireJson::object();
  details["needBytes"] = needBytes;
  if (freeBytes) details["freeBytes"] = *freeBytes;
  error.details = details;
  return error;
}

}  // namespace vn::phoneengine
