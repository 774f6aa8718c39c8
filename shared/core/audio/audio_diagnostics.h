// AudioDiagnostics: writes the engine's state changes (and, on platforms with
// an audio session, its interruptions, route losses and device changes) into
// the application log. The registry holds one (audioDiagnosticsProvider),
// which the engine's provider attaches to its player; tests put their own in
// its place.
#pragma once

#include "shared/core/audio/audio_player.h"
#include "shared/core/audio/audio_session.h"
#include "shared/core/services/registry.h"
#include "shared/core/util/clock/clock.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vn::audio {

// What the diagnostics need of the platform; the defaults are this build's
// (no audio session).
struct AudioDiagnosticsPlatform {
  std::optional<bool> hasAudioSession;  // none: PlatformCaps::forPlatform().audioSession
  std::function<QCoro::Task<std::shared_ptr<AudioSession>>()> session;
  std::shared_ptr<clock::Clock> clock;  // for the interruption watch; none: the wall clock
};

class AudioDiagnostics : public std::enable_shared_from_this<AudioDiagnostics> {
 public:
  static constexpr std::chrono::seconds kStuckInterruption{12};

  AudioDiagnostics();
  ~AudioDiagnostics();
  AudioDiagnostics(const AudioDiagnostics&) = delete;
  AudioDiagnostics& operator=(const AudioDiagnostics&) = delete;

  // Subscribes to the player's state stream (and the session's events where
  // there is one); a second attach without detach does nothing.
  QCoro::Task<void> attach(std::shared_ptr<AudioPlayer> player, AudioDiagnosticsPlatform platform = {});
  // Ends every subscription and the interruption watch, forgets the last state.
  void detach();
  bool attached() const;

  // The state when a transcription starts: an info event while playing,
  // otherwise a breadcrumb.
  void snapshot() const;
  // An info event for a playback moment ("play-start", "chapter-jump", ...).
  QCoro::Task<void> logSession(QString label) const;

 private:
  struct State;
  void onInterruption();
  void onBecomingNoisy() const;
  QString playingText() const;
  QString stateText() const;
  bool lastPlaying() const;

  std::unique_ptr<State> s_;
};

extern const services::Provider<std::shared_ptr<AudioDiagnostics>> audioDiagnosticsProvider;

}  // namespace vn::audio
