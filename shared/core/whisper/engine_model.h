// The speech models the transcription engine can run, by their stored ids.
#pragma once

#include <QString>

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

}  // namespace vn::whisper
