// Failure kinds (typed errors by kind and status, others by text) and the
// per-source outage count.
#include "shared/core/catalog/provider_health.h"

#include "shared/core/catalog/catalog_errors.h"
#include "shared/core/util/async/timeout_exception.h"

#include <gtest/gtest.h>

namespace vn::catalog {
namespace {

// Wraps the error under its own type E, so the classifier can tell the typed errors from those it
// must judge by text.
template <class E>
ProviderFailureKind kindOf(E error) {
  return classifyProviderFailure(std::make_exception_ptr(std::move(error)));
}

TEST(ProviderHealthTest, ClassifiesTextsTypesAndStatuses) {
  // A bare 429 is not enough: the same words count as an outage once "http" precedes the number,
  // in either case. Longer numbers are not read by their first digits, so 4040 is not taken for
  // 404.
  const std::vector<std::pair<const char*, ProviderFailureKind>> texts{
      {"HTTP 503", ProviderFailureKind::outage},
      {"http 429 too many requests", ProviderFailureKind::outage},
      {"429 too many requests", ProviderFailureKind::unknown},
      {"status 5000", ProviderFailureKind::unknown},
      {"not found (404)", ProviderFailureKind::notOutage},
      {"error 4040", ProviderFailureKind::unknown},
      {"Connection closed before full header was received", ProviderFailureKind::outage},
  };
  for (const auto& [text, kind] : texts) {
    EXPECT_EQ(kindOf(std::runtime_error(text)), kind) << text;
  }
  // The text is empty, so the type alone has to make this an outage.
  EXPECT_EQ(kindOf(async::TimeoutException(QString(), std::chrono::milliseconds(1))), ProviderFailureKind::outage);
  // This text says "not found", much like the refusal above, yet the offline kind decides.
  EXPECT_EQ(kindOf(CatalogNetworkError({net::HttpErrorKind::offline, "Host nonexistent.invalid not found"})),
            ProviderFailureKind::outage);
  EXPECT_EQ(kindOf(CatalogNetworkError({net::HttpErrorKind::network, "Connection refused"})),
            ProviderFailureKind::outage);
  EXPECT_EQ(kindOf(StoreContentUnavailableException()), ProviderFailureKind::notOutage);
  // The identifier inside the text never turns a refusal into an outage.
  EXPECT_EQ(kindOf(CatalogStatusError("IA metadata 404 for tales-503-network", 404)), ProviderFailureKind::notOutage);
  EXPECT_EQ(kindOf(CatalogStatusError("IA search 503", 503)), ProviderFailureKind::outage);
  EXPECT_EQ(kindOf(CatalogStatusError("IA search 429", 429)), ProviderFailureKind::outage);
  // Not every refusal status is known: 410 is neither an outage nor a plain refusal, unlike 404.
  EXPECT_EQ(kindOf(CatalogStatusError("IA metadata 410 for x", 410)), ProviderFailureKind::unknown);
}

TEST(ProviderHealthTest, OutagesInARowDegradeThenMakeUnavailable) {
  ProviderHealthTracker tracker;
  EXPECT_EQ(tracker.statusOf("librivox"), ProviderHealth::healthy);
  tracker.recordFailure("librivox", ProviderFailureKind::outage);
  EXPECT_EQ(tracker.statusOf("librivox"), ProviderHealth::degraded);
  // A refusal leaves the count alone: it neither adds to the outages nor breaks the row, so the
  // count stays at 1.
  tracker.recordFailure("librivox", ProviderFailureKind::notOutage);
  EXPECT_EQ(tracker.statusOf("librivox"), ProviderHealth::degraded);
  EXPECT_EQ(tracker.consecutiveOutages("librivox"), 1);
  // This is the second outage in the row despite the refusal between them, and two are enough for
  // unavailable.
  tracker.recordFailure("librivox", ProviderFailureKind::outage);
  EXPECT_EQ(tracker.statusOf("librivox"), ProviderHealth::unavailable);
  // Success sets the count back to zero, so the next outage gives degraded again, not unavailable.
  tracker.recordSuccess("librivox");
  EXPECT_EQ(tracker.statusOf("librivox"), ProviderHealth::healthy);
  tracker.recordFailure("librivox", ProviderFailureKind::outage);
  EXPECT_EQ(tracker.statusOf("librivox"), ProviderHealth::degraded);
  // Counts are kept per source: one that has no record is healthy, whatever happened to the other.
  EXPECT_EQ(tracker.statusOf("internet_archive"), ProviderHealth::healthy);
}

}  // namespace
}  // namespace vn::catalog
