// The real service set: every provider that real data replaces, in one
// ordered list. A provider whose default is already the real one is not in
// it; a slot whose service does not exist yet keeps its inert default.
#pragma once

#include "shared/core/audio/audio_player_providers.h"
#include "shared/core/prefs/preference_store.h"
#include "shared/core/services/registry.h"

#include <memory>
#include <vector>

namespace vn::storage {
class AppPaths;
}

namespace vn::runtime {

using OverrideList = std::vector<services::Override>;

// The real set over the run's folders, `store` and the audio back end the
// boot readied (none: nothing plays), in its fixed order. Objects are made
// lazily when their provider is first read.
OverrideList realDataOverrides(std::shared_ptr<storage::AppPaths> paths, std::shared_ptr<prefs::PreferenceStore> store,
                               audio::AudioPlayerFactory audioBackend = {});

// A provider whose default is inert (see services::markInertDefault) that
// this set leaves alone, and why: inert on purpose, or bound later by the
// window's launch. Every other marked provider is bound by this set.
struct KeptInert {
  const services::detail::ProviderBase* provider;
  const char* reason;
};
std::vector<KeptInert> realKeptInert();

}  // namespace vn::runtime
