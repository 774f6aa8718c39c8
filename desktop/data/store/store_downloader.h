// Downloading a catalogue book into the library: the interface the download
// queue uses, its progress reports, and the real downloader, which saves each
// chapter file into a folder of its own under the user's download folder
// (resuming partial files), fetches the cover, and adds the files to the
// library as a book that references them in place.
#pragma once

#include "shared/core/catalog/catalog_records.h"
#include "shared/core/catalog/ia_access.h"
#include "shared/core/net/http_client.h"
#include "shared/core/store/store_records.h"
#include "shared/core/util/clock/clock.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace vn::desktopstore {

enum class StoreDownloadPhase {
  alreadyInLibrary, starting, downloading, chapterDownloading, fetchingCover, saving, done, failed
};
QString valueName(StoreDownloadPhase phase);

struct StoreDownloadProgress {
  double fraction = 0;
  StoreDownloadPhase phase = StoreDownloadPhase::starting;
  std::optional<qint64> receivedBytes;
  std::optional<qint64> totalBytes;
  std::optional<int> chapter;  // from 1
  std::optional<int> chapterCount;

  // A report of a phase that carries only its fraction.
  static StoreDownloadProgress of(double fraction, StoreDownloadPhase phase) {
    StoreDownloadProgress p;
    p.fraction = fraction;
    p.phase = phase;
    return p;
  }
  bool operator==(const StoreDownloadProgress&) const = default;
};
using StoreProgressCallback = std::function<void(const StoreDownloadProgress&)>;

class StoreDownloader {
 public:
  virtual ~StoreDownloader() = default;
  // The library book's id; DownloadCancelledException after cancel(key).
  virtual QCoro::Task<QString> download(catalog::CatalogBookDetail detail, std::optional<QString> folder, QString key,
                                        StoreProgressCallback onProgress) = 0;
  // Asks the running download with that key to stop at its next check.
  virtual void cancel(QString key) = 0;
  // Removes what a stopped download of that book left on disk; never fails.
  virtual QCoro::Task<void> discard(store::StoreItemRef ref) = 0;
};

// One saved chapter file, read from the disk once complete.
struct StoreDownloadedFile {
  QString path;
  qint64 sizeBytes = 0;
  qint64 modifiedMs = 0;
  bool operator==(const StoreDownloadedFile&) const = default;
};

struct StoreImportRequest {
  catalog::CatalogBookDetail detail;
  std::vector<StoreDownloadedFile> files;
  std::optional<QByteArray> coverBytes;
  QString coverExtension = QStringLiteral(".jpg");
};

class StoreBookImporter {
 public:
  virtual ~StoreBookImporter() = default;
  virtual QCoro::Task<QString> importBook(StoreImportRequest request) = 0;
};

// Folder-local names: the characters Windows refuses and control characters
// become blanks, blanks collapse, the length is cut, trailing dots and blanks
// go, an empty name takes the fallback, a device name gets a leading "_".
QString safeName(const QString& text, int maxLength, const QString& fallback = QStringLiteral("Book"));
// "Tales Volume 1 [tales_vol1]".
QString directoryName(const QString& title, const QString& sourceId);
// "01 - Chapter.mp3": the chapter's place in the list (0 for the first) plus
// one, padded to the count's width (at least 2).
QString chapterFileName(const catalog::CatalogChapter& chapter, int position, int chapterCount);

struct FolderDownloaderTimings {
  std::array<std::chrono::milliseconds, 3> backoff{std::chrono::milliseconds(1000), std::chrono::milliseconds(2000),
                                                   std::chrono::milliseconds(4000)};
  std::chrono::milliseconds responseTimeout{90000};
  std::chrono::milliseconds coverTimeout{20000};
  int attempts = 4;
};

class FolderStoreDownloader final : public StoreDownloader {
 public:
  struct Services {
    // The live library book of (provider id, source id), or none.
    std::function<QCoro::Task<std::optional<QString>>(QString providerId, QString sourceId)> findLiveBook;
    // Whether a live library book uses any file under the folder.
    std::function<QCoro::Task<bool>(QString folder)> libraryUsesDirectory;
    // The current download folder, or none.
    std::function<std::optional<QString>()> downloadFolder;
    // How many ms of audio a file really holds, read through to its end (a
    // header may promise more than a cut file has), or none when it cannot
    // tell. Checks a chapter whose byte size the catalogue does not give
    // against the catalogue's length; none checks nothing.
    std::function<QCoro::Task<std::optional<qint64>>(QString path)> audioLengthMs;
  };

  // `client` must outlive the downloader.
  FolderStoreDownloader(net::HttpClient& client, std::shared_ptr<StoreBookImporter> importer, Services services,
                        catalog::ArchiveSettings settings, std::shared_ptr<clock::Clock> clock,
                        FolderDownloaderTimings timings = {});

  QCoro::Task<QString> download(catalog::CatalogBookDetail detail, std::optional<QString> folder, QString key,
                                StoreProgressCallback onProgress) override;
  void cancel(QString key) override;
  QCoro::Task<void> discard(store::StoreItemRef ref) override;

 private:
  QCoro::Task<void> fetch(catalog::CatalogChapter chapter, QString target, QString key,
                          std::function<void(qint64, qint64)> onBytes);
  // Why a finished part holds less audio than the catalogue gives, or none.
  QCoro::Task<std::optional<QString>> shortOfLength(QString part, qint64 catalogueSecs);
  QCoro::Task<std::optional<std::pair<QByteArray, QString>>> fetchCover(QString url);
  void throwIfCancelled(const QString& key) const;
  QCoro::Task<QString> run(catalog::CatalogBookDetail detail, QString folder, QString key,
                           StoreProgressCallback onProgress);

  net::HttpClient& client_;
  std::shared_ptr<StoreBookImporter> importer_;
  Services services_;
  catalog::ArchiveSettings settings_;
  std::shared_ptr<clock::Clock> clock_;
  FolderDownloaderTimings timings_;
  std::map<QString, std::shared_ptr<net::HttpCancelToken>> active_;
  std::set<QString> cancelled_;
};

}  // namespace vn::desktopstore
