// What the desktop's transcription engine can do for phones and bundles:
// whether it knows only English, the languages phones are told, and the
// model it would run now.
#pragma once

#include "shared/core/services/registry.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>

namespace vn::phone {

// False when the engine's preferred model is the multilingual one; true for
// every other model and when none is preferred (or the engine cannot be read).
bool desktopEnglishOnlyEngine(services::Registry& registry);

// ["en"] while the engine knows only English, else ["*"] (any language).
QStringList desktopJobLanguages(services::Registry& registry);

inline constexpr std::chrono::milliseconds kModelChoiceWait{2'000};

// The id of the model the engine chooses under its preferences and the last
// graphics-card probe. When no choice has come within `wait`: the preferred
// model's id, or "large" when none is preferred. Never fails.
QCoro::Task<QString> desktopWhisperModelName(services::Registry& registry,
                                             std::chrono::milliseconds wait = kModelChoiceWait);

}  // namespace vn::phone
