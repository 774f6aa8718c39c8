// The player's side of the handoff.
#include "desktop/services/book/manage/player_handoff.h"

#include "desktop/data/repositories/app_providers.h"
#include "shared/core/diagnostics/ignored_failure.h"
#include "shared/features/analytics/ignore_next_pause.h"

#include <QCoro/QCoroSignal>

#include <functional>

namespace vn::bookmanage {

namespace {

using Player = std::shared_ptr<repositories::NowPlayingController>;

// Waits for a snapshot that passes `reached` (the current one counts), at
// most `limit`; true when one came.
QCoro::Task<bool> snapshotReaches(Player player, std::function<bool(const repositories::PlaybackSnapshot&)> reached,
                                  std::chrono::milliseconds limit) {
  // The deadline is fixed once, so unrelated changes from the player cannot stretch the wait: each
  // pass gives qCoro only the time still left. With a limit of 20 s and a change after 5 s, the
  // next wait lasts at most 15 s.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!reached(player->current())) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // The loop condition runs before this check, so a snapshot that arrives just as the wait ends
    // still counts.
    if (left <= std::chrono::milliseconds(0)) co_return false;
    co_await qCoro(player.get(), &repositories::NowPlayingController::changes, left);
  }
  co_return true;
}

}  // namespace

QCoro::Task<std::optional<PlayerHandoff::Held>> PlayerHandoff::takeOut(QString bookId) {
  std::shared_ptr<repositories::NowPlayingController> player = registry_.read(repositories::nowPlayingControllerProvider);
  const repositories::PlaybackSnapshot snapshot = player->current();
  if (!snapshot.book || snapshot.book->id != bookId) co_return std::nullopt;
  Held held;
  held.playing = snapshot.playing;
  // The place is measured from the chapter's start, which keeps it meaningful when earlier
  // chapters move: 95 s into the book, in a chapter that starts at 60 s, becomes an offset of 35
  // s.
  if (snapshot.chapter) held.anchor = ChapterAnchor{snapshot.chapter->index, snapshot.position - snapshot.chapter->start};
  if (held.playing) registry_.read(analytics::ignoreNextPauseProvider)();
  player->pause();
  player->unload();
  // The player lets the book go once it publishes the empty snapshot.
  QCoro::Task<bool> unloading = snapshotReaches(
      player, [](const repositories::PlaybackSnapshot& s) { return !s.book.has_value(); }, kReloadLimit);
  // The result is dropped: when the limit passes first, the operation goes ahead with what was
  // held.
  co_await std::move(unloading);
  co_return held;
}

// `run` awaits this before it rethrows the action's error, so an exception escaping from here
// would replace that error or lose a finished result.
QCoro::Task<void> PlayerHandoff::putBack(QString bookId, bool autoplay) {
  try {
    std::shared_ptr<repositories::NowPlayingController> player = registry_.read(repositories::nowPlayingControllerProvider);
    std::shared_ptr<repositories::LibraryRepository> library = registry_.read(repositories::libraryRepositoryProvider);
    // Read again from the library, because the operation may have changed the book since the
    // player loaded it.
    QCoro::Task<repositories::Book> reading = library->bookById(bookId);
    const repositories::Book book = co_await std::move(reading);
    player->load(book, std::nullopt, autoplay);
    QCoro::Task<bool> loading = snapshotReaches(
        player, [bookId](const repositories::PlaybackSnapshot& s) { return s.book && s.book->id == bookId; },
        kReloadLimit);
    co_await std::move(loading);
  } catch (...) {
    // The operation's outcome stands whether or not the book comes back.
    diagnostics::ignoreFailure("book.playerHandoff");
  }
}

const services::Provider<std::shared_ptr<PlayerHandoff>> playerHandoffProvider{
    "playerHandoffProvider", [](services::Ref& ref) { return std::make_shared<PlayerHandoff>(ref.registry()); }};

}  // namespace vn::bookmanage
