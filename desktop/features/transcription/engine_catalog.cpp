// The catalogue rows.
#include "desktop/features/transcription/engine_catalog.h"

#include "shared/core/whisper/engine/desktop_engine_prefs.h"

#include "shared/core/platform/platform_caps.h"

namespace vn::transcription {

namespace {

// The file's size, size rule and signature are the engine's own expectation
// of that model's file, so the catalogue and the download check agree.
EngineModelInfo row(whisper::EngineModel model, const char* label, const char* summary, const char* macSummary,
                    bool graphicsCard, std::optional<double> onCard, std::optional<double> onProcessor) {
  const whisper::ModelFileExpectation& file = whisper::modelFileExpectation(model);
  return {model,
          QString::fromUtf8(label),
          QString::fromUtf8(summary),
          macSummary ? std::optional<QString>(QString::fromUtf8(macSummary)) : std::nullopt,
          file.sizeBytes,
          file.exactSize,
          file.signature,
          graphicsCard,
          onCard,
          onProcessor};
}

// Turbo has a function of its own because two callers need the row: makeRows() for the catalogue
// and defaultOnCard() as its fallback. It gives a speed for the card only, so
// typicalSpeedOnProcessor stays empty.
EngineModelInfo turboRow() {
  return row(whisper::EngineModel::turbo, "Turbo",
             "Most accurate, with exact word timing for read along. Needs a graphics card to be fast.", nullptr, true,
             10.0, std::nullopt);
}

// The order here is the order all() hands out. Labels and models do not line up: the row labelled
// "Small" is EngineModel::large, so look rows up by id and never by label.
std::vector<EngineModelInfo> makeRows() {
  return {
      turboRow(),
      row(whisper::EngineModel::large, "Small", "Accurate on clear English and runs on any PC, on the processor.",
          "Accurate on clear English and runs on any Mac, on the processor.", false, std::nullopt, 4.0),
      row(whisper::EngineModel::base, "Base", "Lighter and faster, less accurate on hard audio.", nullptr, false,
          std::nullopt, std::nullopt),
      row(whisper::EngineModel::tiny, "Tiny", "The fastest, for older PCs. Expect more mistakes.",
          "The fastest, for older Macs. Expect more mistakes.", false, std::nullopt, std::nullopt),
  };
}

}  // namespace

// Rebuilds an expectation from the row's own fields so the tolerance rule stays in one place. A
// row of 1,000,000 bytes without exactSize takes files from 970,000 to 1,030,000 bytes.
bool EngineModelInfo::sizeMatches(qint64 bytes) const {
  return whisper::ModelFileExpectation{size, exactSize, signature, std::nullopt}.sizeMatches(bytes);
}

// A row without a Mac text, such as Turbo or Base, shows the common summary on a Mac too.
QString EngineModelInfo::summaryFor(platform::VnPlatform platform) const {
  if (platform == platform::VnPlatform::macos && macSummary) return *macSummary;
  return summary;
}

const std::vector<EngineModelInfo>& EngineCatalog::all() {
  // Built on the first call and kept until the program ends, so references to the list stay valid.
  static const std::vector<EngineModelInfo> rows = makeRows();
  return rows;
}

std::optional<EngineModelInfo> EngineCatalog::byId(const QString& id) {
  for (const EngineModelInfo& row : all()) {
    if (row.id() == id) return row;
  }
  return std::nullopt;
}

EngineModelInfo EngineCatalog::defaultOnCard() { return byId(QStringLiteral("turbo")).value_or(turboRow()); }

// Relies on makeRows() keeping a row whose id is "large", since the lookup is dereferenced without
// a fallback.
EngineModelInfo EngineCatalog::defaultOnProcessor() { return *byId(QStringLiteral("large")); }

whisper::DesktopEnginePrefs EngineCatalog::prefsFor(const QString& modelId, bool useGpu) {
  whisper::DesktopEnginePrefs prefs;
  // An id with no row leaves prefs.model at its default, while the card switch below is set either
  // way.
  if (const std::optional<EngineModelInfo> row = byId(modelId)) prefs.model = row->model;
  prefs.gpuAllowed = useGpu;
  return prefs;
}

}  // namespace vn::transcription
