// The audio diagnostics' subscriptions and log texts.
#include "shared/core/audio/audio_diagnostics.h"

#include "shared/core/diagnostics/app_log.h"
#include "shared/core/platform/platform_caps.h"

#include <QObject>

namespace vn::audio {

using diagnostics::AppLog;
using diagnostics::AppLogLevel;

// Follows a player's state and, where the platform has one, its audio session, and writes what
// happens to the app log. attach subscribes to the player at once and to the session after waiting
// for it; detach drops both. The player's stream fills lastState, which the other handlers read to
// tell whether something happened during playback and so deserves more than a breadcrumb. All
// connections hang on the one subscriptions object, so destroying it ends them together, while
// generation lets a resumed attach see whether it is still the current one.
struct AudioDiagnostics::State {
  bool attached = false;
  int generation = 0;
  std::optional<PlayerState> lastState;
  std::unique_ptr<QObject> subscriptions;  // every connection's context
  std::shared_ptr<AudioSession> session;
  std::shared_ptr<clock::Clock> clock;
  std::unique_ptr<clock::ClockTimer> interruptionTimer;
};

namespace {

void onDevicesChanged(int added, int removed) {
  AppLog::breadcrumb(QStringLiteral("audio: devices changed +%1 -%2").arg(added).arg(removed));
}

}  // namespace

AudioDiagnostics::AudioDiagnostics() : s_(std::make_unique<State>()) {}

AudioDiagnostics::~AudioDiagnostics() { detach(); }

QString AudioDiagnostics::playingText() const {
  const auto& last = s_->lastState;
  return last ? (last->playing ? QStringLiteral("true") : QStringLiteral("false")) : QStringLiteral("null");
}

QString AudioDiagnostics::stateText() const {
  const auto& last = s_->lastState;
  return last ? processingStateName(last->processingState) : QStringLiteral("null");
}

// No state yet, as before the player's first report or after detach, counts as not playing.
bool AudioDiagnostics::lastPlaying() const { return s_->lastState && s_->lastState->playing; }

void AudioDiagnostics::onInterruption() {
  State& s = *s_;
  AppLog::breadcrumb(QStringLiteral("audio: interruption begin type=unknown"));
  // Each interruption ends the previous wait, even when nothing plays now and no new wait begins.
  if (s.interruptionTimer) s.interruptionTimer->stop();
  if (!lastPlaying() || !s.clock) return;
  if (!s.interruptionTimer) s.interruptionTimer = s.clock->createTimer();
  // The wait runs on the clock given to attach, so a substituted clock controls it. Another
  // interruption or detach cancels it before it logs.
  s.interruptionTimer->start(kStuckInterruption, [] {
    AppLog::event(QStringLiteral("audio"),
                  QStringLiteral("audio: interruption began with no end after 12s while playing "
                                 "(likely stuck-silent) type=unknown"));
  });
}

void AudioDiagnostics::onBecomingNoisy() const {
  if (lastPlaying()) {
    AppLog::event(QStringLiteral("audio"), QStringLiteral("audio: becoming-noisy while playing (output route lost)"),
                  AppLogLevel::warning);
  } else {
    AppLog::breadcrumb(QStringLiteral("audio: becoming-noisy (output route lost)"));
  }
}

// Needs an object owned by a shared_ptr, as audioDiagnosticsProvider makes it; otherwise
// shared_from_this throws.
QCoro::Task<void> AudioDiagnostics::attach(std::shared_ptr<AudioPlayer> player, AudioDiagnosticsPlatform platform) {
  // Kept alive while the platform's session is asked for.
  const std::shared_ptr<AudioDiagnostics> self = shared_from_this();
  State& s = *s_;
  // A second attach is ignored, even for another player, until detach. The flag is set before the
  // wait for the session, so a call made during that wait returns here too.
  if (s.attached) co_return;
  s.attached = true;
  const int generation = ++s.generation;
  s.subscriptions = std::make_unique<QObject>();
  s.clock = platform.clock ? platform.clock : clock::systemClock();
  services::listen<PlayerState>(
      player->playerStateStream(), s.subscriptions.get(),
      [this](const PlayerState& next) {
        s_->lastState = next;
        AppLog::breadcrumb(QStringLiteral("audio: playing=%1 state=%2")
                               .arg(next.playing ? QStringLiteral("true") : QStringLiteral("false"),
                                    processingStateName(next.processingState)));
      },
      [](std::exception_ptr error) { AppLog::error(QStringLiteral("audio-playerstate"), error); });

  // An explicit choice in platform wins over the detected capability. Without a session the object
  // still counts as attached and follows the player alone.
  const bool hasSession = platform.hasAudioSession.value_or(platform::PlatformCaps::forPlatform().audioSession);
  if (!hasSession) co_return;
  std::shared_ptr<AudioSession> session;
  std::exception_ptr failure;
  try {
    if (!platform.session) throw std::runtime_error("This platform offers no audio session");
    session = co_await platform.session();
    if (!session) throw std::runtime_error("The platform gave no audio session");
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // A failed session is only logged: the player subscription stays and attached remains true, so
    // trying again takes a detach first.
    AppLog::error(QStringLiteral("audio-diagnostics"), failure);
    co_return;
  }
  // The flag alone is not enough. If attach 1 is waiting when detach and attach 2 run, attached is
  // true again but generation is 2, so attach 1 stops here instead of connecting a session as
  // well.
  if (!s.attached || s.generation != generation) co_return;  // detached meanwhile
  s.session = session;
  QObject* context = s.subscriptions.get();
  // The handlers capture plain this without keeping the object alive; that holds because the
  // destructor calls detach, which destroys their context.
  QObject::connect(session.get(), &AudioSession::interruptionBegan, context, [this] { onInterruption(); });
  QObject::connect(session.get(), &AudioSession::becomingNoisy, context, [this] { onBecomingNoisy(); });
  QObject::connect(session.get(), &AudioSession::devicesChanged, context, onDevicesChanged);
}

void AudioDiagnostics::detach() {
  State& s = *s_;
  // Ends the player's and the session's connections in one step. generation is deliberately not
  // reset below, since a waiting attach could then mistake a later one for itself.
  s.subscriptions.reset();
  if (s.interruptionTimer) s.interruptionTimer->stop();
  s.interruptionTimer.reset();
  s.session.reset();
  s.lastState.reset();
  s.attached = false;
}

bool AudioDiagnostics::attached() const { return s_->attached; }

void AudioDiagnostics::snapshot() const {
  const QString tag = QStringLiteral("audio-snapshot[transcription-start]");
  const QString text = tag + QStringLiteral(" playing=") + playingText() + QStringLiteral(" state=") + stateText();
  // During playback the snapshot is logged as an event; otherwise it only leaves a breadcrumb.
  if (lastPlaying()) {
    AppLog::event(QStringLiteral("audio"), text, AppLogLevel::info, tag);
  } else {
    AppLog::breadcrumb(text);
  }
}

QCoro::Task<void> AudioDiagnostics::logSession(QString label) const {
  const QString tag = QStringLiteral("audio-session[") + label + QStringLiteral("]");
  QString text = tag + QStringLiteral(" playing=") + playingText() + QStringLiteral(" state=") + stateText();
  // Without a session the text ends after the player's state.
  if (const auto& session = s_->session) {
    const auto config = session->configuration();
    text += QStringLiteral(" cat=") + config.category + QStringLiteral(" opts=") + config.options +
            QStringLiteral(" mode=") + config.mode;
  }
  // Unlike snapshot, this logs an event whether or not anything plays.
  AppLog::event(QStringLiteral("audio"), text, AppLogLevel::info, tag);
  co_return;
}

const services::Provider<std::shared_ptr<AudioDiagnostics>> audioDiagnosticsProvider{
    "audioDiagnosticsProvider", [](services::Ref&) { return std::make_shared<AudioDiagnostics>(); }};

}  // namespace vn::audio
