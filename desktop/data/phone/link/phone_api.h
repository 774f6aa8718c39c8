// The one handler behind the phone server: the gate every request passes
// (a local source, the protocol version), the pairing routes, the content
// routes of the attached services, and the protocol's error answer for every
// refusal or failure. It never fails.
#pragma once

#include "desktop/data/phone/link/api_exchange.h"
#include "desktop/data/phone/link/content_routes.h"

#include <exception>
#include <functional>
#include <memory>

namespace vn::phonelink {

class PairingController;

class PhoneApi {
 public:
  // `report` gets every unexpected failure; the answer to the phone then
  // carries no text of it. Without `content` only pairing is served.
  PhoneApi(PairingController& controller, std::function<void(std::exception_ptr)> report,
           std::shared_ptr<const ContentRoutes> content = {});

  QCoro::Task<ApiResponse> handle(ApiRequest request) const;

 private:
  QCoro::Task<ApiResponse> answer(const ApiRequest& request, ApiGate& gate) const;
  QCoro::Task<ApiResponse> route(const ApiRequest& request, QHostAddress caller, ApiGate& gate) const;

  PairingController& controller_;
  std::function<void(std::exception_ptr)> report_;
  std::shared_ptr<const ContentRoutes> content_;
};

}  // namespace vn::phonelink
