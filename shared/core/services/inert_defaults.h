// Providers whose default does nothing: a null or no-op service, an empty
// list. Such a default keeps the demo set and the tests quiet, and in the real
// program it hides a feature that never starts, so each one is marked where it
// is defined and the real set binds it or lists it as inert on purpose.
#pragma once

#include "shared/core/services/registry.h"

#include <string>
#include <vector>

namespace vn::services {

struct InertDefault {
  detail::ProviderKey key;
  std::string name;
};

// Marks `provider`'s default as inert. Call it from a namespace-scope
// initialiser in the file that defines the provider; answers true.
bool markInertDefault(const detail::ProviderBase& provider);

// Every provider marked so far, in the order they were marked.
const std::vector<InertDefault>& inertDefaults();

}  // namespace vn::services

// Marks the provider just defined in this file (a name in the current
// namespace) as having an inert default.
#define VN_INERT_DEFAULT(provider) \
  namespace { \
  [[maybe_unused]] const bool vnInertDefault_##provider = ::vn::services::markInertDefault(provider); \
  }
