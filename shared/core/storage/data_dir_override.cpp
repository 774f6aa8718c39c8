// Installing the data-folder override over the current path source.
#include "shared/core/storage/data_dir_override.h"

#include "shared/core/platform/platform_caps.h"
#include "shared/core/storage/path_source.h"

#include <QDir>

#include <stdexcept>

namespace vn::storage {

namespace {

std::shared_ptr<const OverridingPaths> currentOverride() {
  return std::dynamic_pointer_cast<const OverridingPaths>(currentPathSource());
}

std::optional<QString> trimmedEnv(const char* name) {
  const QString value = qEnvironmentVariable(name).trimmed();
  if (value.isEmpty()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<QString> DataDirOverride::install() {
  if (!platform::PlatformCaps::forPlatform().desktop) return std::nullopt;
  const std::optional<QString> wanted = trimmedEnv("VARNOLET_DATA_DIR");
  if (!wanted) return installed();
  if (installed() == wanted) return wanted;
  if (!QDir().mkpath(*wanted)) {
    throw std::runtime_error(("Cannot create the data folder " + *wanted).toStdString());
  }
  // A second override wraps the platform's source again and keeps the
  // support folder the first one captured.
  std::shared_ptr<const PathSource> source = currentPathSource();
  std::optional<QString> realSupport;
  if (const auto overriding = currentOverride()) {
    source = overriding->wrapped();
    realSupport = overriding->realSupport();
  }
  if (!realSupport) realSupport = source->applicationSupport();
  setCurrentPathSource(std::make_shared<OverridingPaths>(source, *wanted, realSupport));
  return wanted;
}

std::optional<QString> DataDirOverride::modelsDirFromEnv() {
  if (!platform::PlatformCaps::forPlatform().desktop) return std::nullopt;
  return trimmedEnv("VARNOLET_MODELS_DIR");
}

std::optional<QString> DataDirOverride::installed() {
  if (const auto overriding = currentOverride()) return overriding->overridePath();
  return std::nullopt;
}

std::optional<QString> DataDirOverride::realSupportFolder() {
  if (const auto overriding = currentOverride()) return overriding->realSupport();
  return std::nullopt;
}

}  // namespace vn::storage
