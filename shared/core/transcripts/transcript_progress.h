// How far a book's chapters are transcribed, read from their coverage state
// files, and the book's transcript_ready flag kept in line with them.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vn::db {
class BookDao;
}
namespace vn::storage {
class AppPaths;
}

namespace vn::transcripts {

// The state files the progress readers look at, and the folders the
// chapters' stored audio paths are re-rooted by when their timeline is laid
// out (always given).
struct TranscriptSidecars {
  std::function<std::optional<QString>(const QString& bookId, int chapterIndex)> chapterState;
  std::function<std::optional<QString>(const QString& bookId)> bookState;  // older installations
  std::shared_ptr<const storage::AppPaths> paths;

  // The files in the books folder of `paths`, for safe book ids only.
  static TranscriptSidecars standard(std::shared_ptr<const storage::AppPaths> paths);
};

struct ChapterTranscriptProgress {
  int index = 0;
  qint64 durationMs = 0;  // the chapter's length; the state's total when the row has none
  bool hasState = false;  // a usable state file was read
  bool complete = false;
  qint64 completedMs = 0;  // never above durationMs
  bool failed = false;
  bool awaitsRedoOnly = false;

  bool operator==(const ChapterTranscriptProgress&) const = default;
};

// All flags false and both sums 0: no transcript at all.
struct TranscriptProgress {
  bool started = false;
  bool complete = false;
  qint64 completedMs = 0;
  qint64 totalMs = 0;
  bool failed = false;

  bool operator==(const TranscriptProgress&) const = default;
  // 1 when complete, else the transcribed share within [0, 1].
  double fraction() const;
};

// Per chapter of the live book, in timeline order; empty when the book is
// not found or on any error.
QCoro::Task<std::vector<ChapterTranscriptProgress>> readChapterTranscriptProgress(db::BookDao& dao, QString bookId,
                                                                                  TranscriptSidecars sidecars);
// The whole book; the empty progress when the book is not found or on any
// error.
QCoro::Task<TranscriptProgress> readTranscriptProgress(db::BookDao& dao, QString bookId, TranscriptSidecars sidecars);

// Brings the live book's transcript_ready in line with its state files: a
// chapter without a complete transcript clears it, and every chapter complete
// with a transcript path sets it. A book without any usable state file keeps
// its flag. Answers whether the flag changed. Database failures reach the
// caller.
QCoro::Task<bool> reconcileTranscriptFlag(db::BookDao& dao, QString bookId, TranscriptSidecars sidecars);

// The same for each live book; answers how many books changed.
QCoro::Task<int> reconcileTranscriptFlags(db::BookDao& dao, TranscriptSidecars sidecars);

// Marks the live book's transcript ready, keeping the transcript path it
// already has (else storing `transcriptPath`). A missing book is left alone.
QCoro::Task<void> markTranscriptComplete(db::BookDao& dao, QString bookId, std::optional<QString> transcriptPath);

}  // namespace vn::transcripts
