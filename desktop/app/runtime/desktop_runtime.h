// Choosing and building the service set at start-up: the runtime boot, the
// folder-access overrides and the demo set; the real set is real_services.h.
#pragma once

#include "desktop/app/runtime/real_services.h"
#include "shared/core/audio/audio_player_providers.h"
#include "shared/core/prefs/preference_store.h"
#include "shared/core/services/registry.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace vn::storage {
class AppPaths;
}

namespace vn::runtime {

// True unless VN_DATA is exactly "mock".
bool useRealData();

// What the runtime boot readied for the real set.
struct RuntimeBoot {
  std::shared_ptr<storage::AppPaths> paths;
  std::shared_ptr<prefs::PreferenceStore> prefs;
  // None when libmpv could not start.
  audio::AudioPlayerFactory audioBackend;
};

// Readies the libmpv audio back end (a failure is logged as "desktop runtime:
// audio back end" and the boot goes on without one), readies SQLite and
// FFmpeg's log, resolves the books folder of `paths`, the run's folders (a
// failure is logged as "desktop runtime: initBooksDir" and the boot goes
// on), and runs the two migrations of `store`, the run's preference file
// (their failures propagate).
QCoro::Task<RuntimeBoot> bootDesktopRuntime(std::shared_ptr<storage::AppPaths> paths,
                                            std::shared_ptr<prefs::PreferenceStore> store);

// The user's folder grants in the data folder of `paths` and this launch's
// report; never fails (logs "folder access: launch" and falls back to grants
// in memory and an empty report).
QCoro::Task<OverrideList> folderAccessBootOverrides(std::shared_ptr<storage::AppPaths> paths);

// "folder-grants.json" in the data folder of `paths`.
QString folderGrantsFile(const storage::AppPaths& paths);

// The demo preference store: an in-memory copy of `stored` with the demo
// companion; the demo run writes nothing back.
std::shared_ptr<prefs::PreferenceStore> mockPreferences(const prefs::PreferenceStore& stored);
// The demo set: the run's folders (for its log and what it reads of the
// data folder), that store and an in-memory library database.
OverrideList mockDataOverrides(std::shared_ptr<storage::AppPaths> paths, std::shared_ptr<prefs::PreferenceStore> store);

// Opens a folder in the desktop's file manager (a file:// URL through the URL
// opener layer, never a shell); waits for the opener and ignores every failure.
QCoro::Task<void> openFolder(QString path);

}  // namespace vn::runtime
