// The storage decision for one candidate.
#include "desktop/services/add/import_preflight/storage_plan.h"

#include "desktop/services/add/import_preflight/import_preflight.h"

namespace vn::importpreflight {

StoragePlan decideStorage(const importscanner::ScanCandidate& candidate, const CandidateCheck& check,
                          const ImportStorageSettings& settings, std::optional<bool> copyOverride) {
  if (check.onNetworkShare) return StoragePlan::copyFor(CopyReason::networkPath);
  if (copyOverride) return *copyOverride ? StoragePlan::copyFor(CopyReason::userChoice) : StoragePlan::keepInPlace();
  if (candidate.has(importscanner::ScanFlag::pickedFiles)) {
    return settings.copyFiles ? StoragePlan::copyFor(CopyReason::pickedFilesDefault) : StoragePlan::keepInPlace();
  }
  return settings.copyFolders ? StoragePlan::copyFor(CopyReason::settings) : StoragePlan::keepInPlace();
}

}  // namespace vn::importpreflight
