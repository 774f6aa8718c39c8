// The one BookDeletionService of the process and the operations it is wired
// to: phone jobs are cancelled through the desktop-sync records, unshared
// sources are given back through the audio source resolver, and playback and
// transcription are stopped through the two operations below, which their
// owners install in the start-up overrides.
#pragma once

#include "shared/core/services/registry.h"
#include "shared/features/library/book_deletion_service.h"

#include <memory>

namespace vn::library {

// Drops the book from the player session (and stops the player when it was
// the one playing); by default there is no player and nothing to stop.
extern const services::Provider<BookDeletionService::BookOperation> deletionStopPlaybackProvider;
// Cancels the book's transcription job and waits until it has stopped; by
// default no job runs and nothing is cancelled.
extern const services::Provider<BookDeletionService::BookOperation> deletionCancelTranscriptionProvider;

// Rebuilt with the database, the book data access object and the operations above.
extern const services::Provider<std::shared_ptr<BookDeletionService>> bookDeletionServiceProvider;

}  // namespace vn::library
