// Reading a developer switch from the process environment.
#include "desktop/platform/environment_switches.h"

#include <QtGlobal>

namespace vn::desktopplatform {

QString vnEnv(const char* name, const QString& fallback) {
  const QString value = qEnvironmentVariable(name);
  return value.isEmpty() ? fallback : value;
}

}  // namespace vn::desktopplatform
