// The one-time gate.
#include "shared/core/util/async/async_gate.h"

namespace vn::async {

void AsyncGate::open() {
  if (open_) return;
  open_ = true;
  emit done();
}

}  // namespace vn::async
