// The content routes of the phone protocol (jobs, uploads, results, the
// library pull and the place exchange) as the phone API sees them: a matcher
// that knows which routes exist while their services are attached, and the
// handling behind a match. The phone job side builds the one implementation.
#pragma once

#include "desktop/data/phone/link/api_exchange.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace vn::phonelink {

// One per request: set once a content route has authenticated the active
// phone; from then on a refusal keeps the connection.
struct ApiGate {
  bool passed = false;
  // Set once the caller's credentials named a known phone, active or not.
  bool authenticated = false;
};

// A matched content route: which one (the implementation's own number) and
// its path captures ("" when the route has fewer).
struct ContentHit {
  int route = 0;
  QString first;
  QString second;
};

class ContentRoutes {
 public:
  virtual ~ContentRoutes() = default;
  // None when no attached service has that route.
  virtual std::optional<ContentHit> match(const QString& method, const QString& path) const = 0;
  // Authenticates the caller, checks the request and calls the service.
  // Refusals are thrown as ProtocolRefusal.
  virtual QCoro::Task<ApiResponse> handle(ContentHit hit, const ApiRequest& request, ApiGate& gate) const = 0;
};

}  // namespace vn::phonelink
