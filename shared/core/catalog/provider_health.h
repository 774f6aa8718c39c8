// How the store reacts to a failing catalogue source: the kind of a failure
// (only an outage lets a cached copy stand in) and, per source, the outages
// in a row and the health that follows.
#pragma once

#include <QString>

#include <exception>
#include <map>

namespace vn::catalog {

enum class ProviderFailureKind { outage, notOutage, unknown };
enum class ProviderHealth { healthy, degraded, unavailable };

QString valueName(ProviderFailureKind kind);

// Any thrown value. Typed errors decide by their kind or status (a failed
// exchange is an outage; a status error by its number), so an identifier
// inside an error's text never changes the answer; other errors by text.
ProviderFailureKind classifyProviderFailure(const std::exception_ptr& error);
// Whether the failure came from the source itself (a bad status, an answer
// too large or too slow, one that is not what it must be) rather than from
// no way to reach it at all: the screens say "no internet" only for the latter.
bool failureReachedSource(const std::exception_ptr& error);
// The text rules alone, for errors that carry nothing but a message.
ProviderFailureKind classifyFailureText(const QString& text);

class ProviderHealthTracker {
 public:
  void recordSuccess(const QString& sourceId);
  void recordFailure(const QString& sourceId, ProviderFailureKind kind);
  ProviderHealth statusOf(const QString& sourceId) const;
  int consecutiveOutages(const QString& sourceId) const;

 private:
  struct State {
    int consecutiveOutages = 0;
    ProviderHealth health = ProviderHealth::healthy;
  };
  std::map<QString, State> states_;
};

}  // namespace vn::catalog
