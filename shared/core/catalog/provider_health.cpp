// How the store reacts to a failing catalogue source.
#include "shared/core/catalog/provider_health.h"

#include "shared/core/catalog/catalog_errors.h"
#include "shared/core/util/async/timeout_exception.h"

#include <QRegularExpression>

namespace vn::catalog {

namespace {

// Sorts catalogue failures into kinds and keeps a run of outages per source. A thrown error goes
// through classifyProviderFailure, which decides by type, error kind or HTTP status first and
// searches the message only when those don't settle it. The resulting kind is what recordFailure
// takes, and recordSuccess ends the run. failureReachedSource asks a separate question of the same
// error and touches no state.
ProviderFailureKind ofStatus(int status) {
  if (status == 429 || (status >= 500 && status <= 599)) return ProviderFailureKind::outage;
  if (status == 403 || status == 404) return ProviderFailureKind::notOutage;
  return ProviderFailureKind::unknown;
}

}  // namespace

QString valueName(ProviderFailureKind kind) {
  switch (kind) {
    case ProviderFailureKind::outage: return QStringLiteral("outage");
    case ProviderFailureKind::notOutage: return QStringLiteral("notOutage");
    case ProviderFailureKind::unknown: return QStringLiteral("unknown");
  }
  return {};
}

// The outage rules run first, so "socket closed after 404" is an outage although it also names a
// 404. Word boundaries keep the status patterns to whole numbers: "search 503" matches, "15034"
// does not.
ProviderFailureKind classifyFailureText(const QString& raw) {
  const QString text = raw.toLower();
  static const QRegularExpression serverError(QStringLiteral(R"(\b5\d\d\b)"));
  static const QRegularExpression refused(QStringLiteral(R"(\b(403|404)\b)"));
  if (text.contains(QLatin1String(" 429")) || serverError.match(text).hasMatch() ||
      text.contains(QLatin1String("connection closed")) || text.contains(QLatin1String("network")) ||
      text.contains(QLatin1String("socket")) || text.contains(QLatin1String("timed out"))) {
    return ProviderFailureKind::outage;
  }
  if (refused.match(text).hasMatch() || text.contains(QLatin1String("content unavailable"))) {
    return ProviderFailureKind::notOutage;
  }
  return ProviderFailureKind::unknown;
}

// Rethrows the error to learn its type, so the pointer must hold an exception. Handlers are tried
// from top to bottom: the general std::exception one has to stay below the typed ones, or it could
// take their errors and judge them by text.
ProviderFailureKind classifyProviderFailure(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const async::TimeoutException&) {
    return ProviderFailureKind::outage;
  } catch (const CatalogNetworkError& e) {
    switch (e.error().kind) {
      case net::HttpErrorKind::timeout:
      case net::HttpErrorKind::offline:
      case net::HttpErrorKind::network: return ProviderFailureKind::outage;
      case net::HttpErrorKind::httpStatus: return ofStatus(e.error().status);
      default: return classifyFailureText(QString::fromUtf8(e.what()));
    }
  } catch (const CatalogStatusError& e) {
    return ofStatus(e.status());
  } catch (const StoreContentUnavailableException&) {
    return ProviderFailureKind::notOutage;
  } catch (const std::exception& e) {
    return classifyFailureText(QString::fromUtf8(e.what()));
  } catch (...) {
    return ProviderFailureKind::unknown;
  }
}

bool failureReachedSource(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const CatalogNetworkError& e) {
    return e.error().kind != net::HttpErrorKind::offline;
  } catch (...) {
    return true;
  }
}

void ProviderHealthTracker::recordSuccess(const QString& sourceId) { states_[sourceId] = State{}; }

// Other kinds neither extend nor end the run: outage, notOutage, outage still counts 2 and gives
// unavailable.
void ProviderHealthTracker::recordFailure(const QString& sourceId, ProviderFailureKind kind) {
  if (kind != ProviderFailureKind::outage) return;
  State& state = states_[sourceId];
  state.consecutiveOutages += 1;
  state.health = state.consecutiveOutages < 2 ? ProviderHealth::degraded : ProviderHealth::unavailable;
}

// Looks up with find, so asking about a source with no record adds no entry.
ProviderHealth ProviderHealthTracker::statusOf(const QString& sourceId) const {
  const auto it = states_.find(sourceId);
  return it == states_.end() ? ProviderHealth::healthy : it->second.health;
}

int ProviderHealthTracker::consecutiveOutages(const QString& sourceId) const {
  const auto it = states_.find(sourceId);
  return it == states_.end() ? 0 : it->second.consecutiveOutages;
}

}  // namespace vn::catalog
