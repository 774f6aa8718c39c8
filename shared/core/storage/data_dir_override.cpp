// Applying the data-folder override to a path source.
#include "shared/core/storage/data_dir_override.h"

#include "shared/core/platform/platform_caps.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/path_source.h"

#include <QDir>

#include <stdexcept>

namespace vn::storage {

namespace {

// Reads the two environment overrides and, on a desktop, puts an OverridingPaths in front of the
// platform's path source when a data folder is named. Both variables pass through one trimming
// read, so a value of spaces alone counts as unset. pathsForRun sends a fresh PlatformPaths
// through apply and builds AppPaths on whatever comes back.
std::optional<QString> trimmedEnv(const char* name) {
  const QString value = qEnvironmentVariable(name).trimmed();
  if (value.isEmpty()) return std::nullopt;
  return value;
}

}  // namespace

std::shared_ptr<AppPaths> DataDirOverride::pathsForRun() {
  return std::make_shared<AppPaths>(apply(std::make_shared<PlatformPaths>()));
}

std::shared_ptr<const PathSource> DataDirOverride::apply(std::shared_ptr<const PathSource> source) {
  if (!platform::PlatformCaps::forPlatform().desktop) return source;
  const std::optional<QString> wanted = trimmedEnv("VARNOLET_DATA_DIR");
  if (!wanted) return source;
  const auto overriding = std::dynamic_pointer_cast<const OverridingPaths>(source);
  // The comparison is on text: "/data" and "/data/" count as different folders and wrap again.
  if (overriding && overriding->overridePath() == *wanted) return source;
  if (!QDir().mkpath(*wanted)) {
    throw std::runtime_error(("Cannot create the data folder " + *wanted).toStdString());
  }
  std::shared_ptr<const PathSource> platform = source;
  std::optional<QString> realSupport;
  if (overriding) {
    platform = overriding->wrapped();
    realSupport = overriding->realSupport();
  }
  // Asked of the unwrapped source, and only when no earlier override had captured an answer;
  // asking the override itself would give back its own folder.
  if (!realSupport) realSupport = platform->applicationSupport();
  return std::make_shared<OverridingPaths>(platform, *wanted, realSupport);
}

std::optional<QString> DataDirOverride::modelsDirFromEnv() {
  if (!platform::PlatformCaps::forPlatform().desktop) return std::nullopt;
  return trimmedEnv("VARNOLET_MODELS_DIR");
}

}  // namespace vn::storage
