// The provider of the one job queue, and the engine's book run as the queue
// sees it.
#pragma once

#include "shared/core/services/registry.h"
#include "shared/features/transcription/transcribe_jobs_controller.h"

#include <memory>

namespace vn::whisper {
class TranscriptionService;
}

namespace vn::transcription {

class BookRunEngine;

// The engine's TranscriptionService behind the queue's view of a book run.
std::shared_ptr<BookRunEngine> bookRunEngineOver(std::shared_ptr<whisper::TranscriptionService> service);

// Lives as long as the registry; disposed with it.
extern const services::NotifierProvider<TranscribeJobsController> transcribeJobsControllerProvider;

}  // namespace vn::transcription
