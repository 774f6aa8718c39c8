// The speech models the transcription engine can run: their stored ids, file
// names, nominal sizes, labels and download addresses.
#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace vn::whisper {

enum class EngineModel { tiny, base, large, multilingual, turbo };

inline constexpr std::array<EngineModel, 5> kEngineModels{
    EngineModel::tiny, EngineModel::base, EngineModel::large, EngineModel::multilingual,
    EngineModel::turbo};

// "tiny", "base", "large", "multilingual", "turbo".
QString engineModelId(EngineModel model);
// The model whose id equals `id`, or none.
std::optional<EngineModel> engineModelFromId(const std::optional<QString>& id);

// What the application knows of one model's file.
struct EngineModelSpec {
  const char* fileName;         // the current file, "ggml-…bin"
  const char* earlierFileName;  // the file an earlier version used; deleted after a download
  int nominalMiB;               // below twice the real size, so a whole file counts as installed
  const char* label;            // the name shown to users
};

const EngineModelSpec& engineModelSpec(EngineModel model);
QString engineModelFileName(EngineModel model);
QString engineModelEarlierFileName(EngineModel model);
QString engineModelLabel(EngineModel model);

// Only turbo is slow enough on the processor to need the graphics card.
bool engineModelNeedsGpu(EngineModel model);

// The model's download addresses (one: the base address of model_host.h and
// the file name).
QStringList engineModelUrls(EngineModel model);

}  // namespace vn::whisper
