// Goes through the books of a review one by one while it is on screen (the
// probes and fingerprints of the next few books already running) and
// fills in what only the files tell: title, author and narrator from the tags
// of the first readable file, an embedded picture, the length, a likely
// duplicate in the library and a proposed split; then proposes merges.
// Runs on the main thread; fields the user edited are never overwritten.
#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "shared/core/audio_ingest/audio_ingest_cancellation_token.h"
#include "shared/core/audio_ingest/audio_probe.h"

namespace vn::importscanner {
class ScanCancelToken;
struct ScanFile;
}
namespace vn::libraryimport {
class OsFileInfo;
}

namespace vn::review {

class ExistingBooks;
struct ReviewItem;

class ReviewAnalyzer {
 public:
  using Probe = std::function<QCoro::Task<audioingest::AudioProbe>(QString, audioingest::CancelToken)>;
  using Fingerprint = std::function<QCoro::Task<std::optional<QString>>(QString)>;
  // (audio file) -> a picture file of the cover embedded in it, or none.
  using CoverPreview = std::function<QCoro::Task<std::optional<QString>>(QString)>;
  // (item, items done, item count)
  using Progress = std::function<void(const std::shared_ptr<ReviewItem>&, int, int)>;

  ReviewAnalyzer(Probe probe, std::shared_ptr<ExistingBooks> existing,
                 std::shared_ptr<const libraryimport::OsFileInfo> fileInfo, Fingerprint fingerprint);

  // Completes when every item was looked at, or at once when `cancel` is set.
  // The token must outlive the run.
  QCoro::Task<void> analyze(std::vector<std::shared_ptr<ReviewItem>> items, importscanner::ScanCancelToken* cancel,
                            Progress onProgress);

  // Shows the cover embedded in the files of a book that has no picture beside
  // them, as the book will get it when added.
  void setCoverPreview(CoverPreview preview) { coverPreview_ = std::move(preview); }

  // A tag text that names a book: trimmed, not empty, not a placeholder.
  static std::optional<QString> usable(const std::optional<QString>& text);

 private:
  // A probe started before its book's turn, and the file it reads.
  struct Ahead {
    QString path;
    QCoro::Task<audioingest::AudioProbe> probe;
  };
  // A fingerprint started before its book's turn, and the file it reads.
  struct AheadPrint {
    QString path;
    QCoro::Task<std::optional<QString>> print;
  };
  // What runs ahead for one book: the probe and the fingerprint of its
  // readable file, and the probe of its last file where a split may be looked for.
  struct BookAhead {
    std::optional<Ahead> readable;
    std::optional<AheadPrint> print;
    std::optional<Ahead> last;
  };
  // The first of the first files with bytes that is not only online, or none.
  const importscanner::ScanFile* readableFile(const ReviewItem& item) const;
  // Waits for probes whose results are not wanted.
  static QCoro::Task<void> settle(std::map<int, BookAhead> ahead);
  // Starts what can run ahead for `item`.
  BookAhead startAhead(const ReviewItem& item, importscanner::ScanCancelToken* cancel) const;
  // The early work it uses is taken out of `early`; the caller settles the rest.
  QCoro::Task<void> peek(std::shared_ptr<ReviewItem> item, BookAhead* early);
  QCoro::Task<void> findDuplicate(std::shared_ptr<ReviewItem> item);
  // The files that repeat an earlier one byte for byte; `print` is the
  // fingerprint already read for `printed`.
  QCoro::Task<std::vector<std::pair<QString, QString>>> repeatsOf(std::vector<importscanner::ScanFile> files,
                                                                  QString printed, std::optional<QString> print);
  QCoro::Task<void> findSplit(std::shared_ptr<ReviewItem> item, importscanner::ScanCancelToken* cancel, BookAhead* early);
  QCoro::Task<std::optional<QString>> albumAt(QString path, importscanner::ScanCancelToken* cancel);
  bool onlineOnly(const QString& path) const;

  Probe probe_;
  std::shared_ptr<ExistingBooks> existing_;
  std::shared_ptr<const libraryimport::OsFileInfo> fileInfo_;
  Fingerprint fingerprint_;
  CoverPreview coverPreview_;
};

}  // namespace vn::review
