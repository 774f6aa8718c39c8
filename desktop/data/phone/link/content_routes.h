// The content routes of the phone protocol (jobs, uploads, results, the
// library pull and the place exchange) as the phone API sees them: which of
// the route table's services are attached, and the handling behind a
// matched route. The phone job side builds the one implementation.
#pragma once

#include "desktop/data/phone/link/api_exchange.h"
#include "desktop/data/phone/link/phone_routes.h"

#include <QString>

#include <QCoro/QCoroTask>


namespace vn::phonelink {

// One per request: set once a content route has authenticated the active
// phone; from then on a refusal keeps the connection.
struct ApiGate {
  bool passed = false;
  // Set once the caller's credentials named a known phone, active or not.
  bool authenticated = false;
};

class ContentRoutes {
 public:
  virtual ~ContentRoutes() = default;
  // Whether the routes of `service` exist now; a route whose service is
  // absent is not found.
  virtual bool serves(RouteService service) const = 0;
  // Authenticates the caller, checks the request and calls the service.
  // Refusals are thrown as ProtocolRefusal.
  virtual QCoro::Task<ApiResponse> handle(RouteHit hit, const ApiRequest& request, ApiGate& gate) const = 0;
};

}  // namespace vn::phonelink
