// The runtime services the database object uses: the paths layer, the
// platform's capabilities and the application log.
#include "shared/core/db/database_environment.h"

#include <QDir>

#include "shared/core/diagnostics/app_log.h"
#include "shared/core/platform/platform_caps.h"
#include "shared/core/storage/path_source.h"

namespace vn::db {

QString defaultDatabasePath() {
  const auto paths = storage::currentPathSource();
  const QString folder = platform::PlatformCaps::forPlatform().desktop ? paths->applicationSupport() : paths->documents();
  QDir().mkpath(folder);
  return QDir(folder).filePath(QStringLiteral("varnolet.sqlite"));
}

void logDatabaseError(const QString& tag, const QString& error) { diagnostics::AppLog::error(tag, error); }

void logDatabaseEvent(const QString& tag, const QString& text) {
  diagnostics::AppLog::event(tag, text, diagnostics::AppLogLevel::warning);
}

}  // namespace vn::db
