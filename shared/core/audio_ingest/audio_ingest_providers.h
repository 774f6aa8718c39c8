// The registry cell of the one audio ingest service.
#pragma once

#include "shared/core/audio_ingest/audio_ingest_service.h"
#include "shared/core/services/registry.h"

#include <memory>

namespace vn::audioingest {

extern const services::Provider<std::shared_ptr<AudioIngestService>> audioIngestServiceProvider;

}  // namespace vn::audioingest
