// The library environment, its indexes and the browser, as providers.
#include "desktop/data/library/library_providers.h"
#include "shared/core/services/inert_defaults.h"

#include "desktop/data/repositories/app_providers.h"
#include "desktop/data/library/db_library_bulk_actions.h"
#include "desktop/data/library/file_reads.h"
#include "desktop/data/library/file_relinker.h"
#include "desktop/data/library/library_controller.h"
#include "desktop/data/library/library_prefs_indexes.h"
#include "desktop/data/library/mock_library_environment.h"
#include "desktop/data/library/real_retranscribers.h"
#include "desktop/data/library/sql_library_browser.h"
#include "desktop/state/navigation.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/prefs/shared_prefs_provider.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/app_paths_provider.h"
#include "shared/core/storage/book_lifecycle_lock_provider.h"
#include "shared/features/library/book_deletion_providers.h"

#include <QFileInfo>

namespace vn::desktoplibrary {

using services::Ref;
using services::Registry;

// Wires the library's environment, indexes, browser and controller into the registry and keeps
// opened marks and file states in step with playback and navigation. The environment is the root:
// the health index, the browser and the new-books provider take their parts from it, and the
// controller and the missing count sit on the browser. libraryHooksProvider listens to playback
// and navigation and feeds the same indexes. realLibraryEnvironment builds an environment over the
// database and preferences, with book operations that look up their services when called.
const services::Provider<std::shared_ptr<LibraryEnvironment>> libraryEnvironmentProvider{
    "libraryEnvironmentProvider", [](Ref& ref) {
      std::shared_ptr<LibraryEnvironment> env =
          mockLibraryEnvironment(libraryBooksFromEnvironment(), repositories::mockScenarioFromEnvironment(),
                                 ref.read(storage::bookLifecycleLockProvider));
      ref.onDispose([env] {
        // dispose is optional here, and calling an empty std::function would throw.
        if (env->dispose) env->dispose();
      });
      return env;
    }};
VN_INERT_DEFAULT(libraryEnvironmentProvider)

const services::Provider<std::shared_ptr<NarratorIndex>> narratorIndexProvider{
    "narratorIndexProvider", [](Ref& ref) { return ref.watch(libraryEnvironmentProvider)->narrators; }};

const services::Provider<std::shared_ptr<FileHealthIndex>> fileHealthProvider{
    "fileHealthProvider", [](Ref& ref) {
      std::shared_ptr<LibraryEnvironment> env = ref.watch(libraryEnvironmentProvider);
      // An environment without its own resolver gets one built over the application's paths.
      FileHealthIndex::Resolve resolve =
          env->resolvePath ? env->resolvePath : FileHealthIndex::resolveIn(ref.read(storage::appPathsProvider));
      auto index = std::make_shared<FileHealthIndex>(env->database.get(), env->fileExists, std::move(resolve));
      // The index reads the database: one owner block keeps both.
      std::shared_ptr<FileHealthIndex> held(index.get(), [index, env](FileHealthIndex*) mutable {
        // The index goes first, while the environment still holds the database behind the raw
        // pointer the index was given. With the two resets swapped, the database could be gone
        // before the index is.
        index.reset();
        env.reset();
      });
      ref.onDispose([held] { held->dispose(); });
      return held;
    }};

const services::Provider<std::shared_ptr<LibraryBrowser>> libraryBrowserProvider{
    "libraryBrowserProvider", [](Ref& ref) -> std::shared_ptr<LibraryBrowser> {
      std::shared_ptr<LibraryEnvironment> env = ref.watch(libraryEnvironmentProvider);
      SqlLibraryBrowser::Parts parts;
      parts.database = env->database;
      parts.paths = ref.read(storage::appPathsProvider);
      // The hooks below recheck files through this same provider, so their results land in the
      // index the browser was given.
      parts.fileHealth = ref.watch(fileHealthProvider);
      parts.narrators = env->narrators;
      parts.newBooks = env->newBooks;
      parts.clock = ref.watch(repositories::clockProvider);
      parts.ready = env->ready;
      auto browser = std::make_shared<SqlLibraryBrowser>(std::move(parts));
      ref.onDispose([browser] { browser->dispose(); });
      return browser;
    }};

const services::Provider<std::shared_ptr<NewBooksIndex>> libraryNewBooksProvider{
    "libraryNewBooksProvider", [](Ref& ref) { return ref.watch(libraryEnvironmentProvider)->newBooks; }};

const services::NotifierProvider<services::StreamNotifier<int>> libraryMissingCountProvider{
    "libraryMissingCountProvider", [](Ref& ref) {
      std::shared_ptr<LibraryBrowser> browser = ref.watch(libraryBrowserProvider);
      return std::make_shared<services::StreamNotifier<int>>(browser->watchMissingCount());
    }};

const services::NotifierProvider<LibraryController> libraryControllerProvider{
    "libraryControllerProvider", [](Ref& ref) {
      auto controller = std::make_shared<LibraryController>(ref.watch(libraryBrowserProvider));
      Registry* registry = &ref.registry();
      // The bulk actions and the relinker are looked up when these callbacks run, not while the
      // controller is being built, so building it does not need either of them.
      controller->setBulkActions([registry] { return registry->read(libraryBulkActionsProvider); });
      controller->setFileRelinker([registry] { return registry->read(fileRelinkerProvider); });
      ref.onDispose([controller] { controller->dispose(); });
      return controller;
    }};

namespace {

// Follows one book id (none for no book) and marks each id it changes to.
class OpenedMarker {
 public:
  explicit OpenedMarker(std::shared_ptr<NewBooksIndex> index) : index_(std::move(index)) {}
  // An id counts only when it differs from the last one seen, and none resets that: A, A, none, A
  // marks A twice, at the first and the last.
  void see(const std::optional<QString>& id) {
    if (id && id != last_) diagnostics::runDetached(markOpened(index_, *id));
    last_ = id;
  }

