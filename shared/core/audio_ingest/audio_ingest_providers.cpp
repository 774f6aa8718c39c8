// One service for the life of the registry.
#include "shared/core/audio_ingest/audio_ingest_providers.h"

namespace vn::audioingest {

const services::Provider<std::shared_ptr<AudioIngestService>> audioIngestServiceProvider{
    "audioIngestServiceProvider", [](services::Ref&) { return std::make_shared<AudioIngestService>(); }};

}  // namespace vn::audioingest
