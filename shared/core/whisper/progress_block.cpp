// Progress cells through the bridge's bindings.
#include "shared/core/whisper/progress_block.h"

#include "shared/core/whisper/varnolet_ffi.h"

#include <algorithm>

namespace vn::whisper {

// Hands the bridge's cells to callers as plain addresses and turns them back for each call,
// keeping no state itself; percent limits the reading, so 130 becomes 100 and -1 becomes 0.
qint64 ProgressBlock::create() {
  return addressOf(VarnoletFfi::progressNew());
}

void ProgressBlock::cancel(qint64 cell) { VarnoletFfi::progressCancel(objectAt<VnProgress>(cell)); }

void ProgressBlock::free(qint64 cell) { VarnoletFfi::progressFree(objectAt<VnProgress>(cell)); }

int ProgressBlock::percent(qint64 cell) { return std::clamp(VarnoletFfi::progressGet(objectAt<VnProgress>(cell)), 0, 100); }

}  // namespace vn::whisper
