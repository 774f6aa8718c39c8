// The engine's language and model as phones and bundles see them.
#include "desktop/data/phone/jobs/desktop_engine_language.h"

#include "shared/core/prefs/engine_models/engine_model.h"
#include "shared/core/util/async/with_timeout.h"
#include "shared/core/whisper/engine/desktop_engine.h"

namespace vn::phone {

using whisper::EngineModel;

namespace {

// Answers two questions about the engine: which languages it takes, read at once from its
// preferences, and which model it would run, which means waiting for the engine to choose. Both
// paths catch std::exception and fall back to a fixed answer, so a caller gets a usable value
// either way.
std::optional<EngineModel> preferredModel(services::Registry& registry) {
  return registry.read(whisper::desktopEngineProvider)->prefs().model;
}

QCoro::Task<std::optional<QString>> chosenModelId(std::shared_ptr<whisper::DesktopEngine> engine) {
  auto choosing = engine->choose();
  const whisper::DesktopEngineChoice choice = co_await std::move(choosing);
  co_return whisper::engineModelId(choice.model);
}

}  // namespace

bool desktopEnglishOnlyEngine(services::Registry& registry) {
  try {
    return preferredModel(registry) != EngineModel::multilingual;
  } catch (const std::exception&) {
    return true;
  }
}

QStringList desktopJobLanguages(services::Registry& registry) {
  return desktopEnglishOnlyEngine(registry) ? QStringList{QStringLiteral("en")} : QStringList{QStringLiteral("*")};
}

QCoro::Task<QString> desktopWhisperModelName(services::Registry& registry, std::chrono::milliseconds wait) {
  std::optional<EngineModel> preferred;
  std::optional<QString> chosen;
  try {
    std::shared_ptr<whisper::DesktopEngine> engine = registry.read(whisper::desktopEngineProvider);
    // Read before the wait, so the preference is still at hand when choosing fails or takes too
    // long. If reading the engine itself throws, both optionals stay empty and the answer is the
    // id of large.
    preferred = engine->prefs().model;
    auto asking = async::withTimeout(chosenModelId(std::move(engine)), wait);
    chosen = co_await std::move(asking);
  } catch (const std::exception&) {
  }
  if (chosen) co_return *chosen;
  co_return whisper::engineModelId(preferred.value_or(EngineModel::large));
}

}  // namespace vn::phone
