// PlayerSessionNotifier: the one object that plays a book. It loads a book's
// chapters into the engine through read leases, publishes one
// PlayerSessionState, moves the place (global seeks, chapter jumps, the
// engine's own moves between items), saves the place and completion, keeps
// the engine's media tags in step with the library, and rewinds a little
// when playback resumes after a pause.
//
// Everything runs on the main event loop, and every wait lets other calls
// in. Each asynchronous step carries the session generation it started in
// (raised by every load and discard) and stops once that changed or the
// state is about another book.
#pragma once

#include "shared/core/audio/audio_player.h"
#include "shared/core/audio/audio_read_lease.h"
#include "shared/core/audio/chapter_timeline.h"
#include "shared/core/audio/seek_verification.h"
#include "shared/core/db/tables/books.h"
#include "shared/core/player/chapter_jump_failure.h"
#include "shared/core/player/listening_place.h"
#include "shared/core/player/now_playing.h"
#include "shared/core/player/player_session_hooks.h"
#include "shared/core/player/player_session_state.h"
#include "shared/core/player/smart_rewind.h"
#include "shared/core/services/registry.h"
#include "shared/core/storage/async_queue.h"
#include "shared/core/util/clock/clock.h"

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vn::audio {
class AudioDiagnostics;
class AudioSourceResolver;
}
namespace vn::db {
class BookDao;
}
namespace vn::prefs {
class PreferenceStore;
}
namespace vn::storage {
class AppPaths;
}

