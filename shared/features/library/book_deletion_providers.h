// The one BookDeletionService of the process and the operations it is wired
// to: the player session drops the book, the book's e-book alignment stops,
// phone jobs are cancelled through the desktop-sync records, unshared
// sources are given back through the audio source resolver, and the
// transcription job is cancelled through the operation below, which the
// transcription jobs install in the start-up overrides.
#pragma once

#include "shared/core/services/registry.h"
#include "shared/features/library/book_deletion_service.h"

#include <memory>

namespace vn::library {

// Cancels the book's transcription job and waits until it has stopped; by
// default no job runs and nothing is cancelled.
extern const services::Provider<BookDeletionService::BookOperation> deletionCancelTranscriptionProvider;

// Rebuilt with the database, the book data access object and the operation above.
extern const services::Provider<std::shared_ptr<BookDeletionService>> bookDeletionServiceProvider;

// Deletes one book (BookDeletionService::deleteBook) and, once it is
// deleted, forgets its e-book narration offset; a failure of that is logged
// and the deletion's result returned all the same.
using DeleteBook = std::function<QCoro::Task<BookDeletionResult>(QString bookId)>;
extern const services::Provider<DeleteBook> deleteBookProvider;

}  // namespace vn::library
