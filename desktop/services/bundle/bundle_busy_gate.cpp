// The application's bundle gate.
#include "desktop/services/bundle/bundle_busy_gate.h"

namespace vn::bundle {

const services::Provider<std::shared_ptr<BundleBusyGate>> bundleBusyGateProvider{
    "bundleBusyGateProvider", [](services::Ref&) { return std::make_shared<BundleBusyGate>(); }};

}  // namespace vn::bundle
