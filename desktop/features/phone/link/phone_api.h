// The one handler behind the phone server: the gate every request passes
// (a local source, the protocol version), the pairing routes, and the
// protocol's error answer for every refusal or failure. It never fails.
#pragma once

#include "desktop/features/phone/link/api_exchange.h"

#include <exception>
#include <functional>

namespace vn::phonelink {

class PairingController;

class PhoneApi {
 public:
  // `report` gets every unexpected failure; the answer to the phone then
  // carries no text of it.
  PhoneApi(PairingController& controller, std::function<void(std::exception_ptr)> report);

  QCoro::Task<ApiResponse> handle(ApiRequest request) const;

 private:
  QCoro::Task<ApiResponse> route(const ApiRequest& request, QHostAddress caller) const;

  PairingController& controller_;
  std::function<void(std::exception_ptr)> report_;
};

}  // namespace vn::phonelink
