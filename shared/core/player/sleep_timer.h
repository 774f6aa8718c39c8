// The sleep timer: stops playback after a chosen listening time. It counts
// down only while audio plays, fades the volume out over five seconds when
// the time is up, pauses, and puts back the volume the listener had.
#pragma once

#include "shared/core/audio/audio_player.h"
#include "shared/core/services/registry.h"
#include "shared/core/util/clock/clock.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

namespace vn::player {

enum class SleepTimerMode { off, duration };

struct SleepTimerState {
  SleepTimerMode mode = SleepTimerMode::off;
  std::chrono::microseconds remaining{0};  // zero when off
  std::optional<int> presetMinutes;        // the preset the user picked, for display
  std::optional<int> targetChapterIndex;   // never set by this system
  bool fading = false;

  static SleepTimerState off() { return {}; }
  // Mode and preset are always kept.
  struct Changes {
    std::optional<std::chrono::microseconds> remaining{};
    std::optional<std::optional<int>> targetChapterIndex{};
    std::optional<bool> fading{};
  };
  SleepTimerState copyWith(const Changes& changes) const;

  bool operator==(const SleepTimerState&) const = default;
};

class SleepTimerController : public services::Notifier<SleepTimerState> {
 public:
  static constexpr std::chrono::seconds kTick{1};
  static constexpr int kFadeSteps = 20;
  static constexpr std::chrono::milliseconds kFadeStep{250};

  SleepTimerController(std::shared_ptr<audio::AudioPlayer> player, std::shared_ptr<clock::Clock> clock);
  ~SleepTimerController() override;

  // Starts or restarts the countdown; zero or less turns the timer off. A
  // running fade stops at its next step and the listener's volume returns.
  void startDuration(std::chrono::microseconds duration, std::optional<int> presetMinutes = std::nullopt);
  // Stops the countdown or the fade; a fade's volume returns at once.
  void cancel();
  // The player session moved to another book.
  void onBookChanged();
  // Stops the timer for good.
  void dispose();

 private:
  void armTick();
  void tick();
  QCoro::Task<void> fade();
  QCoro::Task<void> fadeSteps();
  bool fadeGoesOn() const { return !disposed_ && state().fading; }
  void restoreVolume();

  std::shared_ptr<audio::AudioPlayer> player_;
  std::shared_ptr<clock::Clock> clock_;
  std::unique_ptr<clock::ClockTimer> tickTimer_;
  bool firing_ = false;
  bool disposed_ = false;
  // The listener's volume when the fade began.
  double volumeBeforeFade_ = 1.0;
};

// One controller for the life of the process, off at first; cancelled when
// the player session's book changes.
extern const services::NotifierProvider<SleepTimerController> sleepTimerProvider;

}  // namespace vn::player
