// The two start-up migrations that move legacy preference keys; the runtime
// boot awaits both, in this order, before any provider reads the store.
#pragma once

#include "shared/core/prefs/preference_store.h"

namespace vn::prefs {

// Moves the legacy global "playback_speed" into the profile in force.
QCoro::Task<void> migratePlaybackSpeed(std::shared_ptr<PreferenceStore> store);
// Moves the legacy read-along dark mode, contrast theme and fonts into the
// profile in force, once.
QCoro::Task<void> migrateLyricsAppearance(std::shared_ptr<PreferenceStore> store);

}  // namespace vn::prefs
