// The import engine as the real library repository's one-path add reaches
// it: one path scanned, then its selected candidates run as one batch.
#pragma once

#include <memory>

#include "desktop/data/real/one_path_import.h"

namespace vn::importengine {

class ImportEngine;

std::shared_ptr<repositories::OnePathImportEngine> onePathEngineOver(std::shared_ptr<ImportEngine> engine);

}  // namespace vn::importengine
