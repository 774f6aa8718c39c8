// Catalogue samples: the controller, the second player and the views.
#include "desktop/features/discover/discover_sample.h"

#include "desktop/data/repositories/app_providers.h"
#include "desktop/features/discover/discover_copy.h"
#include "desktop/ui/kit/paint/library_icons.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_motion.h"
#include "desktop/ui/kit/motion/animated_value.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/paint/vn_icon.h"
#include "desktop/ui/kit/paint/vn_paint.h"
#include "desktop/ui/kit/panes/vn_panes.h"
#include "desktop/ui/kit/controls/vn_pressable.h"
#include "shared/core/audio/audio_player.h"
#include "shared/core/audio/audio_player_providers.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/diagnostics/ignored_failure.h"
#include "shared/core/util/async/with_timeout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVariantAnimation>

#include <stdexcept>

namespace vn::discover {

using namespace std::chrono_literals;
using desktoptheme::VnContext;
using desktoptheme::VnStates;
using store::StoreItemRef;
using store::StoreSample;

namespace {

constexpr kit::VnIcon kStop{0x25A0};

// The player's start as a value, so the load limit can drop it.
QCoro::Task<std::optional<bool>> opened(std::shared_ptr<SamplePlayer> player, QUrl url, milliseconds start) {
  // The player is held by value in this coroutine's frame, so it outlives a caller that gives up
  // waiting while the source is still opening.
  auto playing = player->play(std::move(url), start);
  co_await std::move(playing);
  // The value is never false. Its presence is the message: play() on the controller reads an empty
  // optional as a start that did not happen within the limit.
  co_return true;
}

// Swallows the failure of a player command after noting it, so whoever awaits or detaches this
// sees completion and not the exception. The task is taken by value and stays in the frame until
// it ends.
QCoro::Task<void> quietly(QCoro::Task<void> task) {
  try {
    co_await std::move(task);
  } catch (...) {
    diagnostics::ignoreFailure("discover.sample.command");
  }
}

}  // namespace

// ---- player

QCoro::Task<void> StandaloneSamplePlayer::play(QUrl url, milliseconds start) {
  // The engine also opens local files and its own protocols: a catalogue's
  // sample is only ever a web address.
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty()) {
    throw std::invalid_argument("A sample plays only from an http or https address");
  }
  // Each call takes its own number here and compares it after the load. If this play gets 1 and a
  // stop raises the counter to 2 during the load, 1 no longer matches and the source is not
  // started.
  const int token = ++stops_;
  // The engine is made on the first play and kept for later ones. A missing factory and a factory
  // that returns null both throw and leave player_ null, so the next play tries again.
  if (!player_) {
    if (!factory_) throw std::runtime_error("No audio output for samples");
    player_ = factory_();
    if (!player_) throw std::runtime_error("No audio output for samples");
  }
  // dispose() moves player_ out while this coroutine may be suspended; the local copy keeps the
  // engine alive until the last await here is done.
  std::shared_ptr<audio::AudioPlayer> player = player_;
  auto stopping = player->stop();
  co_await std::move(stopping);
  auto opening = player->setAudioSource(audio::EngineSource{QStringLiteral("discover-sample"), url, std::nullopt, {}}, start);
  co_await std::move(opening);
  // A stop (or a newer sample) while the source was loading wins: the late
  // source must not start playing.
  if (token != stops_) throw std::runtime_error("The sample was stopped while it loaded");
  // The start itself is not awaited; a failure to start shows in nothing.
  diagnostics::runDetached(quietly(player->play()));
}

QCoro::Task<void> StandaloneSamplePlayer::stop() {
  // Raised before the first suspension, so a play() that is waiting for its source finds a newer
  // number when it resumes, however long the engine takes to stop.
  ++stops_;
  if (!player_) co_return;
  std::shared_ptr<audio::AudioPlayer> player = player_;
  auto stopping = player->stop();
  co_await std::move(stopping);
}

