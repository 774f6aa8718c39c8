// A value that tells its listeners when it changes to a different value.
#pragma once

#include "shared/core/services/registry.h"

namespace vn::reader {

template <class T>
class ReaderValue final : public services::Notifier<T> {
 public:
  explicit ReaderValue(T initial = T{}) : services::Notifier<T>(std::move(initial)) {}
  const T& value() const { return this->state(); }
  // Emits `changed` only when `next` differs.
  void set(T next) { this->setState(std::move(next)); }
};

}  // namespace vn::reader
