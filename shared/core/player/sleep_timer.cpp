// The sleep timer's countdown, fade and provider.
#include "shared/core/player/sleep_timer.h"

#include "shared/core/audio/audio_player_providers.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/player/player_session_providers.h"
#include "shared/core/util/clock/clock_delay.h"

#include <QPointer>

#include <algorithm>

namespace vn::player {

// Counts listening time down in one-second ticks, then fades the volume, pauses and puts the
// volume back. startDuration arms the tick timer, each tick re-arms it, and the tick that uses up
// the time starts the fade as a detached coroutine. The fade checks the state's fading flag and
// disposed_ between its steps, so cancelling, restarting or disposing ends it by changing one of
// them. The provider cancels the timer when the session's book id changes.
SleepTimerState SleepTimerState::copyWith(const Changes& changes) const {
  SleepTimerState s = *this;
  if (changes.remaining) s.remaining = *changes.remaining;
  if (changes.targetChapterIndex) s.targetChapterIndex = *changes.targetChapterIndex;
  if (changes.fading) s.fading = *changes.fading;
  return s;
}

SleepTimerController::SleepTimerController(std::shared_ptr<audio::AudioPlayer> player,
                                           std::shared_ptr<clock::Clock> clock)
    : Notifier(SleepTimerState::off()),
      player_(std::move(player)),
      clock_(std::move(clock)),
      tickTimer_(clock_->createTimer()) {}

SleepTimerController::~SleepTimerController() = default;

void SleepTimerController::startDuration(std::chrono::microseconds duration, std::optional<int> presetMinutes) {
  if (disposed_) return;
  tickTimer_->stop();
  // Has to come before the new state is set, which clears the fading flag tested here.
  if (state().fading) restoreVolume();
  if (duration <= std::chrono::microseconds::zero()) {
    setState(SleepTimerState::off());
    return;
  }
  setState(SleepTimerState{SleepTimerMode::duration, duration, presetMinutes, std::nullopt, false});
  armTick();
}

void SleepTimerController::cancel() {
  const bool wasFading = state().fading;
  tickTimer_->stop();
  if (wasFading) restoreVolume();
  setState(SleepTimerState::off());
}

void SleepTimerController::onBookChanged() {
  // firing_ stays true until a cancelled fade reaches its next check, so the mode alone does not
  // show that one is still unwinding.
  if (state().mode != SleepTimerMode::off || firing_) cancel();
}

void SleepTimerController::dispose() {
  disposed_ = true;
  tickTimer_->stop();
}

void SleepTimerController::armTick() {
  tickTimer_->start(kTick, [this] {
    // Re-arming comes first so that a tick which begins the fade can stop the timer for good; in
    // the other order the countdown would run on during the fade.
    armTick();
    tick();
  });
}

void SleepTimerController::tick() {
  // The countdown holds while playback is paused or stopped.
  if (!player_->playing()) return;
  // With 1.5 s left, one tick leaves 0.5 s and the next gives -0.5 s, which starts the fade. That
  // last value is not stored, so the state keeps showing 0.5 s while fading.
  const auto next = state().remaining - kTick;
  if (next > std::chrono::microseconds::zero()) {
    setState(state().copyWith({.remaining = next}));
    return;
  }
  diagnostics::runDetached(fade());
}

void SleepTimerController::restoreVolume() { diagnostics::runDetached(player_->setVolume(volumeBeforeFade_)); }

// Lets one fade run at a time. A failure in the steps is held until firing_ is cleared, then
// rethrown, so a failed fade does not block later ones.
QCoro::Task<void> SleepTimerController::fade() {
  if (firing_ || state().mode == SleepTimerMode::off) co_return;
  QPointer<SleepTimerController> self(this);
  firing_ = true;
  tickTimer_->stop();
  // Must be read before the first step lowers the volume; both fadeSteps and restoreVolume return
  // to this value.
  volumeBeforeFade_ = player_->volume();
  setState(state().copyWith({.fading = true}));
  std::exception_ptr failure;
  try {
    co_await fadeSteps();
  } catch (...) {
    failure = std::current_exception();
  }
  // The controller may be destroyed while the steps are awaited; its members must not be touched
  // after that.
  if (!self) co_return;
  firing_ = false;
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> SleepTimerController::fadeSteps() {
  QPointer<SleepTimerController> self(this);
  // Local copies keep the player and clock alive across the awaits, even when the controller is
  // gone.
  auto player = player_;
  auto clock = clock_;
  const double from = volumeBeforeFade_;
  // From a volume of 0.8, step 1 sets 0.76, step 10 sets 0.4 and step 20 sets 0.
  for (int i = 1; i <= kFadeSteps; ++i) {
    if (!self || !fadeGoesOn()) co_return;
    // From the listener's own level down to silence.
    const double level = from * std::clamp(1.0 - static_cast<double>(i) / kFadeSteps, 0.0, 1.0);
    co_await player->setVolume(level);
    co_await clock::sleepFor(clock, kFadeStep);
  }
  if (!self || !fadeGoesOn()) co_return;
  // Pausing before the volume goes back up keeps the listener from hearing it jump.
  co_await player->pause();
  co_await player->setVolume(from);
  if (self && !disposed_) setState(SleepTimerState::off());
}

const services::NotifierProvider<SleepTimerController> sleepTimerProvider{
    "sleepTimerProvider", [](services::Ref& ref) {
      auto controller = std::make_shared<SleepTimerController>(ref.read(audio::audioPlayerProvider),
                                                               ref.read(playerClockProvider));
      // A book change is the session's book id differing from the one before.
      auto session = ref.notifier(playerSessionProvider);
      // Shared so that the handler can update it between calls, and seeded with the current book
      // so that a change of other session fields does not count as a new book.
      auto previous = std::make_shared<std::optional<QString>>(session->state().bookId);
      // Weak, because the handler lives in the session's own connection and a shared pointer there
      // would keep the session alive.
      std::weak_ptr<PlayerSessionNotifier> weak = session;
      SleepTimerController* timer = controller.get();
      // The controller is the connection's context object, so Qt drops the handler with it and the
      // raw `timer` pointer is not used afterwards.
      QObject::connect(session.get(), &services::NotifierBase::changed, controller.get(), [weak, previous, timer] {
        auto s = weak.lock();
        if (!s || s->state().bookId == *previous) return;
        *previous = s->state().bookId;
        timer->onBookChanged();
      });
      ref.onDispose([timer] { timer->dispose(); });
      return controller;
    }};

}  // namespace vn::player
