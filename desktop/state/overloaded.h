// Visits a variant with one lambda per alternative.
#pragma once

namespace vn::state {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

}  // namespace vn::state
