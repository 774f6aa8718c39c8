// The book draft builder: reads the audio files of one reviewed candidate
// and settles what the new book is stored with.
#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "desktop/services/add/import_preflight/file_issue.h"
#include "desktop/services/add/import_scanner/scan_result.h"
#include "shared/core/audio_ingest/audio_ingest_cancellation_token.h"
#include "shared/core/audio_ingest/audio_probe.h"

namespace vn::audioingest {
class AudioIngestService;
}

namespace vn::storage {
class AppPaths;
}

namespace vn::bookdraft {

enum class CoverOrder { embeddedFirst, folderFirst };

struct DraftFile {
  importscanner::ScanFile file;
  std::optional<audioingest::AudioProbe> probe;  // none when not probed
  std::optional<QString> fingerprint;            // "reference-v2:..." when computed

  QString displayName() const;
  bool operator==(const DraftFile&) const = default;
};

struct DraftChapter {
  QString title;
  qint64 durationMs = 0;
  int fileIndex = 0;
  std::optional<qint64> startMs;  // an embedded chapter's place in its file
  std::optional<qint64> endMs;
  bool operator==(const DraftChapter&) const = default;
};

struct BookDraft {
  QString bookId;
  QString title;
  std::optional<QString> author;
  std::optional<QString> narrator;
  std::optional<QString> genre;
  std::optional<QString> synopsis;
  std::optional<int> releaseYear;
  std::optional<QString> coverPath;  // a file made for this book
  std::vector<DraftFile> files;      // play order
  std::vector<DraftChapter> chapters;
  qint64 durationMs = 0;
  bool inspected = false;
  std::vector<importpreflight::FileIssue> issues;
};

// Thrown when the batch was cancelled while the draft was built.
class BuildCancelled : public std::exception {
 public:
  const char* what() const noexcept override { return "the import was cancelled"; }
};

class BookDraftBuilder {
 public:
  struct Services {
    std::function<QCoro::Task<audioingest::AudioProbe>(QString, audioingest::CancelToken)> probe;
    std::function<QCoro::Task<std::optional<QString>>(QString)> fingerprint;
    // (audio file, book id) -> the stored cover, or none
    std::function<QCoro::Task<std::optional<QString>>(QString, QString)> extractEmbeddedCover;
    // (picture file, book id) -> the stored cover, or none
    std::function<std::optional<QString>(QString, QString)> copyCoverFile;
    std::function<QString()> newUuid;
    CoverOrder coverOrder = CoverOrder::embeddedFirst;
  };
  // The real services over an ingest service, which must outlive the
  // builder; covers go to the books folder of `paths`.
  static Services servicesOver(audioingest::AudioIngestService& ingest, std::shared_ptr<storage::AppPaths> paths);

  explicit BookDraftBuilder(Services services);

  using Progress = std::function<void(int done, int total)>;
  // Throws an ImportException when no file can be read, BuildCancelled when
  // `cancel` is set.
  QCoro::Task<BookDraft> build(importscanner::ScanCandidate candidate, const importscanner::ScanCancelToken* cancel,
                               bool withFingerprints, Progress onProgress, bool probeFiles = true) const;

 private:
  struct FileRead;
  // Probes one file, then fingerprints it when asked; never throws.
  QCoro::Task<FileRead> readFile(QString path, audioingest::CancelToken cancel, bool withFingerprint) const;
  // Waits for the reads still running, whose results are not wanted.
  static QCoro::Task<void> drain(std::deque<QCoro::Task<FileRead>> reading);
  std::vector<DraftFile> orderWithTags(std::vector<DraftFile> files) const;
  std::vector<DraftChapter> chaptersOf(const std::vector<DraftFile>& files, const QString& title) const;
  QCoro::Task<std::optional<QString>> chooseCover(const importscanner::ScanCandidate& candidate,
                                                  const std::vector<DraftFile>& files, bool probed,
                                                  QString bookId) const;

  Services services_;
};

// "Author/Narrator" in one artist tag: (author, narrator), both none for blank text.
std::pair<std::optional<QString>, std::optional<QString>> splitAuthorNarrator(const std::optional<QString>& text);
// The candidate's best folder picture, or none.
std::optional<importscanner::ScanFile> pickCandidateCover(const importscanner::ScanCandidate& candidate);
// The first of several genres ("Fantasy; Adventure"), or none.
std::optional<QString> firstGenre(const std::optional<QString>& text);
// The trimmed title, none for blank or placeholder titles ("Unknown Album").
std::optional<QString> usableTitle(const std::optional<QString>& text);

}  // namespace vn::bookdraft
