// The one queue behind the processing lease.
#include "shared/core/audio_ingest/audio_processing_lease.h"

namespace vn::audioingest {

storage::AsyncQueue& AudioProcessingLease::queue() {
  // Lives for the life of the process; nothing resets it.
  static storage::AsyncQueue tail;
  return tail;
}

}  // namespace vn::audioingest
