// The import pipeline's real bindings.
#include "desktop/services/add/add_overrides.h"

#include "desktop/services/add/batch_importer/batch_importer_providers.h"
#include "desktop/services/add/import_engine/import_engine.h"

namespace vn::addservice {

std::vector<services::Override> realOverrides() {
  return {
      importengine::importEngineProvider.overrideWith(importengine::buildImportEngine),
      batchimporter::batchImporterProvider.overrideWith(importengine::engineBatchImporter),
  };
}

}  // namespace vn::addservice
