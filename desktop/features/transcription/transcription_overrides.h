// Transcription's real bindings: the desktop transcription service and the
// screens' tools over the one job queue, the speed test's sample and queue,
// the work after an import, and the phone's claim on books (the desktop
// transcribes every book itself).
#pragma once

#include "shared/core/services/registry.h"

#include <vector>

namespace vn::transcription {

std::vector<services::Override> realOverrides();

}  // namespace vn::transcription
