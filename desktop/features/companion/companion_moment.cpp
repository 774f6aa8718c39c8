// The moment slot and the 30-minute refresh rule.
#include "desktop/features/companion/companion_moment.h"

#include "desktop/data/repositories/app_providers.h"

namespace vn::desktopcompanion {

namespace {
constexpr qint64 kRefreshAfterMs = 30 * 60 * 1000;
}

const services::Provider<CompanionMoment> companionMomentProvider{
    "companionMomentProvider", [](services::Ref& ref) {
      static int picks = 0;
      return CompanionMoment{++picks, ref.read(repositories::clockProvider)()};
    }};

const services::NotifierProvider<MomentSeen> companionMomentSeenProvider{
    "companionMomentSeenProvider", [](services::Ref&) { return std::make_shared<MomentSeen>(); }};

bool shouldRefreshMoment(const QDateTime& since, const QDateTime& now) {
  return since.msecsTo(now) >= kRefreshAfterMs;
}

}  // namespace vn::desktopcompanion
