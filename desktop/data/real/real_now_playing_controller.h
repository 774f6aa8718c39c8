// RealNowPlayingController: playback as the screens see it, over the one
// player session and the engine. It turns the session's state and the
// engine's events into snapshots (position ticks at most once per 250 ms,
// everything else at once) and forwards commands to the session, the
// engine, the stored playback speed and the sleep timer.
#pragma once

#include "desktop/data/repositories/library_models.h"
#include "shared/core/player/player_session_state.h"
#include "shared/core/services/registry.h"
#include "shared/core/util/async/liveness.h"

#include <QCoro/QCoroTask>
#include <QMetaObject>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace vn::audio {
class AudioPlayer;
}
namespace vn::clock {
class Clock;
class ClockTimer;
}  // namespace vn::clock
namespace vn::player {
class PlayerSessionNotifier;
class SleepTimerController;
}  // namespace vn::player

namespace vn::repositories {

// What the listener is told about a failed load or a playback the engine
// lost: a missing sound device by name, anything else in plain words.
QString playbackProblemText(std::exception_ptr error);
// What the listener is told when the book's audio files are gone.
QString missingFilesText();

class RealNowPlayingController final : public NowPlayingController {
 public:
  using Ms = std::chrono::milliseconds;
  static constexpr Ms kThrottle{250};

  // Reads the engine, the session, the sleep timer, the player clock and the
  // paths of the held book's files from the registry; the registry must
  // outlive the controller.
  explicit RealNowPlayingController(services::Registry& registry);
  ~RealNowPlayingController() override;

  PlaybackSnapshot current() const override { return snapshot_; }
  void load(const Book& book, const std::optional<Chapter>& chapter = std::nullopt, bool autoplay = true) override;
  void loadChapterStart(const Book& book, const Chapter& chapter) override;
  void unload() override;
  void play() override;
  void pause() override;
  void toggle() override;
  void seekBy(Ms delta) override;
  void seekInChapter(Ms offset) override;
  void playFromInChapter(Ms offset) override;
  void setSpeed(double speed) override;
  void setSleepTimer(std::optional<Ms> length) override;
  void setVolume(double volume) override;

  // Opens the book; completes once the session's load returned (and, when
  // asked, playback was resumed). A failing load fails it.
  QCoro::Task<void> open(Book book, std::optional<Chapter> chapter, bool autoplay,
                         player::ChapterPlace place = player::ChapterPlace::saved);
  // Discards the held book, stops the engine and publishes the empty snapshot.
  QCoro::Task<void> close();
  // After it nothing is published and late loads do nothing.
  void dispose();

 private:
  QCoro::Task<void> openById(QString bookId, std::optional<int> chapterIndex, bool autoplay,
                             player::ChapterPlace place = player::ChapterPlace::saved);
  void openDetached(const Book& book, const std::optional<Chapter>& chapter, bool autoplay, player::ChapterPlace place);
  QCoro::Task<void> loadModel(QString bookId);
  // Whether a failure the engine reported for the book came from files that
  // are gone; the problem text then says where they are found again.
  QCoro::Task<void> checkFiles(QString bookId, std::exception_ptr error);
  void onSession();
  void refresh();
  void throttledRefresh();
  void publish(PlaybackSnapshot next);
  bool sessionBookLoaded() const;
  Ms globalPosition() const;
  void seekTo(Ms target);
  void resumeEngine();

  services::Registry& registry_;
  std::shared_ptr<audio::AudioPlayer> player_;
  std::shared_ptr<player::PlayerSessionNotifier> session_;
  std::shared_ptr<player::SleepTimerController> sleepTimer_;
  std::shared_ptr<clock::Clock> clock_;
  std::vector<QMetaObject::Connection> connections_;
  std::vector<services::Subscription> subscriptions_;

  PlaybackSnapshot snapshot_;
  std::optional<Book> model_;
  std::vector<Chapter> chapters_;
  std::optional<QString> heldBookId_;
  // The session's last state without its place, to tell moves from changes.
  std::optional<player::PlayerSessionState> lastSession_;
  // The session's failure last looked into, and whether its files were gone.
  std::exception_ptr checkedError_;
  // The book a Play was pressed for while it was still loading.
  std::optional<QString> playWhenLoaded_;
  bool filesGone_ = false;
  qint64 lastPublishMs_ = 0;
  std::unique_ptr<clock::ClockTimer> throttle_;
  async::Liveness liveness_;
  bool disposed_ = false;
};

}  // namespace vn::repositories