namespace vn::player {

// Where a user's seek ended up.
enum class GlobalSeekLanding {
  onTarget,  // verified, or nothing contradicted it
  notMoved,  // nothing loaded to seek in, or the seek failed
  elsewhere  // the engine moved, but not to the requested place
};

// Calls back with the live row of a book (none once it is gone) after every
// change of the books table, until the returned hold is released.
using BookWatcher =
    std::function<std::shared_ptr<void>(QString bookId, std::function<void(const std::optional<db::Book>&)> onRow)>;

// Exactly what the session works with; the provider fills it from the registry.
struct PlayerSessionServices {
  std::shared_ptr<audio::AudioPlayer> player;
  std::shared_ptr<db::BookDao> books;
  std::shared_ptr<audio::AudioSourceResolver> resolver;
  std::shared_ptr<prefs::PreferenceStore> prefs;
  std::shared_ptr<audio::SeekSettlingNotifier> seekSettling;
  std::shared_ptr<NowPlayingNotifier> nowPlaying;
  std::shared_ptr<ChapterJumpFailureNotifier> chapterJumpFailures;
  std::shared_ptr<SmartRewindEventNotifier> smartRewindEvents;
  // Where the listener is, kept by the session; none keeps it to itself.
  std::shared_ptr<ListeningPlaceNotifier> place;
  // Pause times, the 5 s save timer and every wait of the session.
  std::shared_ptr<clock::Clock> clock;
  // Completes when the platform audio session may play; its failure is ignored.
  std::function<QCoro::Task<void>()> sessionReady;
  // Logs the playback moments; none logs nothing.
  std::shared_ptr<audio::AudioDiagnostics> diagnostics;
  // The books folder the book's stored cover and audio paths are re-rooted
  // onto (always given).
  std::shared_ptr<const storage::AppPaths> paths;
  BookWatcher watchBook;
  PlayerSessionHooks hooks;
};

class PlayerSessionNotifier : public services::Notifier<PlayerSessionState>,
                              public std::enable_shared_from_this<PlayerSessionNotifier> {
 public:
  using Ms = std::chrono::milliseconds;

  static constexpr Ms kSaveInterval{5000};
  static constexpr Ms kSecondSeekDelay{100};
  static constexpr qint64 kDurationToleranceMs = 1000;
  static constexpr qint64 kRetagSeekToleranceMs = 1000;
  static constexpr qint64 kSmallestRewindMoveMs = 500;

  explicit PlayerSessionNotifier(PlayerSessionServices services);
  ~PlayerSessionNotifier() override;

  // Brings a book into the engine and starts playing it; with `chapterIdx`,
  // at that chapter (a jump when the book is already loaded). Completes when
  // playing was requested, or the load failed or was superseded; never
  // throws: a failure becomes the error state. Without `play` the book is
  // made ready and stays paused at its stored place, and nothing is written
  // until it plays or is moved: the rewind after the last pause waits for
  // the play. `place` says where the asked chapter opens.
  QCoro::Task<void> load(QString bookId, std::optional<qint64> chapterIdx = std::nullopt, bool play = true,
                         ChapterPlace place = ChapterPlace::saved);
  // Forgets the book when the session is about it or loading it (its deletion).
  QCoro::Task<void> discardBook(QString bookId);
  // A position on the book's global timeline; fails with the error of a seek
  // that could not land.
  QCoro::Task<void> seekGlobal(Ms position);
  // The user's seek: never fails, says where it landed.
  QCoro::Task<GlobalSeekLanding> trySeekGlobal(Ms position);
  // The next play of the loaded book starts where it is, without the smart
  // rewind of the pause before it: the listener picked the place (a word of
  // the reader), as for a chapter jump.
  void skipRewindOnNextPlay();
  // Saves the current place now (the close sequence calls it too).
  QCoro::Task<void> flushNow();
  // New library metadata of the loaded book: the tags follow when title,
  // author or cover changed, without losing the place.
  QCoro::Task<void> applyLibraryMetadata(QString bookId, QString title, std::optional<QString> author,
                                         std::optional<QString> coverPath);

  // Provider disposal: everything stops, leases are released.
  void teardown();

 private:
  // flushNow() on the way to another place (a load, a chapter jump, a seek):
  // a library that refuses the write does not stop the move; the refusal is
  // logged, and the database tells the user once.
  QCoro::Task<void> flushOnTheWay(const QString& step);
  struct SeekReport {
    GlobalSeekLanding landing = GlobalSeekLanding::onTarget;
  };
  struct PendingJump {
    std::optional<int> from;
    int to = 0;
  };
  using SeekResult = audio::SeekVerificationResult;
  using Chapters = std::vector<db::BookChapter>;
  using Timeline = audio::ChapterTimeline;
  using Leases = std::vector<std::shared_ptr<audio::AudioReadLease>>;

  // ---- bookkeeping (player_session.cpp) ----
  void publish(PlayerSessionState next) {
    setState(std::move(next));
    notePlace();
  }
  // The listening place from the state and the engine as they are now,
  // handed to the place cell and returned.
  ListeningPlace notePlace();
  bool isCurrentLoad(int generation) const;
  bool isCurrentSession(const QString& bookId, int generation) const;
  bool showsBook(const QString& bookId) const;
  void cancelPersistence();
  void cancelSubscriptions();
  void requestPlay(const QString& bookId, int generation);
  QCoro::Task<void> playRequest(QString bookId, int generation);
  void syncTransport(const QString& bookId, const audio::PlayerState& engine);
  void setTransport(BookTransportState transport);
  // The engine dropped the book's sources (no sound device, a file that broke
  // while it played). Saving stops, since the engine holds no place to save,
  // and the book stays shown at its last place but not ready, so the next
  // load opens it again.
  void engineFailed(const QString& bookId, int generation, std::exception_ptr error);
  QCoro::Task<void> replaceAudioLeases(Leases next);
  static QCoro::Task<void> closeAudioLeases(Leases leases);
  // `timeline_`, or one over the state's chapters.
  Timeline currentTimeline() const;
  // The engine's place as (ordinal, local ms) over `timeline`.
  std::pair<int, qint64> enginePlace(const Timeline& timeline, int chapterCount) const;

  // ---- seeking, jumps and transitions (player_session_seeking.cpp) ----
  QCoro::Task<SeekResult> seekVerified(Ms position, std::optional<int> index);
  QCoro::Task<SeekResult> seekChecked(Ms position, std::optional<int> index);
  QCoro::Task<SeekResult> seekToOpen(Ms position, std::optional<int> index);
  QCoro::Task<SeekResult> seekEither(Ms position, int index, bool toOpen);
  QCoro::Task<std::optional<SeekResult>> seekToChapter(int ordinal, db::BookChapter chapter, qint64 offset,
                                                       int generation, bool secondSeek,
                                                       std::optional<int> chapterJumpGeneration, bool toOpen);
  QCoro::Task<std::optional<SeekResult>> seekIntoFile(int ordinal, db::BookChapter chapter, qint64 offset,
                                                      int generation, bool secondSeek,
                                                      std::optional<int> chapterJumpGeneration);
  std::optional<QString> sourceFileTypeAt(std::optional<int> index) const;
  static std::pair<std::optional<int>, qint64> landedPlace(const Timeline& timeline, int chapterCount,
                                                           const SeekResult& result);
  QCoro::Task<void> seekGlobalReporting(Ms position, std::shared_ptr<SeekReport> report);
  QCoro::Task<void> switchToChapterResume(QString bookId, int ordinal, ChapterPlace place = ChapterPlace::saved);
  QCoro::Task<void> resumeChapter(QString bookId, int ordinal, ChapterPlace place);
  void onPlaybackEvent(const QString& bookId, const Chapters& chapters, const Timeline& timeline, int generation,
                       const audio::PlaybackEvent& event);
  void onCurrentIndex(const QString& bookId, const Chapters& chapters, int generation, std::optional<int> index);
  QCoro::Task<void> handleAutomaticChapterTransition(QString bookId, Chapters chapters, int from, int to,
                                                     int generation);
  void handleEmbeddedPosition(const QString& bookId, const Chapters& chapters, const Timeline& timeline,
                              int generation, Ms position);

  // ---- saving (player_session_saving.cpp) ----
  // `listening`: the place was reached by playing; a finished book heard
  // again away from its end is then in progress again.
  QCoro::Task<void> persistChapterPosition(QString bookId, Chapters chapters, int ordinal, Ms position,
                                           bool forceComplete = false, bool listening = false);

  // ---- engine subscriptions and smart rewind (player_session_engine.cpp) ----
  void startPersistence(const QString& bookId, const Chapters& chapters, int generation);
  void armSaveTimer(int generation);
  QCoro::Task<void> onPlayerState(QString bookId, Chapters chapters, Timeline timeline, audio::PlayerState engine,
                                  int generation);
  QCoro::Task<void> handlePlayerState(QString bookId, Chapters chapters, Timeline timeline,
                                      audio::PlayerState engine, int generation);
  QCoro::Task<void> applySmartRewind(QString bookId, Chapters chapters);

  // ---- media tags and metadata (player_session_retag.cpp) ----
  void watchLoadedBook(const QString& bookId);
  QCoro::Task<void> enqueueRetag(std::optional<QString> author, std::optional<QString> coverPath, QString title);
  QCoro::Task<void> retagIfLatest(std::optional<QString> author, std::optional<QString> coverPath, int generation,
                                  int retag, QString title);
  QCoro::Task<void> retagCurrentSources(std::optional<QString> author, std::optional<QString> coverPath,
                                        int generation, int retag, QString title);

  // ---- loading (player_session_load.cpp) ----
  QCoro::Task<void> loadSteps(QString bookId, std::optional<qint64> chapterIdx, int generation, bool play,
                              ChapterPlace place);
  struct Loading;
  QCoro::Task<bool> leavePreviousBook(int generation);
  QCoro::Task<bool> readLoadedBook(Loading& load);
  QCoro::Task<bool> pickResumePoint(Loading& load);
  QCoro::Task<bool> openLoadedSources(Loading& load);
  QCoro::Task<bool> openAtResumePoint(Loading& load);
  void publishLoaded(const Loading& load);
  QCoro::Task<void> startLoadedBook(const Loading& load);
  QCoro::Task<void> failLoad(QString bookId, int generation, std::exception_ptr error);
  QCoro::Task<void> postPlayCheck(QString bookId, int generation);
  void validateNativeDuration(qint64 expectedMs) const;

  PlayerSessionServices s_;
  bool live_ = true;

  int sessionGeneration_ = 0;
  std::optional<QString> loadingBookId_;
  std::optional<Timeline> timeline_;
  Leases leases_;
  std::vector<QString> sourceFileTypes_;
  // A transport waiting for the next turn of the event loop.
  std::optional<BookTransportState> queuedTransport_;

  std::optional<QString> artworkPath_;
  std::shared_ptr<void> bookWatch_;
  int retagGeneration_ = 0;
  storage::AsyncQueue retagChain_;

  int chapterJumpGeneration_ = 0;
  int seekGeneration_ = 0;
  std::optional<int> lastIndex_;
  std::optional<PendingJump> pendingJump_;
  std::map<int, Ms> indexPositions_;

  std::unique_ptr<clock::ClockTimer> persistTimer_;
  std::vector<QMetaObject::Connection> subscriptions_;

  // Whether the loaded book's place may be written: it played, or the
  // listener moved it, since the load. A book loaded only to be shown (the
  // one restored at start-up) keeps its stored place and pause time as they
  // were, however often it is loaded.
  bool placeMoved_ = false;
  // Whether the engine played the loaded book since the load: only a pause
  // after playing is a pause to rewind from.
  bool heardSinceLoad_ = false;
};

}  // namespace vn::player
