// The inert defaults of the service slots.
#include "desktop/app/service_slots.h"

namespace vn::app {

using services::Provider;
using services::Ref;

namespace {

Provider<RuntimeService> inert(const char* name) {
  return Provider<RuntimeService>(name, [](Ref&) { return RuntimeService(); });
}

}  // namespace

const Provider<RuntimeService> runtimeHooksProvider = inert("runtimeHooksProvider");

}  // namespace vn::app
