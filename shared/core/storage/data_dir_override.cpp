// Installing the data-folder override over the current path source.
#include "shared/core/storage/data_dir_override.h"

#include "shared/core/platform/platform_caps.h"
#include "shared/core/storage/path_source.h"

#include <QDir>

#include <stdexcept>

namespace vn::storage {

namespace {

struct OverrideState {
  std::optional<QString> installed;
  std::optional<QString> realSupport;
};

OverrideState& state() {
  static OverrideState s;
  return s;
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
  auto& s = state();
  if (!wanted) return s.installed;
  if (s.installed == wanted) return s.installed;
  if (!QDir().mkpath(*wanted)) {
    throw std::runtime_error(("Cannot create the data folder " + *wanted).toStdString());
  }
  auto source = currentPathSource();
  if (auto overriding = std::dynamic_pointer_cast<const OverridingPaths>(source)) {
    source = overriding->wrapped();
  }
  if (!s.realSupport) s.realSupport = source->applicationSupport();
  setCurrentPathSource(std::make_shared<OverridingPaths>(source, *wanted));
  s.installed = wanted;
  return s.installed;
}

std::optional<QString> DataDirOverride::modelsDirFromEnv() {
  if (!platform::PlatformCaps::forPlatform().desktop) return std::nullopt;
  return trimmedEnv("VARNOLET_MODELS_DIR");
}

std::optional<QString> DataDirOverride::installed() { return state().installed; }

std::optional<QString> DataDirOverride::realSupportFolder() { return state().realSupport; }

void DataDirOverride::resetForTests() {
  state() = {};
  auto source = currentPathSource();
  if (auto overriding = std::dynamic_pointer_cast<const OverridingPaths>(source)) {
    setCurrentPathSource(overriding->wrapped());
  }
}

}  // namespace vn::storage
