// The runtime services the database object uses.
#include "shared/core/db/database_environment.h"

#include <QDir>
#include <QStandardPaths>
#include <QtDebug>

namespace vn::db {

QString defaultDatabasePath() {
  QString folder = qEnvironmentVariable("VARNOLET_DATA_DIR").trimmed();
  if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/varnolet");
  QDir().mkpath(folder);
  return QDir(folder).filePath(QStringLiteral("varnolet.sqlite"));
}

void logDatabaseError(const QString& tag, const QString& error) { qWarning().noquote() << tag << error; }

void logDatabaseEvent(const QString& tag, const QString& text) { qInfo().noquote() << tag << text; }

}  // namespace vn::db
