// Adds audio files the user picked to the end of a book as new chapters:
// kept where they are through new audio source rows, or copied into the
// books folder by the import service, by the add flow's storage rule. Files
// that cannot be added are left out, each with its reason; copy-protected
// files are told by their extension and never opened.
#pragma once

#include "desktop/services/add/import_preflight/storage_plan.h"
#include "desktop/services/add/import_scanner/scan_tree.h"
#include "desktop/services/book/manage/phone_job_live.h"
#include "shared/core/services/registry.h"
#include "shared/core/transcripts/transcript_progress.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace vn::db {
class BookDao;
}
namespace vn::audioingest {
class AudioIngestService;
}
namespace vn::importscanner {
class ImportScanner;
}
namespace vn::importpreflight {
class ImportPreflight;
}
namespace vn::platform {
enum class VnPlatform;
}

namespace vn::addchapters {

// Why a file was left out, in this order.
enum class ChapterSkip { protectedFile, notAudio, notFound, empty, unreadable, alreadyInBook, alreadyInLibrary, sameContent };

struct SkippedChapterFile {
  QString path;  // as picked, trimmed
  ChapterSkip reason = ChapterSkip::notFound;
  std::optional<QString> detail;  // unreadable only
  QString name() const;
  // The reason as the list of left-out files shows it.
  QString reasonText() const;
  bool operator==(const SkippedChapterFile&) const = default;
};

struct AddChaptersResult {
  int added = 0;  // chapters, not files
  std::vector<SkippedChapterFile> skipped;
  int copied = 0;  // files copied into the books folder
  bool operator==(const AddChaptersResult&) const = default;
};

enum class AddChaptersProblem { bookNotFound, bookFilesMissing, nothingToAdd, diskFull, failed };

// What the user sees when an add did not finish. When an earlier run was
// written before a later one failed or was stopped, `added` counts its
// chapters and `notAdded` names the files that were not added.
class AddChaptersException : public std::runtime_error {
 public:
  AddChaptersException(AddChaptersProblem problem, QString message, std::vector<SkippedChapterFile> skipped = {});
  AddChaptersProblem problem() const { return problem_; }
  const QString& message() const { return message_; }
  const std::vector<SkippedChapterFile>& skipped() const { return skipped_; }
  int added() const { return added_; }
  const QStringList& notAdded() const { return notAdded_; }
  // The same failure after `added` chapters of earlier runs stayed in the book.
  AddChaptersException afterPartialAdd(int added, QStringList notAdded) const;

 private:
  AddChaptersProblem problem_;
  QString message_;
  std::vector<SkippedChapterFile> skipped_;
  int added_ = 0;
  QStringList notAdded_;
};

struct AddChaptersProgress {
  QString message;
  int done = 0;
  int total = 0;
  // done / total within 0..1; none without a total.
  std::optional<double> fraction() const;
  bool operator==(const AddChaptersProgress&) const = default;
};

// The summary of a batch of which nothing was added.
QString nothingToAddText(const std::vector<SkippedChapterFile>& skipped);

struct ChapterAppenderParts {
  std::shared_ptr<db::BookDao> books;
  std::shared_ptr<const importscanner::ImportScanner> scanner;
  std::shared_ptr<const importpreflight::ImportPreflight> preflight;
  std::shared_ptr<audioingest::AudioIngestService> ingest;
  // Read at every call.
  std::function<importpreflight::ImportStorageSettings()> storageSettings;
  std::function<QString()> libraryFolder;
  // Whether a file the app owns for the book is missing.
  std::function<QCoro::Task<bool>(QString bookId)> ownFilesMissing;
  std::function<QCoro::Task<void>(QString bookId, QStringList files)> copyIntoBook;
  bookmanage::PhoneJobLive phoneJobLive;
  std::function<QCoro::Task<std::optional<QString>>(QString path)> fingerprint;
  std::function<QString()> newId;
  std::function<QDateTime()> now;
  platform::VnPlatform platform;
  // Where the book's transcript state files are, so its ready flag follows
  // them once chapters were added.
  transcripts::TranscriptSidecars sidecars;
};

class ChapterAppender {
 public:
  using OnProgress = std::function<void(const AddChaptersProgress&)>;
  explicit ChapterAppender(ChapterAppenderParts parts);
  virtual ~ChapterAppender() = default;

  // Fails with AddChaptersException for every outcome meant for the user;
  // other errors pass through unchanged.
  virtual QCoro::Task<AddChaptersResult> append(QString bookId, QStringList paths,
                                        std::shared_ptr<importscanner::ScanCancelToken> cancel, OnProgress onProgress);

 private:
  struct Existing;
  struct Accepted;
  QCoro::Task<void> refuseWhilePhoneJobLive(QString bookId);
  QCoro::Task<Existing> existingSources(QString bookId);
  QCoro::Task<void> followTranscript(QString bookId);
  QCoro::Task<int> appendInPlace(QString bookId, QString bookTitle, std::vector<importscanner::ScanFile> run,
                                 const Existing& existing, std::vector<SkippedChapterFile>& skipped,
                                 std::shared_ptr<importscanner::ScanCancelToken> cancel, OnProgress report);

  ChapterAppenderParts parts_;
};

// The appender of the real service set, over the registry's library, scanner,
// preflight, ingest and import service, held back by `phoneJobLive`.
std::shared_ptr<ChapterAppender> buildChapterAppender(services::Registry& registry, bookmanage::PhoneJobLive phoneJobLive);

}  // namespace vn::addchapters
