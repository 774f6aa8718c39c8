// The model catalogue shown to users: each model's label, summary and
// typical speeds, with the size and header signature its file must have.
#pragma once

#include "shared/core/prefs/engine_models/engine_model.h"
#include "shared/core/whisper/ggml_signature.h"

#include <QString>

#include <optional>
#include <vector>

namespace vn::platform {
enum class VnPlatform;
}
namespace vn::whisper {
struct DesktopEnginePrefs;
}

namespace vn::transcription {

struct EngineModelInfo {
  whisper::EngineModel model = whisper::EngineModel::turbo;
  QString label;
  QString summary;
  std::optional<QString> macSummary;  // none: the summary serves both
  qint64 size = 0;
  bool exactSize = false;
  whisper::GgmlSignature signature;
  bool graphicsCard = false;
  std::optional<double> typicalSpeedOnCard;
  std::optional<double> typicalSpeedOnProcessor;

  QString id() const { return whisper::engineModelId(model); }
  // Exactly the size, or within round(size x 0.03) bytes when not exact.
  bool sizeMatches(qint64 bytes) const;
  QString summaryFor(platform::VnPlatform platform) const;

  bool operator==(const EngineModelInfo&) const = default;
};

struct EngineCatalog {
  // turbo, large (shown as "Small"), base, tiny.
  static const std::vector<EngineModelInfo>& all();
  static std::optional<EngineModelInfo> byId(const QString& id);
  static EngineModelInfo defaultOnCard();
  static EngineModelInfo defaultOnProcessor();
  // The engine settings of a model id ("auto", or an id outside the
  // catalogue, leaves the choice to the engine) and the card switch.
  static whisper::DesktopEnginePrefs prefsFor(const QString& modelId, bool useGpu);
};

}  // namespace vn::transcription
