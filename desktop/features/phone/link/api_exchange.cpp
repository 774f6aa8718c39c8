// The request and answer records of the phone server.
#include "desktop/features/phone/link/api_exchange.h"

namespace vn::phonelink {

// Answers and requests are built from small value helpers. The header lookup is exact, so the
// caller passes the lower-case name, and an absent header gives nullopt rather than an empty
// string.
std::optional<QString> ApiRequest::header(const QString& lowerName) const {
  const auto it = headers.constFind(lowerName);
  return it == headers.cend() ? std::nullopt : std::optional<QString>(*it);
}

ApiResponse ApiResponse::ofJson(int status, nlohmann::ordered_json json) {
  ApiResponse response;
  response.status = status;
  response.json = std::move(json);
  return response;
}

// Status and body come from the same error through ofJson(), so the two cannot disagree; `close`
// is then set on top.
ApiResponse ApiResponse::ofError(const sync::ProtocolError& error, bool close) {
  ApiResponse response = ofJson(error.status, error.toJson());
  response.close = close;
  return response;
}

}  // namespace vn::phonelink
