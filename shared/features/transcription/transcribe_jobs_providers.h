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

// True while the queue has an active job (running or waiting for its model).
extern const services::Provider<bool> transcriptionRunningProvider;

// Hands the post-import dispatch's transcription side to this queue: books it
// offers are enqueued with their chapter scope, and the saved scope is read
// from the queue's store.
services::Override postImportWorkOverride();

// Hands the speed test's view of the queue to this queue: a settings test
// runs only while it is idle, a Stop is held for a job that tests first, and
// queued books count as busy.
services::Override speedTestQueueOverride();

}  // namespace vn::transcription
