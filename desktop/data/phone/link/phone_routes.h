// Every route of the phone protocol in one table: its method, its path
// pattern, how its body is read, and the handler that answers it. The body
// policy, the pairing routes and the content routes all read this table, so
// a route is written once.
#pragma once

#include "desktop/data/phone/link/body_policy.h"

#include <QRegularExpression>
#include <QString>

#include <optional>
#include <vector>

namespace vn::phonelink {

// The handler a route reaches: the pairing routes' in the phone API, the
// others' in the content routes of the attached services.
enum class PhoneRoute {
  pair,
  sasStart,
  sasStep,
  hello,
  unpair,
  match,
  createJob,
  status,
  cancel,
  result,
  ack,
  transferStatus,
  chunk,
  commit,
  blob,
  cover,
  libraryPage,
  libraryCover,
  libraryManifest,
  libraryAck,
  syncExchange,
};

// Who answers a route: the pairing side, or the attached service (a route
// whose service is absent does not exist). Blobs come from the job engine
// or the library pull.
enum class RouteService { pairing, jobs, library, jobsOrLibrary, progress };

struct PhoneRouteRow {
  const char* method;
  // An exact path, or (starting with "^") an anchored, case-sensitive
  // pattern whose groups capture one path segment each.
  const char* path;
  BodyMode body;
  RouteService service;
  PhoneRoute route;
};

// Every route, in the order requests are matched against them.
const std::vector<PhoneRouteRow>& phoneRoutes();
const PhoneRouteRow& phoneRouteRow(PhoneRoute route);
// The row's path as an anchored pattern (an exact path matches only itself).
QRegularExpression routePattern(PhoneRoute route);

// A matched route and its path captures ("" when it has fewer).
struct RouteHit {
  PhoneRoute route;
  RouteService service;
  QString first;
  QString second;
};

// None when no route has this method and path.
std::optional<RouteHit> findPhoneRoute(const QString& method, const QString& path);

}  // namespace vn::phonelink