QCoro::Task<void> StandaloneSamplePlayer::dispose() {
  // Moving the pointer out first makes a second dispose find null and return, so the engine is
  // disposed once.
  std::shared_ptr<audio::AudioPlayer> player = std::move(player_);
  if (!player) co_return;
  auto ending = player->dispose();
  co_await std::move(ending);
}

const services::Provider<std::shared_ptr<SamplePlayer>> discoverSamplePlayerProvider{
    "discoverSamplePlayerProvider", [](services::Ref& ref) -> std::shared_ptr<SamplePlayer> {
      auto player = std::make_shared<StandaloneSamplePlayer>(ref.read(audio::audioBackendProvider));
      // The closure shares ownership, so the player still exists when the provider goes away.
      // Disposal runs detached, with its failure noted by quietly().
      ref.onDispose([player] { diagnostics::runDetached(quietly(player->dispose())); });
      return player;
    }};

// The controller receives this value once, when it is constructed, and applies it to each load. It
// covers the whole of the player's play(): stopping the old source as well as opening the new one.
const services::Provider<milliseconds> discoverSampleLoadLimitProvider{"discoverSampleLoadLimitProvider",
                                                                        [](services::Ref&) { return milliseconds(20s); }};

// ---- controller

DiscoverSampleController::DiscoverSampleController(services::Registry& registry, std::shared_ptr<SamplePlayer> player,
                                                   milliseconds loadLimit)
    : Notifier(DiscoverSampleState::idle()), registry_(registry), player_(std::move(player)), loadLimit_(loadLimit) {
  // Seeded before the watch: if a book is already playing when the controller is made, the next
  // snapshot must not look like a start.
  mainPlaying_ = registry_.read(repositories::playbackProvider).playing;
  // The main player starting stops the sample; its pausing does not.
  registry_.watch(repositories::playbackProvider, this, [this](const repositories::PlaybackSnapshot& snapshot) {
    // Only the change from not playing to playing counts. Snapshots that repeat playing = true,
    // such as position updates, give started = false and leave the sample alone.
    const bool started = snapshot.playing && !mainPlaying_;
    mainPlaying_ = snapshot.playing;
    // An idle or failed state is left as it is, so starting the main player does not wipe the
    // message about a failed sample.
    if (started && (state().status == SampleStatus::loading || state().status == SampleStatus::playing)) {
      diagnostics::runDetached(stop());
    }
  });
}

DiscoverSampleController::~DiscoverSampleController() {
  // Ended first, so that a play() still suspended in its load sees run.ended() when it resumes and
  // returns before it touches a member of this object.
  liveness_.end();
  cancelTimer();
  // Goes straight to the player and not through the controller's own stop(), which would also set
  // state on an object that is being destroyed.
  if (player_) diagnostics::runDetached(quietly(player_->stop()));
}

void DiscoverSampleController::cancelTimer() {
  // deleteLater and not delete, because this can run inside the timer's own timeout: tick() calls
  // stop(), which calls cancelTimer().
  if (timer_) timer_->stop(), timer_->deleteLater();
  timer_ = nullptr;
}

