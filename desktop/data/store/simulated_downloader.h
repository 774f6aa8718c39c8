// The demo environment's downloader: a short, fixed run of progress reports,
// then a book with its chapters written straight into the demo database, so
// the queue and the library behave as with real downloads, with no network
// and no files.
#pragma once

#include "desktop/data/store/store_downloader.h"
#include "shared/core/util/async/liveness.h"

#include <QStringList>

#include <memory>
#include <set>

namespace vn::db {
class AppDatabase;
}

namespace vn::desktopstore {

class SimulatedStoreDownloader final : public StoreDownloader {
 public:
  static constexpr int kSteps = 24;
  static constexpr std::chrono::milliseconds kStep{100};

  SimulatedStoreDownloader(std::shared_ptr<db::AppDatabase> database,
                           std::shared_ptr<clock::Clock> clock = clock::systemClock());
  ~SimulatedStoreDownloader() override { liveness_.end(); }

  QCoro::Task<QString> download(catalog::CatalogBookDetail detail, std::optional<QString> folder, QString key,
                                StoreProgressCallback onProgress) override;
  void cancel(QString key) override;
  // Records the reference; nothing is deleted.
  QCoro::Task<void> discard(store::StoreItemRef ref) override;

  // Keys that fail once, part-way (empty in the demo).
  std::set<QString> failOnce;
  QStringList startedKeys;
  std::vector<std::optional<QString>> folders;
  QStringList discardedKeys;

 private:
  std::shared_ptr<db::AppDatabase> database_;
  std::shared_ptr<clock::Clock> clock_;
  std::set<QString> active_;
  std::set<QString> cancelled_;
  // False once the downloader is gone: a run still waiting ends as cancelled.
  async::Liveness liveness_;
};

}  // namespace vn::desktopstore
