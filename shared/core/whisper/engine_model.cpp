// Engine model ids.
#include "shared/core/whisper/engine_model.h"

namespace vn::whisper {

// Maps each engine model to its stored id and back. The reverse lookup runs the forward mapping
// over kEngineModels, so a model left out of that array is not found by its id.
QString engineModelId(EngineModel model) {
  switch (model) {
    case EngineModel::tiny: return QStringLiteral("tiny");
    case EngineModel::base: return QStringLiteral("base");
    case EngineModel::large: return QStringLiteral("large");
    case EngineModel::multilingual: return QStringLiteral("multilingual");
    case EngineModel::turbo: return QStringLiteral("turbo");
  }
  // Reached only by a value outside the enumerators.
  return QStringLiteral("multilingual");
}

std::optional<EngineModel> engineModelFromId(const std::optional<QString>& id) {
  if (!id) return std::nullopt;
  for (EngineModel model : kEngineModels) {
    if (engineModelId(model) == *id) return model;
  }
  return std::nullopt;
}

}  // namespace vn::whisper
