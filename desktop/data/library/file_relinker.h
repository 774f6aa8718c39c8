// FileRelinker: finds the missing files of books kept in place again in a
// folder the user points at, by name and recorded size, and points their
// audio source rows at the files found.
#pragma once

#include "desktop/data/library/library_records.h"
#include "shared/core/services/registry.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace vn::db {
class AppDatabase;
}

namespace vn::desktoplibrary {

class FileHealthIndex;

// The files under `folder` whose lower-cased name is wanted, by that name,
// in the order met: breadth first, links never followed nor taken, at most
// `entryLimit` entries seen and folders down to `depthLimit` levels below
// `folder` listed. A folder that cannot be listed and a file that cannot be
// measured are passed over.
std::map<QString, std::vector<FoundFile>> findWantedFiles(const QString& folder, const std::set<QString>& wanted,
                                                          int entryLimit, int depthLimit);

class FileRelinker {
 public:
  static constexpr int kEntryLimit = 50'000;
  static constexpr int kDepthLimit = 8;
  // How long one walk may take before the search gives up with an
  // async::TimeoutException: a folder on a share that stopped answering.
  static constexpr std::chrono::milliseconds kWalkLimit{30'000};
  using Walk = std::function<std::map<QString, std::vector<FoundFile>>(const QString& folder,
                                                                       const std::set<QString>& wanted,
                                                                       int entryLimit, int depthLimit)>;

  // `entryLimit` bounds the entries one walk looks at. The walk runs on the
  // file probe threads, never on the caller's.
  FileRelinker(std::shared_ptr<db::AppDatabase> database, std::shared_ptr<FileHealthIndex> health,
               int entryLimit = kEntryLimit, Walk walk = findWantedFiles,
               std::chrono::milliseconds walkLimit = kWalkLimit);

  int entryLimit() const { return entryLimit_; }

  // The books' missing kept-in-place files found in the folder, in the order
  // of the books and of their problems. A file whose folder did not answer
  // is not searched for. Changes nothing but the health cache.
  QCoro::Task<std::vector<RelocationMatch>> findForBooks(QStringList bookIds, QString folder);
  QCoro::Task<std::vector<RelocationMatch>> findIn(QString bookId, QString folder);
  // Each match's source row becomes available at the file found, one write
  // after another; then the books concerned are checked again once.
  QCoro::Task<void> apply(std::vector<RelocationMatch> matches);

 private:
  std::shared_ptr<db::AppDatabase> database_;
  std::shared_ptr<FileHealthIndex> health_;
  int entryLimit_;
  Walk walk_;
  std::chrono::milliseconds walkLimit_;
};

// Over the library environment's database and the shared health index.
extern const services::Provider<std::shared_ptr<FileRelinker>> fileRelinkerProvider;

}  // namespace vn::desktoplibrary
