// The phone folder.
#include "desktop/features/phone/phone_paths.h"

#include "shared/core/storage/app_paths.h"

#include <QDir>

namespace vn::phone {

// Appends the folder name to a root as path text; phoneJobsDir supplies the documents root.
QString phoneJobsDir() { return phoneJobsDirIn(storage::appDocumentsRoot()); }

QString phoneJobsDirIn(const QString& root) { return QDir(root).filePath(QStringLiteral("phone")); }

}  // namespace vn::phone
