// What the database object takes from the application runtime: where the
// default database file lies and where its errors are logged.
#pragma once

#include <QString>
#include <exception>

namespace vn::storage {
class AppPaths;
}

namespace vn::db {

// varnolet.sqlite in the data folder of `paths`: the application-support
// folder (which the data-folder override moves), or the documents folder on
// a build that is no desktop.
QString defaultDatabasePath(const storage::AppPaths& paths);

void logDatabaseError(const QString& tag, const QString& error);
void logDatabaseEvent(const QString& tag, const QString& text);

}  // namespace vn::db
