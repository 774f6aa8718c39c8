// AudioDiagnostics: writes the engine's state changes (and, on platforms with
// an audio session, its interruptions, route losses and device changes) into
// the application log. Process-wide: one engine, one attachment.
#pragma once

#include "shared/core/audio/audio_player.h"
#include "shared/core/audio/audio_session.h"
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

class AudioDiagnostics {
 public:
  static constexpr std::chrono::seconds kStuckInterruption{12};

  // Subscribes to the player's state stream (and the session's events where
  // there is one); a second attach without detach does nothing.
  static QCoro::Task<void> attach(std::shared_ptr<AudioPlayer> player, AudioDiagnosticsPlatform platform = {});
  // Ends every subscription and the interruption watch, forgets the last state.
  static void detach();
  static bool attached();

  // The state when a transcription starts: an info event while playing,
  // otherwise a breadcrumb.
  static void snapshot();
  // An info event for a playback moment ("play-start", "chapter-jump", ...).
  static QCoro::Task<void> logSession(QString label);
};

}  // namespace vn::audio
