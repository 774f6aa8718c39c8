// What follows a book's import: PostImportIntent, the dispatcher that starts
// that work once the audio is in place, and the rule that an e-book
// read-along keeps automatic transcription away.
#pragma once

#include "shared/core/services/registry.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace vn::db {
class BookDao;
class DesktopSyncDao;
}  // namespace vn::db

namespace vn::library {

enum class PostImportIntent { autoTranscribe, ebookSync, ebookReader, manual, completed, desktopTranscribe };

QString idOf(PostImportIntent intent);
// An unknown or absent id is `manual`.
PostImportIntent postImportIntentFromId(const std::optional<QString>& id);

// True for the read-along source "ebook" and for the alignment states
// "ready_to_align", "queued", "processing", "paused", "reader_only" and "complete".
bool ebookStateBlocksAutomaticTranscription(const std::optional<QString>& alignmentState,
                                            const std::optional<QString>& readAlongSource);

using ChapterScope = std::optional<std::set<int>>;

// The work a dispatch can start, from the services that own it.
struct PostImportParts {
  std::shared_ptr<db::BookDao> books;
  std::shared_ptr<db::DesktopSyncDao> desktopJobs;
  // Offers the book to the transcription job queue, limited to the scope.
  std::function<QCoro::Task<void>(QString bookId, ChapterScope scope)> enqueueTranscription;
  // The chapter scope saved for the book; none is the whole book.
  std::function<QCoro::Task<ChapterScope>(QString bookId)> persistedChapterScope;
  // Starts the book's read-along alignment without waiting.
  std::function<void(QString bookId)> enqueueAlignment;
};

class PostImportProcessingDispatcher {
 public:
  // `parts` is asked at every dispatch.
  explicit PostImportProcessingDispatcher(std::function<PostImportParts()> parts) : parts_(std::move(parts)) {}
  // Nothing happens until the book's audio is ready; errors reach the caller.
  QCoro::Task<void> dispatch(QString bookId);

 private:
  std::function<PostImportParts()> parts_;
};

// The transcription and alignment side of a dispatch. By default the
// transcription queue is not there (an enqueue does nothing) and alignment
// goes to the read-along alignment controller.
struct PostImportWork {
  std::function<QCoro::Task<void>(QString bookId, ChapterScope scope)> enqueueTranscription;
  std::function<QCoro::Task<ChapterScope>(QString bookId)> persistedChapterScope;
};
extern const services::Provider<PostImportWork> postImportWorkProvider;
extern const services::Provider<std::shared_ptr<PostImportProcessingDispatcher>> postImportProcessingDispatcherProvider;

}  // namespace vn::library
