// The playback cells and the session built from exactly what it uses.
#include "shared/core/player/player_session_providers.h"
#include "shared/core/services/inert_defaults.h"

#include "shared/core/audio/audio_diagnostics.h"
#include "shared/core/audio/audio_player_providers.h"
#include "shared/core/audio/audio_source_resolver.h"
#include "shared/core/db/book_providers.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/prefs/shared_prefs_provider.h"
#include "shared/core/storage/app_paths_provider.h"

#include <QObject>

namespace vn::player {

using services::Ref;
using services::Registry;

// Declares the registry cells of playback and wires the session out of them. Reading
// playerSessionProvider runs its factory, which fills a services struct from other cells, builds
// the session and registers its teardown. The small notifier cells are shared: the session writes
// its notices to the same objects that other readers of these cells see. Book rows reach the
// session through a watcher function, so it needs no registry of its own.
const services::Provider<std::shared_ptr<clock::Clock>> playerClockProvider{
    "playerClockProvider", [](Ref&) { return clock::systemClock(); }};

const services::NotifierProvider<NowPlayingNotifier> nowPlayingProvider{
    "nowPlayingProvider", [](Ref&) { return std::make_shared<NowPlayingNotifier>(); }};

const services::NotifierProvider<ChapterJumpFailureNotifier> chapterJumpFailureProvider{
    "chapterJumpFailureProvider", [](Ref&) { return std::make_shared<ChapterJumpFailureNotifier>(); }};

const services::NotifierProvider<SmartRewindEventNotifier> smartRewindEventProvider{
    "smartRewindEventProvider", [](Ref&) { return std::make_shared<SmartRewindEventNotifier>(); }};

const services::NotifierProvider<ListeningPlaceNotifier> listeningPlaceProvider{
    "listeningPlaceProvider", [](Ref&) { return std::make_shared<ListeningPlaceNotifier>(); }};

// The default hooks are empty. The saving code tests queueUpload and maybeAutoComplete before
// calling them, so a session without hooks still stores its place locally.
const services::Provider<PlayerSessionHooks> playerSessionHooksProvider{"playerSessionHooksProvider",
                                                                        [](Ref&) { return PlayerSessionHooks{}; }};
VN_INERT_DEFAULT(playerSessionHooksProvider)

namespace {

// Watches the live book row through its registry cell; the watch ends with
// the returned hold.
BookWatcher registryBookWatcher(Registry* registry) {
  // The registry is held as a raw pointer, so it must outlive the returned function.
  return [registry](QString bookId, std::function<void(const std::optional<db::Book>&)> onRow) {
    auto hold = std::make_shared<QObject>();
    registry->watch(db::bookByIdStreamProvider(bookId), hold.get(),
                    [onRow = std::move(onRow)](const services::AsyncValue<std::optional<db::Book>>& row) {
                      // Loading and error states are dropped here. A data state without a book
                      // still arrives, as an empty optional the receiver must check.
                      if (row.kind == services::AsyncValue<std::optional<db::Book>>::Kind::data) onRow(*row.value);
                    });
    // The shared_ptr<void> keeps the QObject's own deleter, so dropping the last copy destroys the
    // QObject properly.
    return std::shared_ptr<void>(hold);
  };
}

}  // namespace

const services::NotifierProvider<PlayerSessionNotifier> playerSessionProvider{
    "playerSessionProvider", [](Ref& ref) {
      PlayerSessionServices s;
      s.player = ref.read(audio::audioPlayerProvider);
      s.books = ref.read(db::bookDaoProvider);
      s.resolver = ref.read(audio::audioSourceResolverProvider);
      s.prefs = ref.read(prefs::sharedPrefsProvider);
      s.seekSettling = ref.notifier(audio::seekSettlingProvider);
      s.nowPlaying = ref.notifier(nowPlayingProvider);
      s.chapterJumpFailures = ref.notifier(chapterJumpFailureProvider);
      s.smartRewindEvents = ref.notifier(smartRewindEventProvider);
      s.place = ref.notifier(listeningPlaceProvider);
      s.clock = ref.read(playerClockProvider);
      auto volume = ref.notifier(audio::systemVolumeProvider);
      // The lambda keeps its own handle on the volume notifier and asks it at call time, so the
      // session gets the current answer.
      s.sessionReady = [volume] { return volume->sessionReady(); };
      s.diagnostics = ref.read(audio::audioDiagnosticsProvider);
      s.paths = ref.read(storage::appPathsProvider);
      s.watchBook = registryBookWatcher(&ref.registry());
      s.hooks = ref.read(playerSessionHooksProvider);
      // Shared ownership is required: the session's coroutines call shared_from_this to stay alive
      // across their waits.
      auto session = std::make_shared<PlayerSessionNotifier>(std::move(s));
      // The callback holds the session too, so it still exists when teardown runs.
      ref.onDispose([session] { session->teardown(); });
      return session;
    }};

}  // namespace vn::player
