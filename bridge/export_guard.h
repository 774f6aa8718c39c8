// Keeps C++ exceptions from crossing the bridge's C boundary.
#pragma once

#include <utility>

namespace vn::bridge {

// Runs body and answers its value, or fallback when it throws.
template <typename T, typename Body>
T orFallback(T fallback, Body&& body) {
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    return fallback;
  }
}

// Runs body and swallows whatever it throws.
template <typename Body>
void swallowing(Body&& body) {
  try {
    std::forward<Body>(body)();
  } catch (...) {
  }
}

}  // namespace vn::bridge
