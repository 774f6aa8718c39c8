// One service for the life of the registry.
#include "shared/core/audio_ingest/audio_ingest_providers.h"

#include "shared/core/audio_ingest/audio_processing_lease_provider.h"
#include "shared/core/storage/app_paths_provider.h"

namespace vn::audioingest {

// Builds the service from two other registry entries, the app paths and the processing lease, and
// leaves the remaining options unset, so the constructor falls back to its own runner and
// fingerprinter.
const services::Provider<std::shared_ptr<AudioIngestService>> audioIngestServiceProvider{
    "audioIngestServiceProvider", [](services::Ref& ref) {
      AudioIngestService::Options options;
      options.paths = ref.read(storage::appPathsProvider);
      options.lease = ref.read(audioProcessingLeaseProvider);
      return std::make_shared<AudioIngestService>(std::move(options));
    }};

}  // namespace vn::audioingest
