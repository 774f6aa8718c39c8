// Whether a book, or which of its chapters, is already transcribed, read from
// the transcript and coverage state files on disk: a chapter counts only when
// both files exist, are valid, were written for the chapter's current audio
// and cover the whole chapter.
#pragma once

#include "shared/core/services/async_value.h"
#include "shared/features/transcription/job_state.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

namespace vn::db {
class BookDao;
}
namespace vn::audio {
class AudioSourceResolver;
}
namespace vn::storage {
class AppPaths;
}

namespace vn::transcription {

// Reading errors of the chapter files count as "not transcribed"; errors of
// the book and chapter reads reach the caller.
class TranscriptCompleteness {
 public:
  // The chapter files are looked for in the books folder of `paths`.
  TranscriptCompleteness(std::shared_ptr<db::BookDao> books, std::shared_ptr<audio::AudioSourceResolver> resolver,
                         std::shared_ptr<const storage::AppPaths> paths);

  // The indexes of the complete chapters; {0} for a chapterless book that is
  // complete; empty for a missing book.
  QCoro::Task<ChapterScope> transcribedChapterIdxs(QString bookId);
  // Every index of `chapterIdxs` is transcribed (an empty set always is).
  QCoro::Task<bool> scopeTranscribed(QString bookId, ChapterScope chapterIdxs);
  // False for a missing book and for one whose duration is not above 0.
  QCoro::Task<bool> isFullyTranscribed(QString bookId);

  // The provider's answer: as isFullyTranscribed, but an embedded timeline's
  // fingerprint takes the book's duration, a book of any duration is asked,
  // and a chapterless book needs a stored transcript path.
  QCoro::Task<bool> completionOf(QString bookId);

  // The share of the book that its coverage files hold for its current
  // audio, 0..1; 0 for a missing or empty book and on any error.
  QCoro::Task<double> checkpointProgress(QString bookId);
  // Whether a restart should carry the book's transcription on: some chapter
  // within `scope` (every chapter without one) is not complete; for a book
  // without chapters, a coverage file exists and is not complete. False for
  // a missing book; errors of the book and chapter reads reach the caller.
  QCoro::Task<bool> resumable(QString bookId, std::optional<ChapterScope> scope);

 private:
  std::shared_ptr<db::BookDao> books_;
  std::shared_ptr<audio::AudioSourceResolver> resolver_;
  std::shared_ptr<const storage::AppPaths> paths_;
};

using TranscriptCompletionNotifier = services::FutureNotifier<bool>;
// Computed again when the book row, its chapters or its transcript files
// change; the job queue invalidates it too. Dropped when nothing watches it.
extern const services::NotifierProviderFamily<TranscriptCompletionNotifier, QString> transcriptCompletionProvider;

}  // namespace vn::transcription
