// The download queue: turns catalogue books into library books, at most two
// at a time, first in first out; publishes every download's progress for the
// Discover screens and the run status, classifies failures, hands finished
// books to the library, and keeps a journal so unfinished downloads come back
// after a restart as "interrupted" ones that can be resumed.
#pragma once

#include "desktop/data/store/store_catalog.h"
#include "desktop/data/store/store_downloader.h"
#include "shared/core/services/registry.h"
#include "shared/core/store/store_download_failure.h"
#include "shared/core/store/store_download_journal.h"

#include <QElapsedTimer>
#include <QPointer>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace vn::desktopstore {

enum class StoreDownloadStatus { queued, preparing, downloading, processing, paused, interrupted, failed, done };
QString valueName(StoreDownloadStatus status);
enum class StoreStartResult { started, alreadyActive, needsFolder, refused };
QString valueName(StoreStartResult result);

struct StoreDownload {
  store::StoreItemRef ref;
  QString title;
  std::optional<QString> author;
  std::optional<QString> coverUrl;
  StoreDownloadStatus status = StoreDownloadStatus::preparing;
  double fraction = 0;
  std::optional<StoreDownloadPhase> phase;
  std::optional<qint64> receivedBytes;
  std::optional<qint64> totalBytes;
  std::optional<int> chapter;
  std::optional<int> chapterCount;
  std::optional<store::StoreDownloadFailure> failure;  // with failed only
  std::optional<QString> bookId;
  bool alreadyInLibrary = false;
  bool cancelling = false;
  bool pausing = false;
  qint64 startedAtMs = 0;
  std::optional<qint64> finishedAtMs;

  QString key() const { return ref.key(); }
  bool busy() const;
  bool canResume() const;
  bool canCancel() const;
  // Title, author, cover, start and finish times take no part.
  bool operator==(const StoreDownload& other) const;
};

struct StoreDownloadsState {
  std::vector<StoreDownload> downloads;

  std::vector<StoreDownload> active() const;
  int activeCount() const;
  std::vector<StoreDownload> needAttention() const;
  std::vector<StoreDownload> finished() const;
  // The first downloading or processing one, else the first active one.
  std::optional<StoreDownload> lead() const;
  double overallFraction() const;
  std::optional<StoreDownload> of(const store::StoreItemRef& ref) const;
  bool operator==(const StoreDownloadsState&) const = default;
};

struct StoreDownloadsConfig {
  int parallel = 2;
  std::chrono::milliseconds publishEvery{120};
};

class StoreDownloadsController final : public services::Notifier<StoreDownloadsState> {
 public:
  struct Services {
    std::shared_ptr<StoreCatalog> catalog;
    std::shared_ptr<StoreDownloader> downloader;
    std::shared_ptr<store::StoreDownloadJournal> journal;
    // Records a downloaded book's readers ("A, B").
    std::function<QCoro::Task<void>(QString bookId, QString narrators)> putNarrators;
    // Runs after a download was added to the library; optional.
    std::function<QCoro::Task<void>(QString bookId, store::StoreDetail detail)> afterDownload;
    std::function<std::optional<QString>()> downloadFolder;
    std::function<qint64()> nowMs;
  };

  // Restores the journal's downloads as interrupted (or failed) ones.
  StoreDownloadsController(Services services, StoreDownloadsConfig config = {});
  ~StoreDownloadsController() override;

  QCoro::Task<StoreStartResult> start(store::StoreDetail detail);
  QCoro::Task<StoreStartResult> startItem(store::StoreItem item);
  QCoro::Task<StoreStartResult> resume(store::StoreItemRef ref);
  void pause(const store::StoreItemRef& ref);
  void cancel(const store::StoreItemRef& ref);
  void clearFinished();
  QCoro::Task<void> resumeInterrupted();

 private:
  bool isBusy(const QString& key) const;
  bool needsFolder() const { return !services_.downloadFolder(); }
  const StoreDownload* find(const QString& key) const;
  void put(StoreDownload download);
  void update(const QString& key, const std::function<void(StoreDownload&)>& change);
  void remove(const QString& key);
  void forget(const QString& key);
  void fail(const QString& key, store::StoreDownloadFailure failure);
  void markPaused(const QString& key);
  void saveJournal();
  void pump();
  QCoro::Task<bool> prepare(store::StoreItemRef ref);
  bool enqueue(const catalog::CatalogBookDetail& detail);
  QCoro::Task<void> run(QString key);
  void onProgress(const QString& key, const StoreDownloadProgress& report);
  QCoro::Task<void> complete(QString key, catalog::CatalogBookDetail detail, QString bookId);
  QCoro::Task<void> giveUp(QString key);
  void discardLater(store::StoreItemRef ref);
  StoreDownload fresh(store::StoreItemRef ref, QString title, std::optional<QString> author,
                      std::optional<QString> coverUrl) const;

  Services services_;
  StoreDownloadsConfig config_;
  std::map<QString, catalog::CatalogBookDetail> details_;
  std::deque<QString> queue_;
  std::set<QString> running_;
  std::set<QString> cancelRequested_;
  std::set<QString> pauseRequested_;
  std::map<QString, qint64> publishedAt_;
  QElapsedTimer stopwatch_;
};

}  // namespace vn::desktopstore
