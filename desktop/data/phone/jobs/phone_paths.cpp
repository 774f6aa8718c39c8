// The phone folder.
#include "desktop/data/phone/jobs/phone_paths.h"

#include "shared/core/services/registry.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/app_paths_provider.h"

#include <QDir>

namespace vn::phone {

// Builds the phone folder's path from the documents root in the registry's paths; phoneJobsDirIn()
// does the joining, so both functions name the same folder.
QString phoneJobsDir(services::Registry& registry) {
  return phoneJobsDirIn(registry.read(storage::appPathsProvider)->appDocumentsRoot());
}

QString phoneJobsDirIn(const QString& root) { return QDir(root).filePath(QStringLiteral("phone")); }

}  // namespace vn::phone