// Runs one sample from loading to playing or failed. Each play and stop raises generation_, and a
// run acts on its result only while its own number is current. With A loading as 1, playing B
// makes it 2; A then resumes, sees 1 against 2 and leaves without touching B's state or the
// player.
QCoro::Task<void> DiscoverSampleController::play(StoreItemRef ref, StoreSample sample) {
  const int generation = ++generation_;
  cancelTimer();
  const auto run = liveness_.run();
  // Copied, like the run marker above, before the first await: after it the controller may be
  // gone, and the failure path still needs the player.
  std::shared_ptr<SamplePlayer> player = player_;
  // The main player is paused before the load begins, so the two do not sound together. That pause
  // reaches the watch as playing = false, which also arms it for the next real start.
  if (auto main = registry_.read(repositories::nowPlayingControllerProvider); main && main->current().playing) {
    main->pause();
  }
  // The state carries the book's key, so views of the book sampled before fall back to idle with
  // this one call, while the new book's views show that it connects.
  setState({ref.key(), SampleStatus::loading, 0ms, std::chrono::duration_cast<milliseconds>(sample.length)});
  auto opening = opened(player, QUrl(sample.url), std::chrono::duration_cast<milliseconds>(sample.start));
  auto limited = async::withTimeout(std::move(opening), loadLimit_);
  const bool started = (co_await std::move(limited)).has_value();
  // The order matters: generation_ belongs to this object and may be read only once the run is
  // known not to have ended.
  if (run.ended() || generation != generation_) co_return;
  if (!started) {
    // The failure is shown before the player is stopped, so the message does not wait for the
    // engine. The stop is still needed: it raises the player's counter, and a source that opens
    // after the limit is then not started.
    setState(state().copyWith(SampleStatus::failed, std::nullopt));
    auto stopping = quietly(player->stop());
    co_await std::move(stopping);
    co_return;
  }
  setState(state().copyWith(SampleStatus::playing, std::nullopt));
  ticked_ = 0ms;
  auto* timer = new QTimer(this);
  timer->setInterval(int(kTick.count()));
  // The number is captured so that a timeout belonging to an earlier run cannot advance the
  // progress of a newer one.
  connect(timer, &QTimer::timeout, this, [this, generation] {
    if (generation == generation_) tick();
  });
  timer_ = timer;
  timer->start();
}

// Progress is counted in ticks and not read from the player. With a length of 30000 ms, tick 119
// shows 29750; tick 120 reaches 30000, is not shown, and ends the sample by stopping it.
void DiscoverSampleController::tick() {
  ticked_ += kTick;
  if (ticked_ < state().length) {
    setState(state().copyWith(std::nullopt, ticked_));
    return;
  }
  diagnostics::runDetached(stop());
}

QCoro::Task<void> DiscoverSampleController::toggle(StoreItemRef ref, StoreSample sample) {
  // Loading counts as active, so a second press while the sample connects cancels it. After a
  // failure the book is not active and a press tries again.
  if (state().activeFor(ref)) {
    auto stopping = stop();
    co_await std::move(stopping);
    co_return;
  }
  auto playing = play(std::move(ref), std::move(sample));
  co_await std::move(playing);
}

// Raising the number first makes a pending play() give up. The idle state is set before the player
// is awaited, so the views react at once; it also clears a failure message.
QCoro::Task<void> DiscoverSampleController::stop() {
  ++generation_;
  cancelTimer();
  const auto run = liveness_.run();
  std::shared_ptr<SamplePlayer> player = player_;
  if (run.ended()) co_return;
  setState(DiscoverSampleState::idle());
  auto stopping = quietly(player->stop());
  co_await std::move(stopping);
}

const services::NotifierProvider<DiscoverSampleController> discoverSampleProvider{
    "discoverSampleProvider", [](services::Ref& ref) {
      return std::make_shared<DiscoverSampleController>(ref.registry(), ref.watch(discoverSamplePlayerProvider),
                                                        ref.read(discoverSampleLoadLimitProvider));
    }};

void stopDiscoverSampleSoon(services::Registry& registry) {
  QPointer<services::Registry> guarded(&registry);
  // Runs after the caller has returned. With the registry as context object the call is dropped if
  // the registry is destroyed first.
  QTimer::singleShot(0, guarded, [guarded] {
    if (guarded) diagnostics::runDetached(quietly(guarded->notifier(discoverSampleProvider)->stop()));
  });
}

// ---- views

namespace {

// The round face: accent-filled with a stop while active, a play on the
// surface otherwise, a ring while it connects.
class SampleFace final : public kit::VnPressable {
 public:
  static constexpr qreal kPressedScale = 0.97;

