// The provider of the one preference store. It has no usable default: the
// start-up supplies the real store (or the demo copy) as an override.
#pragma once

#include "shared/core/prefs/preference_store.h"
#include "shared/core/services/registry.h"

#include <stdexcept>

namespace vn::prefs {

// An operation that the program must supply before it is used.
class UnimplementedError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

extern const services::Provider<std::shared_ptr<PreferenceStore>> sharedPrefsProvider;

}  // namespace vn::prefs
