// The runtime services the database object uses: the paths layer, the
// platform's capabilities and the application log.
#include "shared/core/db/database_environment.h"

#include <QDir>

#include "shared/core/diagnostics/app_log.h"
#include "shared/core/storage/app_paths.h"

namespace vn::db {

QString defaultDatabasePath(const storage::AppPaths& paths) {
  const QString folder = paths.appDocumentsRoot();
  QDir().mkpath(folder);
  return QDir(folder).filePath(QStringLiteral("varnolet.sqlite"));
}

void logDatabaseError(const QString& tag, const QString& error) { diagnostics::AppLog::error(tag, error); }

void logDatabaseEvent(const QString& tag, const QString& text) {
  diagnostics::AppLog::event(tag, text, diagnostics::AppLogLevel::warning);
}

}  // namespace vn::db
