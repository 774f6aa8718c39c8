// The one object through which the app uses the import pipeline: the
// scanner, the review analyzer, the preflight, the batch importer, the import
// index and the rescan service, built once over the library database and the
// preferences. Each operation forwards to one of them; `review` strings the
// index, the preflight and the review set together, and `run` fills in the
// stored import settings. Only the real data set has one.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "desktop/services/add/batch_importer/batch_snapshot.h"
#include "desktop/services/add/import_index/import_index.h"
#include "desktop/services/add/import_preflight/storage_plan.h"
#include "desktop/services/add/import_scanner/scan_result.h"
#include "desktop/services/add/review/review_set.h"
#include "shared/core/services/registry.h"

namespace vn::importscanner {
class ImportScanner;
}
namespace vn::importpreflight {
class ImportPreflight;
}
namespace vn::batchimporter {
class BatchImporter;
}
namespace vn::rescan {
class RescanService;
struct RescanResult;
}  // namespace vn::rescan
namespace vn::review {
class ReviewAnalyzer;
}

namespace vn::importengine {

class ImportEngine {
 public:
  struct Parts {
    std::shared_ptr<importscanner::ImportScanner> scanner;
    std::shared_ptr<importindex::ImportIndex> index;
    std::shared_ptr<importpreflight::ImportPreflight> preflight;
    std::shared_ptr<batchimporter::BatchImporter> batchImporter;
    std::shared_ptr<rescan::RescanService> rescan;
    std::shared_ptr<review::ReviewAnalyzer> analyzer;
    std::function<QCoro::Task<QString>()> managedFolder;
    // Read anew at every call.
    std::function<importpreflight::ImportStorageSettings()> storageSettings;
    std::function<bool()> autoTranscribeDefault;
    // Drops the probes the analysis and the drafts shared, once a batch ends.
    std::function<void()> forgetProbes;
    // What the parts hold by reference (the database, its data access object).
    std::vector<std::shared_ptr<void>> keepAlive;
  };

  using ScanProgressCallback = std::function<void(const importscanner::ScanProgress&)>;
  using AnalysisProgress = std::function<void(int done, int total)>;

  explicit ImportEngine(Parts parts);
  virtual ~ImportEngine();
  ImportEngine(const ImportEngine&) = delete;
  ImportEngine& operator=(const ImportEngine&) = delete;

  // The scanner guesses each root's mode. `cancel` must outlive the scan.
  virtual QCoro::Task<importscanner::ScanResult> scan(QStringList paths, importscanner::ScanCancelToken* cancel = nullptr,
                                                      ScanProgressCallback onProgress = {});
  // Every root read as a library folder.
  importscanner::ScanResult regroup(const importscanner::ScanResult& result) const;
  // Marks what the library already holds, checks the files, and opens the
  // set; a failing index or preflight only leaves its flags out.
  virtual QCoro::Task<review::ReviewSet> review(std::vector<importscanner::ScanCandidate> candidates);
  // Looks into the set's items; `cancel` must outlive the analysis.
  QCoro::Task<void> analyze(std::shared_ptr<review::ReviewSet> set, importscanner::ScanCancelToken* cancel,
                            AnalysisProgress onProgress);
  // One batch with the stored copy settings; `transcribeAfter` defaults to
  // the automatic-transcription setting. The final snapshot.
  virtual QCoro::Task<batchimporter::BatchSnapshot> run(std::vector<importscanner::ScanCandidate> candidates,
                                                        std::optional<bool> copy = std::nullopt,
                                                        std::optional<bool> transcribeAfter = std::nullopt);
  virtual QCoro::Task<void> retry(QString candidateId);
  void cancel();
  batchimporter::BatchSnapshot current() const;
  // Every snapshot the batch importer publishes, while `context` lives.
  QMetaObject::Connection onSnapshot(QObject* context, std::function<void(const batchimporter::BatchSnapshot&)> listener);
  virtual QCoro::Task<rescan::RescanResult> rescan(importindex::LibraryRoot root, importscanner::ScanCancelToken* cancel,
                                                   ScanProgressCallback onProgress);
  QCoro::Task<std::vector<importindex::LibraryRoot>> roots();
  // The index file could not be read, so the roots are unknown.
  bool rootsUnreadable() const;
  // Changes the index and writes its file at once.
  QCoro::Task<void> rememberRoot(QString path, importscanner::ScanMode mode);
  QCoro::Task<void> forgetRoot(QString path);

  importpreflight::ImportStorageSettings storageSettings() const { return p_.storageSettings(); }
  bool autoTranscribeDefault() const { return p_.autoTranscribeDefault(); }
  const std::shared_ptr<batchimporter::BatchImporter>& batchImporter() const { return p_.batchImporter; }
  const std::shared_ptr<importindex::ImportIndex>& index() const { return p_.index; }

 private:
  Parts p_;
};

// None by default (the demo data set); the real set builds it.
extern const services::Provider<std::shared_ptr<ImportEngine>> importEngineProvider;

// The engine's parts over the registry's database, preferences and library
// services; the batch importer is disposed with the provider that built them.
ImportEngine::Parts buildImportEngineParts(services::Ref& ref);
// The engine over those parts; rebuilt when the OS file information service changes.
std::shared_ptr<ImportEngine> buildImportEngine(services::Ref& ref);

// The engine's own batch importer (none without an engine); rebuilt with it.
std::shared_ptr<batchimporter::BatchImporter> engineBatchImporter(services::Ref& ref);

}  // namespace vn::importengine
