// The registry cell holding one registry's audio processing lease.
#include "shared/core/audio_ingest/audio_processing_lease_provider.h"

#include "shared/core/audio_ingest/audio_processing_lease.h"

namespace vn::audioingest {

const services::Provider<std::shared_ptr<AudioProcessingLease>> audioProcessingLeaseProvider{
    "audioProcessingLeaseProvider", [](services::Ref&) { return std::make_shared<AudioProcessingLease>(); }};

}  // namespace vn::audioingest