 private:
  // Static, with parameters taken by value: the coroutine's frame owns the index and the id, so
  // the detached call can outlast the marker.
  static QCoro::Task<void> markOpened(std::shared_ptr<NewBooksIndex> index, QString id) {
    co_await index->markOpened(id);
  }
  std::shared_ptr<NewBooksIndex> index_;
  std::optional<QString> last_;
};

std::optional<QString> playingBookId(const repositories::PlaybackSnapshot& snapshot) {
  // A paused book counts as none, so resuming it is seen as a new start.
  if (!snapshot.playing || !snapshot.book) return std::nullopt;
  return snapshot.book->id;
}

std::optional<QString> bookPageId(const state::RouteStack& stack) {
  if (stack.empty()) return std::nullopt;
  // Only the top of the stack counts: a book page covered by another route gives none.
  if (const auto* route = std::get_if<state::BookRoute>(&stack.back())) return route->bookId;
  return std::nullopt;
}

// Holds the index by value until the check ends. The returned states are dropped; what matters to
// the callers is what the check leaves in the index.
QCoro::Task<void> recheckFiles(std::shared_ptr<FileHealthIndex> health, QString bookId) {
  QCoro::Task<std::map<QString, FileState>> checking = health->checkIds(QStringList{bookId});
  co_await std::move(checking);
}

}  // namespace

const services::Provider<std::shared_ptr<QObject>> libraryHooksProvider{
    "libraryHooksProvider", [](Ref& ref) {
      auto playing = std::make_shared<OpenedMarker>(ref.watch(libraryNewBooksProvider));
      // Copied before either marker has seen an id: both share the index, but each keeps its own
      // last id. With a single marker, playing book A while page B is open would make alternating
      // reports look like changes and mark both books again.
      auto page = std::make_shared<OpenedMarker>(*playing);
      auto context = std::make_shared<QObject>();
      Registry* registry = &ref.registry();
      // The current state is read once by hand, so a book already playing or a page already open
      // when the hooks are built is marked too.
      playing->see(playingBookId(ref.read(repositories::playbackProvider)));
      page->see(bookPageId(ref.read(state::navigationProvider)));
      registry->watch(repositories::playbackProvider, context.get(),
                      [playing](const repositories::PlaybackSnapshot& snapshot) { playing->see(playingBookId(snapshot)); });
      registry->watch(state::navigationProvider, context.get(),
                      [page](const state::RouteStack& stack) { page->see(bookPageId(stack)); });
      // A book that fails to play may have lost its files since the last
      // scan: its files are checked again, so that its card and page say so.
      auto lastProblem = std::make_shared<std::optional<std::pair<QString, QString>>>();
      registry->watch(repositories::playbackProvider, context.get(),
                      [registry, lastProblem](const repositories::PlaybackSnapshot& snapshot) {
                        // A snapshot without a problem clears the memory, so the same failure
                        // coming back later starts another check.
                        if (snapshot.problem.isEmpty() || !snapshot.book) {
                          lastProblem->reset();
                          return;
                        }
                        std::pair<QString, QString> problem{snapshot.book->id, snapshot.problem};
                        // Further snapshots with the same problem end here. The pair includes the
                        // book id, so the same message on another book is still checked.
                        if (*lastProblem == problem) return;
                        *lastProblem = problem;
                        diagnostics::runDetached(recheckFiles(registry->read(fileHealthProvider), snapshot.book->id));
                      });
      // A book last seen with missing files that plays has them back (put
      // back, or its drive plugged in): checked again as it starts, so its
      // card and the Missing files count follow without leaving the page.
      auto lastPlaying = std::make_shared<std::optional<QString>>();
      registry->watch(repositories::playbackProvider, context.get(),
                      [registry, lastPlaying](const repositories::PlaybackSnapshot& snapshot) {
                        const std::optional<QString> id = playingBookId(snapshot);
                        // The id is remembered before the filters below, so later snapshots of the
                        // same playing book stop here; a pause stores none, and a resume passes
                        // again.
                        if (id == *lastPlaying) return;
                        *lastPlaying = id;
                        if (!id) return;
                        const std::shared_ptr<FileHealthIndex> health = registry->read(fileHealthProvider);
                        // Only a book recorded as missing is checked again, so ordinary playback
                        // starts no file check from here.
                        if (health->stateOf(*id) != FileState::missing) return;
                        diagnostics::runDetached(recheckFiles(health, *id));
                      });
      return context;
    }};

namespace {

// The whole restart of one book over the application's queue, files and
// caches; the retranscriber lives until its call has ended.
QCoro::Task<void> retranscribeBook(Registry* registry, QString bookId) {
  auto retranscriber = std::make_shared<BookRetranscriber>(realBookRetranscriber(*registry));
  QCoro::Task<void> restarting = retranscriber->call(std::move(bookId));
  co_await std::move(restarting);
}

}  // namespace

// Sets no resolvePath; while that is empty, fileHealthProvider resolves through the application's
// paths. Both preference indexes share one store but write under different keys.
std::shared_ptr<LibraryEnvironment> realLibraryEnvironment(Ref& ref) {
  std::shared_ptr<prefs::PreferenceStore> prefs = ref.watch(prefs::sharedPrefsProvider);
  auto env = std::make_shared<LibraryEnvironment>();
  env->database = ref.watch(db::databaseProvider);
  // The stored map is read here and handed in, whereas PrefsNewBooksIndex loads its own maps in
  // its constructor.
  env->narrators = std::make_shared<PrefsNarratorIndex>(prefs, PrefsNarratorIndex::readStored(*prefs));
  env->newBooks = std::make_shared<PrefsNewBooksIndex>(prefs, ref.watch(repositories::clockProvider));
  // Off the main thread and timed: a book on a share that stopped answering
  // must not freeze the window.
  env->fileExists = [](QString path) {
    // The probe owns a copy of path, so it does not depend on this call's argument while it runs
    // on another thread. isFile() is false for a folder as well as for an absent path.
    return probeWithin(std::function<bool()>([path] { return QFileInfo(path).isFile(); }), kFileReadLimit);
  };
  Registry* registry = &ref.registry();
  env->deleteBook = [registry](QString bookId) -> QCoro::Task<library::BookDeletionResult> {
    const library::DeleteBook deleteBook = registry->read(library::deleteBookProvider);
    // The captured registry is used only before this await. Captures live in the lambda object,
    // not in the coroutine's frame, so using it after the await would need the lambda to be still
    // alive.
    library::BookDeletionResult result = co_await deleteBook(bookId);
    co_return result;
  };
  env->retranscribe = [registry](QString bookId) { return retranscribeBook(registry, std::move(bookId)); };
  env->unloadIfPlaying = [registry](QString bookId) {
    std::shared_ptr<repositories::NowPlayingController> player = registry->read(repositories::nowPlayingControllerProvider);
    const repositories::PlaybackSnapshot snapshot = player->current();
    // The playing flag is not consulted: a paused copy of this book is unloaded too, while a
    // different book stays loaded.
    if (snapshot.book && snapshot.book->id == bookId) player->unload();
  };
  return env;
}

}  // namespace vn::desktoplibrary
