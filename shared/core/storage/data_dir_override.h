// The data-folder override: VARNOLET_DATA_DIR moves the application-support
// folder (and with it the database, books, preferences and logs) elsewhere.
#pragma once

#include <QString>

#include <optional>

namespace vn::storage {

class DataDirOverride {
 public:
  // Installs the override named by VARNOLET_DATA_DIR (trimmed): creates the
  // folder, remembers the real support folder the first time, and makes the
  // current path source answer the override for the application-support
  // folder. Blank or unset changes nothing. Returns the override in force
  // afterwards, or none. Must run before anything asks for a folder or opens
  // the preference store (which takes its folder from the current source when
  // it first opens). Throws when the folder cannot be created.
  static std::optional<QString> install();

  // The trimmed VARNOLET_MODELS_DIR when set and the platform is a desktop.
  static std::optional<QString> modelsDirFromEnv();

  // The override the current path source answers, and the support folder
  // captured before it; none while the current source is not an override.
  // Both live in the installed source, so a fresh source starts without.
  static std::optional<QString> installed();
  static std::optional<QString> realSupportFolder();
};

}  // namespace vn::storage
