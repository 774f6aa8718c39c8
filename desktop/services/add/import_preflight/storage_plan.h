// Whether a book's audio is copied into the app's books folder or referenced
// where it lies, and why.
#pragma once

#include <optional>

#include "desktop/services/add/import_scanner/scan_result.h"

namespace vn::importpreflight {

struct CandidateCheck;

enum class ImportStorage { copy, keepInPlace };

enum class CopyReason {
  networkPath,         // the files are on a network share
  userChoice,          // the user chose to copy this batch
  pickedFilesDefault,  // the setting for picked files says copy
  settings,            // the setting for added folders says copy
};

struct StoragePlan {
  ImportStorage storage = ImportStorage::keepInPlace;
  std::optional<CopyReason> reason;  // only with copy

  bool copies() const { return storage == ImportStorage::copy; }
  static StoragePlan keepInPlace() { return {}; }
  static StoragePlan copyFor(CopyReason why) { return {ImportStorage::copy, why}; }
  bool operator==(const StoragePlan&) const = default;
};

// The stored import choices: copy books that came from added folders, copy
// books made of individually picked files.
struct ImportStorageSettings {
  bool copyFolders = false;
  bool copyFiles = false;
  bool operator==(const ImportStorageSettings&) const = default;
};

// The first rule that applies: a network share always copies; then the
// user's choice for the batch; then the setting for picked files or for
// folders, by how the candidate was made.
StoragePlan decideStorage(const importscanner::ScanCandidate& candidate, const CandidateCheck& check,
                          const ImportStorageSettings& settings, std::optional<bool> copyOverride = std::nullopt);

}  // namespace vn::importpreflight
