// The companion's current moment as the window's lifecycle refreshes it.
// Its content is a plain default until the app picks moments from the
// streak, the last finished book, characters, chapters and quiet hours.
#pragma once

#include <QDateTime>

#include "shared/core/services/registry.h"

namespace vn::desktopcompanion {

struct CompanionMoment {
  // Grows with every pick, so a fresh pick is told apart from the last one.
  int pick = 0;
  QDateTime pickedAt;
  bool operator==(const CompanionMoment&) const = default;
};

// Invalidating it makes the companion pick again.
extern const services::Provider<CompanionMoment> companionMomentProvider;

// Whether the current moment has been shown (initially false).
class MomentSeen final : public services::Notifier<bool> {
 public:
  MomentSeen() : Notifier(false) {}
  void set(bool seen) { setState(seen); }
};
extern const services::NotifierProvider<MomentSeen> companionMomentSeenProvider;

// At least 30 minutes lie between the two times.
bool shouldRefreshMoment(const QDateTime& since, const QDateTime& now);

}  // namespace vn::desktopcompanion
