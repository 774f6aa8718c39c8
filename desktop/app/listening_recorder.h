// The listening-session recorder's start and end around the window.
#pragma once

#include "desktop/app/runtime_service.h"
#include "shared/core/audio/player_mode.h"
#include "shared/core/storage/async_queue.h"

#include <QObject>
#include <QPointer>

namespace vn::app {

// The listening-session recorder and what it touches (analytics, reader). By
// default only the session clock is bound; the real set binds the others
// whose service exists.
struct ListeningServices {
  std::function<qint64()> sessionClockMs;
  std::function<QCoro::Task<void>()> repairOrphans;
  // Creates and keeps the session recorder; returns its hold (empty on none).
  std::function<RuntimeService()> startTracker;
  std::function<QCoro::Task<void>(int lifecycleState)> onAppLifecycleChanged;
  std::function<QCoro::Task<void>()> endOpenSession;
  std::function<QCoro::Task<void>(qint64 openedAtMs, qint64 closedAtMs)> insertAppFocusSession;
  // Calls back with the read-along view's visibility, now and on change;
  // returns the hold that ends the subscription.
  std::function<RuntimeService(std::function<void(bool visible)>)> watchReadAlongVisible;
};
extern const services::Provider<std::shared_ptr<ListeningServices>> listeningServicesProvider;

// Starts the listening-session recorder after repairing sessions a crash left
// open, keeps the player's view mode in step with the read-along view, passes
// lifecycle changes on (its provider follows the application's lifecycle) and
// ends the open session at window close. Never throws out of its entry points.
class ListeningRecorder : public QObject {
  Q_OBJECT
 public:
  ListeningRecorder(std::shared_ptr<ListeningServices> services, std::shared_ptr<audio::PlayerModeNotifier> playerMode);
  ~ListeningRecorder() override;
  void onLifecycle(int lifecycleState);
  QCoro::Task<void> onWindowClose();
  bool started() const { return static_cast<bool>(trackerHold_); }
  // Completes when the start sequence has ended (started or not).
  QCoro::Task<void> booted();

 private:
  static QCoro::Task<void> boot(QPointer<ListeningRecorder> self, std::shared_ptr<ListeningServices> services,
                                std::shared_ptr<storage::Latch> done);
  void start();

  std::shared_ptr<ListeningServices> services_;
  std::shared_ptr<audio::PlayerModeNotifier> playerMode_;
  qint64 openedAtMs_ = 0;
  RuntimeService trackerHold_;
  RuntimeService readAlongHold_;
  bool disposed_ = false;
  bool closing_ = false;
  std::shared_ptr<storage::Latch> booted_;
};
extern const services::Provider<std::shared_ptr<ListeningRecorder>> listeningRecorderProvider;

}  // namespace vn::app
