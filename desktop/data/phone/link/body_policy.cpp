// The body policy, read from the route table.
#include "desktop/data/phone/link/body_policy.h"

#include "desktop/data/phone/link/phone_routes.h"

namespace vn::phonelink {

namespace {

// Below the SAS steps every path is pairing's, whatever follows.
constexpr char kSasStepsPrefix[] = "/v1/pair/sas/";

}  // namespace

QString toString(BodyMode mode) {
  switch (mode) {
    case BodyMode::none: return QStringLiteral("BodyMode.none");
    case BodyMode::jsonSmall: return QStringLiteral("BodyMode.jsonSmall");
    case BodyMode::jsonLarge: return QStringLiteral("BodyMode.jsonLarge");
    case BodyMode::streamChunk: return QStringLiteral("BodyMode.streamChunk");
  }
  return {};
}

BodyMode bodyModeFor(const QString& method, const QString& path) {
  if (const auto hit = findPhoneRoute(method, path)) return phoneRouteRow(hit->route).body;
  // The unauthenticated pairing side reads a body small whatever the
  // method: a pairing route's path, or any path below the SAS steps.
  if (path.startsWith(QLatin1String(kSasStepsPrefix))) return BodyMode::jsonSmall;
  for (const auto& row : phoneRoutes()) {
    if (row.service == RouteService::pairing && path == QLatin1String(row.path)) return row.body;
  }
  return BodyMode::none;
}

}  // namespace vn::phonelink
