// The route table of the phone protocol.
#include "desktop/data/phone/link/phone_routes.h"

#include <stdexcept>

namespace vn::phonelink {

namespace {

constexpr BodyMode kSmall = BodyMode::jsonSmall;
constexpr BodyMode kLarge = BodyMode::jsonLarge;
constexpr BodyMode kStream = BodyMode::streamChunk;
constexpr BodyMode kNone = BodyMode::none;
using S = RouteService;
using R = PhoneRoute;

// The leading "^" is both the mark of a pattern row and the anchor of the expression itself.
bool isPattern(const PhoneRouteRow& row) { return row.path[0] == '^'; }

// The rows' patterns compiled once, in the rows' order (empty for an exact
// path), and each route's row.
struct Compiled {
  // Runs parallel to phoneRoutes(): findPhoneRoute uses one index for both, so exact rows need
  // their empty placeholder.
  std::vector<QRegularExpression> patterns;
  // Indexed by the enum's value. The pointers stay valid because the table is static and constant.
  std::vector<const PhoneRouteRow*> byRoute;
};

const Compiled& compiled() {
  static const Compiled table = [] {
    Compiled made;
    // syncExchange must remain the last enumerator: its value 20 gives 21 slots, and a row whose
    // route came after it would make at() throw below.
    made.byRoute.assign(std::size_t(R::syncExchange) + 1, nullptr);
    for (const auto& row : phoneRoutes()) {
      made.patterns.push_back(isPattern(row) ? QRegularExpression(QLatin1String(row.path)) : QRegularExpression());
      made.byRoute.at(std::size_t(row.route)) = &row;
    }
    return made;
  }();
  return table;
}

}  // namespace

const std::vector<PhoneRouteRow>& phoneRoutes() {
  // Segments exclude "/", so "/v1/jobs/j1/result" cannot be taken by the status row above it. The
  // sasStep row uses "*" and so also matches an empty id, as in "/v1/pair/sas//abort"; the other
  // patterns need at least one character.
  static const std::vector<PhoneRouteRow> rows = {
      {"POST", "/v1/pair", kSmall, S::pairing, R::pair},
      {"POST", "/v1/pair/sas", kSmall, S::pairing, R::sasStart},
      {"POST", "^/v1/pair/sas/([^/]*)/(abort|extend)$", kSmall, S::pairing, R::sasStep},
      {"GET", "/v1/hello", kSmall, S::pairing, R::hello},
      {"DELETE", "/v1/pair", kSmall, S::pairing, R::unpair},
      {"POST", "/v1/match", kLarge, S::jobs, R::match},
      {"POST", "/v1/jobs", kLarge, S::jobs, R::createJob},
      {"POST", "^/v1/jobs/([^/]+)/ack$", kLarge, S::jobs, R::ack},
      {"POST", "^/v1/transfers/([^/]+)/commit$", kLarge, S::jobs, R::commit},
      {"GET", "^/v1/jobs/([^/]+)$", kNone, S::jobs, R::status},
      {"GET", "^/v1/jobs/([^/]+)/result$", kNone, S::jobs, R::result},
      {"GET", "^/v1/transfers/([^/]+)$", kNone, S::jobs, R::transferStatus},
      {"GET", "^/v1/blobs/([^/]+)$", kNone, S::jobsOrLibrary, R::blob},
      {"DELETE", "^/v1/jobs/([^/]+)$", kNone, S::jobs, R::cancel},
      {"PUT", "^/v1/transfers/([^/]+)/chunks/([^/]+)$", kStream, S::jobs, R::chunk},
      {"PUT", "^/v1/jobs/([^/]+)/cover$", kStream, S::jobs, R::cover},
      {"GET", "/v1/library", kNone, S::library, R::libraryPage},
      {"GET", "^/v1/library/([^/]+)/cover$", kNone, S::library, R::libraryCover},
      {"GET", "^/v1/library/([^/]+)/manifest$", kNone, S::library, R::libraryManifest},
      {"POST", "^/v1/library/([^/]+)/ack$", kLarge, S::library, R::libraryAck},
      {"POST", "/v1/sync/exchange", kLarge, S::progress, R::syncExchange},
  };
  return rows;
}

const PhoneRouteRow& phoneRouteRow(PhoneRoute route) {
  const PhoneRouteRow* row = compiled().byRoute.at(std::size_t(route));
  // Reached when an enumerator within the range has no line in the table; a value beyond the range
  // already throws in at().
  if (!row) throw std::logic_error("a phone route without a row");
  return *row;
}

QRegularExpression routePattern(PhoneRoute route) {
  const PhoneRouteRow& row = phoneRouteRow(route);
  if (isPattern(row)) return QRegularExpression(QLatin1String(row.path));
  // The path is escaped so its characters stand for themselves, and anchored at both ends so that
  // a longer path does not match.
  return QRegularExpression(QRegularExpression::anchoredPattern(QRegularExpression::escape(QLatin1String(row.path))));
}

std::optional<RouteHit> findPhoneRoute(const QString& method, const QString& path) {
  const auto& rows = phoneRoutes();
  const auto& patterns = compiled().patterns;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const PhoneRouteRow& row = rows[i];
    // A known path with another method ends as no hit, just like an unknown path: GET "/v1/pair"
    // finds nothing.
    if (method != QLatin1String(row.method)) continue;
    if (!isPattern(row)) {
      // The whole path must be equal, so "/v1/library/" with a trailing slash is not the library
      // page.
      if (path == QLatin1String(row.path)) return RouteHit{row.route, row.service, {}, {}};
      continue;
    }
    const auto found = patterns[i].match(path);
    // PUT "/v1/transfers/t1/chunks/3" gives "t1" and "3". For a pattern with one group,
    // captured(2) is an empty string.
    if (found.hasMatch()) return RouteHit{row.route, row.service, found.captured(1), found.captured(2)};
  }
  return std::nullopt;
}

}  // namespace vn::phonelink
