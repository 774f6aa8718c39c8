// This process's hold on its data folder: an exclusive flock on
// "instance.lock" inside the folder itself, so the hold is keyed on the
// folder whatever path or link led to it, and kept until the process ends
// (the system drops it then, also after a crash). Start-up recovery finishes
// or undoes the folder's unfinished work (imports, journals, leftovers) only
// when this process holds it: a second process on the same folder leaves a
// live one's work alone.
#pragma once

#include <QString>

namespace vn::storage {

enum class DataFolderHold {
  held,           // this process holds the folder, or took no hold (tests, tools)
  heldElsewhere,  // another live process holds it
  unavailable,    // the lock file could not be made (a read-only folder): nobody can hold it
};

inline constexpr const char* kDataFolderLockName = "instance.lock";

// Takes the hold on `folder` and keeps it for the life of the process; a
// call for a folder already held answers `held` again, one for a folder not
// held tries again. Main thread.
DataFolderHold holdDataFolder(const QString& folder);
// The outcome of the last holdDataFolder call; `held` when none was made.
DataFolderHold dataFolderHold();

}  // namespace vn::storage
