// Engine model ids and files.
#include "shared/core/prefs/engine_models/engine_model.h"

#include "shared/core/prefs/engine_models/model_host.h"

namespace vn::whisper {

// Ties each engine model to its id, file names, label and download address. Ids come from a
// switch, the other texts from one table read through engineModelSpec. The lookup from an id runs
// engineModelId over the known models, so both directions share a single list of ids.
QString engineModelId(EngineModel model) {
  switch (model) {
    case EngineModel::tiny: return QStringLiteral("tiny");
    case EngineModel::base: return QStringLiteral("base");
    case EngineModel::large: return QStringLiteral("large");
    case EngineModel::multilingual: return QStringLiteral("multilingual");
    case EngineModel::turbo: return QStringLiteral("turbo");
  }
  // Reached for a value that matches none of the cases.
  return QStringLiteral("multilingual");
}

std::optional<EngineModel> engineModelFromId(const std::optional<QString>& id) {
  if (!id) return std::nullopt;
  for (EngineModel model : kEngineModels) {
    // The match is exact and case-sensitive, so "Tiny" finds nothing.
    if (engineModelId(model) == *id) return model;
  }
  return std::nullopt;
}

const EngineModelSpec& engineModelSpec(EngineModel model) {
  // Nominal sizes are the real files' sizes in whole MiB, rounded down.
  static const std::array<EngineModelSpec, 5> specs{{
      {"ggml-tiny.en-q5_1.bin", "ggml-tiny.en.bin", 30, "Tiny"},
      {"ggml-base.en-q5_1.bin", "ggml-base.en.bin", 56, "Base"},
      {"ggml-small.en-q5_1.bin", "ggml-small.en.bin", 181, "Small"},
      {"ggml-base-q5_1.bin", "ggml-base.bin", 56, "Multilingual"},
      {"ggml-large-v3-turbo-q5_0.bin", "ggml-large-v3-turbo.bin", 547, "Turbo"},
  }};
  // The model's numeric value is the row index, so the rows must stand in the order of the enum's
  // values. A new model needs its own row and a larger array, since this index is not checked.
  return specs[static_cast<std::size_t>(model)];
}

QString engineModelFileName(EngineModel model) { return QString::fromLatin1(engineModelSpec(model).fileName); }

QString engineModelEarlierFileName(EngineModel model) {
  return QString::fromLatin1(engineModelSpec(model).earlierFileName);
}

QString engineModelLabel(EngineModel model) { return QString::fromLatin1(engineModelSpec(model).label); }

bool engineModelNeedsGpu(EngineModel model) { return model == EngineModel::turbo; }

QStringList engineModelUrls(EngineModel model) {
  // The two parts are joined as they stand, so the base must end with its own separator.
  return {modelDownloadBase() + engineModelFileName(model)};
}

}  // namespace vn::whisper
