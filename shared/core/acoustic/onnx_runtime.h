// ONNX Runtime behind AcousticModel: the runtime library libonnxruntime.so.1
// is loaded on first use, by absolute path from the program's folder only,
// and bound through its C interface (API version 21). It is never unloaded.
#pragma once

#include "shared/core/acoustic/acoustic_model.h"

#include <QString>

#include <optional>

namespace vn::acoustic {

class OnnxRuntime {
 public:
  static QString libraryFileName();  // "libonnxruntime.so.1"

  // Where the library is looked for instead of the program's folder (tests,
  // whose programs sit one folder below the runtime). Before the first load.
  static void setSearchFolder(const QString& folder);

  // None when the runtime loads and binds, else why not.
  static std::optional<QString> unavailableReason();

  // Sessions of this runtime. Throws std::runtime_error when the runtime
  // cannot load or the session cannot be created.
  static AcousticModelLoader loader();
};

}  // namespace vn::acoustic
