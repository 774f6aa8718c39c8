// The real service set in one ordered list: each area's real bindings, and
// the folders, preferences and audio back end start-up made before it.
#include "desktop/app/runtime/real_services.h"

#include "desktop/app/app_overrides.h"
#include "desktop/app/keep_awake/keep_awake_overrides.h"
#include "desktop/app/keep_awake/keep_awake_providers.h"
#include "desktop/app/runtime/host_access.h"
#include "desktop/app/runtime/runtime_overrides.h"
#include "desktop/data/audiobookshelf/audiobookshelf_overrides.h"
#include "desktop/data/insights/insights_overrides.h"
#include "desktop/data/library/library_overrides.h"
#include "desktop/data/real/playback_overrides.h"
#include "desktop/data/store/store_environment.h"
#include "desktop/features/library_page/library_page_overrides.h"
#include "desktop/services/notifications/notifications_overrides.h"
#include "desktop/features/settings/settings_overrides.h"
#include "desktop/features/transcription/transcription_overrides.h"
#include "desktop/platform/firewall/firewall_overrides.h"
#include "desktop/services/add/add_overrides.h"
#include "desktop/services/book/book_overrides.h"
#include "desktop/services/bundle/bundle_overrides.h"
#include "desktop/services/phone/phone_overrides.h"
#include "shared/core/prefs/shared_prefs_provider.h"
#include "shared/core/storage/app_paths_provider.h"

namespace vn::runtime {
namespace {

void append(OverrideList& overrides, OverrideList area) {
  for (services::Override& o : area) overrides.push_back(std::move(o));
}

}  // namespace

std::vector<KeptInert> realKeptInert() {
  return {
      {&keepawake::executionStateSetterProvider,
       "this platform has no execution-state call; the logind inhibitor of the power requests holds off sleep"},
      {&windowManagerProvider, "the window's launch binds it to the host's window manager, after this set is made"},
  };
}

OverrideList realDataOverrides(std::shared_ptr<storage::AppPaths> paths, std::shared_ptr<prefs::PreferenceStore> store,
                               audio::AudioPlayerFactory audioBackend) {
  OverrideList overrides = {
      // The folders start-up chose, shared with what ran before the registry
      // (the log, the crash guard, the preference file), and the preference store.
      storage::appPathsProvider.overrideWithValue(std::move(paths)),
      prefs::sharedPrefsProvider.overrideWithValue(std::move(store)),
  };
  // The library, whose one-path add and the import pipeline are the add
  // area's; the insights figures follow the library.
  append(overrides, desktoplibrary::realOverrides());
  append(overrides, addservice::realOverrides());
  append(overrides, insights::realOverrides());
  // Playback and settings.
  append(overrides, repositories::realPlaybackOverrides(std::move(audioBackend)));
  append(overrides, settingspanes::realOverrides());
  // The system around the window.
  append(overrides, notifications::realOverrides());
  append(overrides, app::realOverrides());
  append(overrides, keepawake::realOverrides());
  append(overrides, firewall::realOverrides());
  // The runtime hooks, the start-up recovery, the close, the tray and the quits.
  append(overrides, realRuntimeOverrides());
  append(overrides, transcription::realOverrides());
  append(overrides, libraryscreen::realOverrides());
  // Listening places kept in step with the user's Audiobookshelf server.
  append(overrides, desktopabs::realOverrides());
  // The catalogue store: its sources, cache, downloader and queue.
  overrides.push_back(desktopstore::realStoreOverride());
  // The book's chapters; the chapter edits and the added chapters wait for
  // a phone job on the book to end.
  append(overrides, bookservice::realOverrides());
  // Opening .varnolet files; the phone link, after the store.
  append(overrides, bundle::realOverrides());
  append(overrides, phone::realOverrides(keepawake::phoneUploadActivity));
  return overrides;
}

}  // namespace vn::runtime
