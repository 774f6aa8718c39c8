// The rescan of a remembered library folder: moved files of added books are
// found again by size and source fingerprint and their sources pointed at
// the new places, then the folder's books are sorted into new and known.
#pragma once

#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

#include "desktop/services/add/import_index/import_index.h"
#include "desktop/services/add/import_scanner/import_scanner.h"

namespace vn::db {
class AppDatabase;
}

namespace vn::rescan {

struct RescanResult {
  importindex::LibraryRoot root;
  std::vector<importscanner::ScanCandidate> candidates;  // not yet in the library
  int healedFiles = 0;
  int alreadyKnown = 0;
  bool rootMissing = false;
};

class RescanService {
 public:
  // The file's "reference-v2:" source fingerprint, or none.
  using Fingerprint = std::function<QCoro::Task<std::optional<QString>>(QString)>;

  RescanService(db::AppDatabase& db, const importscanner::ImportScanner& scanner, importindex::ImportIndex& index,
                Fingerprint fingerprint = {});

  QCoro::Task<RescanResult> rescan(importindex::LibraryRoot root, importscanner::ScanCancelToken* cancel = nullptr,
                                   importscanner::ImportScanner::ProgressCallback onProgress = {});

 private:
  struct Lost {
    QString sourceId;
    QString fingerprint;
    qint64 size = 0;
    QStringList bookIds;
  };
  QCoro::Task<std::vector<Lost>> missingSources();
  // The touched books and the number of files healed.
  QCoro::Task<std::pair<QSet<QString>, int>> heal(const std::vector<importscanner::ScanCandidate>& candidates);

  db::AppDatabase& db_;
  const importscanner::ImportScanner& scanner_;
  importindex::ImportIndex& index_;
  Fingerprint fingerprint_;
};

}  // namespace vn::rescan
