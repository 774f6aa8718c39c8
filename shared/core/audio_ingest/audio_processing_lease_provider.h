// The registry's audio processing lease: the one queue that all heavy audio
// work of the services one registry builds waits in.
#pragma once

#include "shared/core/services/registry.h"

#include <memory>

namespace vn::audioingest {

class AudioProcessingLease;

// A lease of the registry's own by default, which is what the real set and
// tests both want: another registry never shares its queue.
extern const services::Provider<std::shared_ptr<AudioProcessingLease>> audioProcessingLeaseProvider;

}  // namespace vn::audioingest
