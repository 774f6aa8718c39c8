// The check of candidate books against the disk before review and import:
// per candidate its file issues, cloud-only count, drive flags and long
// paths; for the batch the bytes to copy and the free space at the books
// folder.
#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "desktop/services/add/import_preflight/file_issue.h"
#include "desktop/services/add/import_preflight/storage_plan.h"
#include "desktop/services/add/import_scanner/scan_result.h"
#include "shared/features/library_import/os_file_info.h"

namespace vn::importpreflight {

// Paths longer than this many characters are flagged.
inline constexpr int kPreflightPathLimit = 240;

struct CandidateCheck {
  std::vector<FileIssue> issues;  // in the order found
  int onlineOnlyCount = 0;
  bool onNetworkDrive = false;
  bool onRemovableDrive = false;
  bool hasLongPath = false;
  bool onNetworkShare = false;

  // The paths of the issues.
  QSet<QString> badPaths() const;
  // The user texts for the findings, in a fixed order.
  QStringList warnings() const;
  bool operator==(const CandidateCheck&) const = default;
};

struct PreflightReport {
  // One entry per examined candidate, in the candidates' order.
  std::vector<std::pair<QString, CandidateCheck>> checks;
  std::optional<qint64> freeBytes;  // at the destination; none when unknown
  qint64 bytesToCopy = 0;

  // The candidate's check, or the empty check.
  const CandidateCheck& checkFor(const importscanner::ScanCandidate& candidate) const;
  const CandidateCheck* find(const QString& candidateId) const;
  // True when the free space is unknown or at least the bytes to copy plus a tenth.
  bool enoughSpace() const;
  // The free bytes the copy needs: the bytes to copy plus a tenth, rounded up.
  static qint64 neededFor(qint64 bytesToCopy);

 private:
  friend class ImportPreflight;
  QHash<QString, qsizetype> index_;
};

enum class EntryType { file, directory, link, notFound };
using EntryTypeProbe = std::function<EntryType(const QString& path)>;
// The real probe: asks the file system, not following a final link.
EntryType entryTypeOf(const QString& path);

using StoragePlanFor = std::function<StoragePlan(const importscanner::ScanCandidate&, const CandidateCheck&)>;

class ImportPreflight {
 public:
  ImportPreflight(std::shared_ptr<const libraryimport::OsFileInfo> info, EntryTypeProbe entryType = entryTypeOf);

  // Checks every candidate; with a plan, sums the bytes the copies need.
  // Yields to the event loop after every 50 candidates.
  QCoro::Task<PreflightReport> check(std::vector<importscanner::ScanCandidate> candidates, QString destination,
                                     StoragePlanFor plan = {}) const;
  // Adds the review's scan flags for the report's findings; never removes one.
  void applyFlags(std::vector<importscanner::ScanCandidate>& candidates, const PreflightReport& report) const;

  CandidateCheck checkOne(const importscanner::ScanCandidate& candidate) const;

 private:
  std::shared_ptr<const libraryimport::OsFileInfo> info_;
  EntryTypeProbe entryType_;
};

}  // namespace vn::importpreflight
