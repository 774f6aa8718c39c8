// Worker breadcrumbs through the bridge's crash log.
#include "shared/core/whisper/worker_crumb.h"

#include "shared/core/whisper/varnolet_ffi.h"

namespace vn::whisper {

void workerCrumb(const QString& text) noexcept {
  try {
    VarnoletFfi::crashGuardLog(text);
  } catch (...) {
    // Swallowed on purpose: see the header.
  }
}

}  // namespace vn::whisper
