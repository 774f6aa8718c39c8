// What the phone link's assembly takes from the application around the
// screens: services of the composition root and of bundle work, which the
// phone screens cannot reach themselves. The real service set fills them;
// an empty hook leaves that part out.
#pragma once

#include "shared/core/services/registry.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace vn::phoneengine {
class PhoneJobEngine;
}

namespace vn::sync {
struct BundleWritePlan;
}

namespace vn::phone {

struct PhoneHostHooks {
  // (book id, bundle id) → the bundle exporter's plan of that book.
  using PullPlan = std::function<QCoro::Task<sync::BundleWritePlan>(QString bookId, QString bundleId)>;
  using PullPlanner = std::function<std::optional<PullPlan>(services::Registry&)>;

  // Keeps the computer awake while phone uploads go on.
  std::function<void(services::Registry&)> uploadActivity;
  // Hands bundle work and chapter edits the job side's parts, once they are
  // made; a second call changes nothing.
  std::function<void(services::Registry&, const std::shared_ptr<phoneengine::PhoneJobEngine>&)> jobPartsMade;
  // The exporter's plans for the library pull; none while no exporter
  // exists (the demo library), and then the link offers no pull.
  PullPlanner pullPlanner;
};

// Whether a bundle exporter exists: without one the link offers neither the
// library pull nor the place exchange.
inline bool bundleExporterExists(const PhoneHostHooks& host, services::Registry& registry) {
  return host.pullPlanner && host.pullPlanner(registry).has_value();
}

}  // namespace vn::phone
