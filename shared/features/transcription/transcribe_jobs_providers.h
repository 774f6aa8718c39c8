// The provider of the one job queue, and the engine's book run as the queue
// sees it.
#pragma once

#include "shared/core/services/registry.h"
#include "shared/features/transcription/transcribe_jobs_controller.h"

#include <memory>

namespace vn::whisper {
class TranscriptionService;
}
namespace vn::library {
struct PostImportWork;
}

namespace vn::transcription {

class BookRunEngine;
struct SpeedTestQueue;

// The engine's TranscriptionService behind the queue's view of a book run.
std::shared_ptr<BookRunEngine> bookRunEngineOver(std::shared_ptr<whisper::TranscriptionService> service);

// What the queue uses of the application, each part read from `registry`
// when the queue uses it; a transcript the run writes reloads the player's
// views of that chapter.
TranscribeJobsServices transcribeJobsServicesOf(services::Registry& registry);

// Over transcribeJobsServicesOf; lives as long as the registry and is
// disposed with it.
extern const services::NotifierProvider<TranscribeJobsController> transcribeJobsControllerProvider;

// True while the queue has an active job (running or waiting for its model).
extern const services::Provider<bool> transcriptionRunningProvider;

// The post-import dispatch's transcription side on this queue: books it
// offers are enqueued with their chapter scope, and the saved scope is read
// from the queue's store.
library::PostImportWork postImportWorkOverQueue(services::Ref& ref);

// The speed test's view of the queue on this queue: a settings test runs
// only while it is idle, a Stop is held for a job that tests first, and
// queued books count as busy.
SpeedTestQueue speedTestQueueOverJobs(services::Ref& ref);

}  // namespace vn::transcription
