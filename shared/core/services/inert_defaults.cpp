// The list of providers whose default is inert.
#include "shared/core/services/inert_defaults.h"

namespace vn::services {

namespace {
// A function-local list, so marks made by initialisers of other files find it
// built whatever order those initialisers run in.
std::vector<InertDefault>& marked() {
  static std::vector<InertDefault> list;
  return list;
}
}  // namespace

bool markInertDefault(const detail::ProviderBase& provider) {
  marked().push_back({provider.key(), provider.name()});
  return true;
}

const std::vector<InertDefault>& inertDefaults() { return marked(); }

}  // namespace vn::services
