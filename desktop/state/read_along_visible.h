// Whether the read-along view is visible, counted over the readers the shell
// opens; the listening recorder counts read-along time from it.
#pragma once

#include "shared/core/services/registry.h"

namespace vn::state {

class ReadAlongVisible final : public services::Notifier<bool> {
 public:
  static constexpr int kMaxOpen = 1048576;
  ReadAlongVisible() : Notifier(false) {}
  void attach();
  // Ignored once the provider is gone.
  void detach();
  int open() const { return open_; }
  // The provider let go of it.
  void dispose() { mounted_ = false; }

 private:
  int open_ = 0;
  bool mounted_ = true;
};

extern const services::NotifierProvider<ReadAlongVisible> readAlongVisibleProvider;

}  // namespace vn::state
