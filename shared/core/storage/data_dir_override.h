// The data-folder override: VARNOLET_DATA_DIR moves the application-support
// folder (and with it the database, books, preferences and logs) elsewhere.
#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace vn::storage {

class AppPaths;
class PathSource;

class DataDirOverride {
 public:
  // The paths of this run: the platform's folders, with the override named
  // by VARNOLET_DATA_DIR applied (see apply). Start-up asks once and hands
  // the result to everything that keeps files. Throws when the override's
  // folder cannot be created.
  static std::shared_ptr<AppPaths> pathsForRun();

  // `source` with the override named by VARNOLET_DATA_DIR (trimmed): the
  // folder is created, and the answer keeps the support folder `source`
  // answered before any override (where the models stay). An override over
  // an override wraps the first one's source again and keeps the support
  // folder it captured. Blank or unset, or the same folder again, gives
  // `source` itself.
  static std::shared_ptr<const PathSource> apply(std::shared_ptr<const PathSource> source);

  // The trimmed VARNOLET_MODELS_DIR when set and the platform is a desktop.
  static std::optional<QString> modelsDirFromEnv();
};

}  // namespace vn::storage