  explicit SampleFace(QWidget* parent) : VnPressable(parent), spin_(new QVariantAnimation(this)), scale_(this, 1) {
    setBorderRadius(18);
    spin_->setStartValue(0.0);
    spin_->setEndValue(1.0);
    spin_->setDuration(1000);
    // Loops without end, one turn a second; set() starts it when the sample begins to connect and
    // stops it on the first state that is not loading.
    spin_->setLoopCount(-1);
    connect(spin_, &QVariantAnimation::valueChanged, this, [this] { update(); });
  }
  // Reached on each change of the sample state, so also every 250 ms while any sample plays.
  void set(bool active, bool loading) {
    active_ = active;
    loading_ = loading;
    if (loading && spin_->state() != QAbstractAnimation::Running) spin_->start();
    if (!loading) spin_->stop();
    update();
  }
  // The drawn size now, as a share of the full face.
  qreal scale() const { return scale_.value(); }

 protected:
  QSizeF contentSizeHint() const override { return {36, 36}; }
  void statesChanged() override {
    scale_.animateTo(states().pressed ? kPressedScale : 1.0, desktoptheme::VnMotion::of(this, desktoptheme::VnMotion::kControl));
  }
  void paintContent(QPainter& p, const QRectF& content, const VnStates& states) override {
    const auto& palette = VnContext::vn(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette.surface;
    // Active takes precedence over the plain colours, and within each form pressed comes before
    // hovered.
    if (active_) {
      fill = states.pressed || states.hovered ? palette.accentPressed : palette.accent;
    } else if (states.pressed) {
      fill = palette.pressedFill;
    } else if (states.hovered) {
      fill = palette.hoverFill;
    }
    p.setPen(active_ ? Qt::NoPen : QPen(palette.border, 1));
    p.setBrush(fill);
    const qreal scale = scale_.value();
    // The face shrinks about its centre: at 0.97 it is 34.92 px wide, 17.46 to each side.
    const QRectF face = QRectF(content.center() - QPointF(18 * scale, 18 * scale), QSizeF(36 * scale, 36 * scale));
    // Half a pixel in on each side, because a 1 px pen is centred on its path and would otherwise
    // be cut at the edge.
    p.drawEllipse(face.adjusted(0.5, 0.5, -0.5, -0.5));
    const QColor ink = active_ ? palette.onAccent : palette.textPrimary;
    if (loading_) {
      kit::drawProgressRing(p, QRectF(face.center() - QPointF(8, 8), QSizeF(16, 16)), 2, ink,
                            spin_->currentValue().toReal());
      return;
    }
    // About 15.8 px, taken from the full 36 and not from the scaled face, so the icon keeps its
    // size while the circle shrinks under a press.
    const qreal icon = 36 * 0.44;
    kit::paintIcon(p, active_ ? kStop : libraryscreen::icons::play,
                   QRectF(face.center() - QPointF(icon / 2, icon / 2), QSizeF(icon, icon)), icon, ink);
  }

 private:
  QVariantAnimation* spin_;
  kit::AnimatedValue scale_;
  bool active_ = false;
  bool loading_ = false;
};

}  // namespace

SampleButton::SampleButton(services::Registry& registry, StoreItemRef ref, std::optional<StoreSample> sample,
                           QWidget* parent)
    : QWidget(parent), registry_(registry), ref_(std::move(ref)), sample_(std::move(sample)) {
  // Set before the early return, so that a recording without a sample still takes up the same
  // space and the rows line up.
  setFixedSize(36, 36);
  // Without a sample there is no face and no watch, which is why show() may use face_ unchecked
  // and faceScale() answers 1.0.
  if (!sample_) return;
  auto* face = new SampleFace(this);
  face->setObjectName(QStringLiteral("sample-") + ref_.key());
  face->setGeometry(0, 0, 36, 36);
  // toggle() takes both arguments by value, so the running command does not depend on this button.
  // sample_ is certain to hold a value past the return above.
  face->setOnPressed([this] { diagnostics::runDetached(registry_.notifier(discoverSampleProvider)->toggle(ref_, *sample_)); });
  face_ = face;
  show(registry_.read(discoverSampleProvider));
  registry_.watch(discoverSampleProvider, this, [this](const DiscoverSampleState& s) { show(s); });
}

qreal SampleButton::faceScale() const { return face_ ? static_cast<const SampleFace*>(face_)->scale() : 1.0; }

// A failed sample is not active, so the button offers play again. The ring needs both tests:
// another book's loading must not spin this face.
void SampleButton::show(const DiscoverSampleState& state) {
  auto* face = static_cast<SampleFace*>(face_);
  const bool active = state.activeFor(ref_);
  face->set(active, active && state.status == SampleStatus::loading);
  const QString label = active ? QStringLiteral("Stop sample") : QStringLiteral("Play a 30-second sample");
  face->setSemanticLabel(label);
  face->setToolTip(label);
}

SamplePlayButton::SamplePlayButton(services::Registry& registry, StoreItemRef ref, StoreSample sample, QWidget* parent)
    : QWidget(parent), registry_(registry), ref_(std::move(ref)), sample_(std::move(sample)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  auto* button = new kit::VnSecondaryButton(QStringLiteral("Play a sample"), this);
  button->setObjectName(QStringLiteral("sample-play-button"));
  button->setAction([this] { diagnostics::runDetached(registry_.notifier(discoverSampleProvider)->toggle(ref_, sample_)); });
  row->addWidget(button);
  button_ = button;
  show(registry_.read(discoverSampleProvider));
  registry_.watch(discoverSampleProvider, this, [this](const DiscoverSampleState& s) { show(s); });
}

// Label, icon and busy state all come from the one sample state, so every button for the same book
// changes together, whichever of them was pressed.
void SamplePlayButton::show(const DiscoverSampleState& state) {
  auto* button = static_cast<kit::VnSecondaryButton*>(button_);
  const bool active = state.activeFor(ref_);
  button->setLabel(active ? QStringLiteral("Stop sample") : QStringLiteral("Play a sample"));
  button->setIcon(active ? kStop : libraryscreen::icons::play);
  button->setRunning(active && state.status == SampleStatus::loading);
}

SampleStatusLine::SampleStatusLine(services::Registry& registry, StoreItemRef ref, theme::VnTextStyle style,
                                   QWidget* parent)
    : QWidget(parent), ref_(std::move(ref)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  // Digits of equal width keep the line from shifting as the elapsed time counts up.
  style.tabularFigures = true;
  label_ = kit::makeStyledLabel(QString(), style, this);
  label_->setObjectName(QStringLiteral("sample-status"));
  row->addWidget(label_);
  show(registry.read(discoverSampleProvider));
  registry.watch(discoverSampleProvider, this, [this](const DiscoverSampleState& s) { show(s); });
}

// Visibility is asked relative to this widget, so the answer holds even while the page around it
// is not on screen.
QString SampleStatusLine::text() const { return label_->isVisibleTo(this) ? label_->text() : QString(); }

void SampleStatusLine::show(const DiscoverSampleState& state) {
  QString text;
  // isFor and not activeFor: a failed sample is no longer active, yet its message belongs here.
  if (state.isFor(ref_)) {
    switch (state.status) {
      case SampleStatus::idle: break;
      case SampleStatus::loading: text = QStringLiteral("Connecting to the sample"); break;
      case SampleStatus::playing: text = DiscoverCopy::sampleProgress(state.elapsed, state.length); break;
      case SampleStatus::failed: text = QStringLiteral("The sample didn't play. Check the connection."); break;
    }
  }
  label_->setText(text);
  label_->setVisible(!text.isEmpty());
  // The widget hides itself along with its label, so an empty line takes no room in the layout
  // around it.
  setVisible(!text.isEmpty());
}

}  // namespace vn::discover
