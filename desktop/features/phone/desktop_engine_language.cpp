// The engine language from the stored model choice.
#include "desktop/features/phone/desktop_engine_language.h"

#include "shared/core/prefs/preference_notifiers.h"
#include "shared/core/whisper/engine_model.h"

namespace vn::phone {

// Both functions read the stored engine model through the registry and turn a std::exception into
// a fixed answer, so a failed read gives true here and "large" below instead of reaching the
// caller.
bool desktopEnglishOnlyEngine(services::Registry& registry) {
  try {
    return registry.notifier(prefs::engineModelProvider)->state() != whisper::EngineModel::multilingual;
  } catch (const std::exception&) {
    return true;
  }
}

QString desktopWhisperModelName(services::Registry& registry) {
  try {
    return whisper::engineModelId(registry.notifier(prefs::engineModelProvider)->state());
  } catch (const std::exception&) {
    return QStringLiteral("large");
  }
}

}  // namespace vn::phone
