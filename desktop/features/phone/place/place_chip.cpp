// The place chip's record, its host and the chip itself.
#include "desktop/features/phone/place/place_chip.h"

#include "desktop/data/phone/link/phone_link_names.h"
#include "desktop/data/repositories/app_providers.h"
#include "desktop/features/phone/parts/phone_copy.h"
#include "desktop/services/phone/place_sync.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_follow.h"
#include "desktop/theme/vn_motion.h"
#include "desktop/ui/formatting/format.h"
#include "desktop/ui/kit/motion/animated_value.h"
#include "desktop/ui/kit/paint/vn_paint.h"
#include "desktop/ui/kit/controls/vn_pressable.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/player/player_session_providers.h"
#include "shared/core/sync/link/place_rules.h"
#include "shared/core/util/async/timeout_exception.h"
#include "shared/core/util/async/with_timeout.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPropertyAnimation>

#include <cmath>

namespace vn::phone {

using phoneengine::HeldPlace;
using phonescreen::PhoneCopy;
using phoneengine::PlaceStore;
using services::AsyncValue;
using services::Ref;
using services::Registry;
using desktoptheme::VnMotion;

namespace {

// Offers the place held for the loaded book as a chip with a continue and a keep button. Providers
// join the place store, the playback snapshot and the player session into one LoadedHeld record,
// which PlaceChipHost watches to show, replace or remove the chip. Keep gives the store the
// current position; continue seeks the player and adopts the held place only if the seek succeeds.
// While that seek runs, busy_ blocks both buttons and the dropping of stale places.
constexpr std::chrono::milliseconds kFadeIn{200};
constexpr std::chrono::milliseconds kFadeOut{120};

// Fades `chip` from `from` to `to`; a fade out ends with the chip deleted.
void fadeChip(QWidget* chip, qreal from, qreal to, std::chrono::milliseconds duration, QEasingCurve curve) {
  auto* effect = new QGraphicsOpacityEffect(chip);
  effect->setOpacity(from);
  chip->setGraphicsEffect(effect);
  // The animation is the effect's child, and Qt deletes the old effect when a widget gets a new
  // one. A chip that starts to leave during its fade-in therefore loses the earlier animation as
  // well.
  auto* animation = new QPropertyAnimation(effect, "opacity", effect);
  animation->setDuration(static_cast<int>(duration.count()));
  animation->setStartValue(from);
  animation->setEndValue(to);
  animation->setEasingCurve(curve);
  QObject::connect(animation, &QPropertyAnimation::finished, chip, [chip, to] {
    if (to <= 0) {
      chip->deleteLater();
      return;
    }
    // Painting through the effect costs a buffer: gone once the chip stands.
    chip->setGraphicsEffect(nullptr);
  });
  animation->start();
}

// Null both while the state has no value and when the value is itself a null store.
std::shared_ptr<PlaceStore> storeIn(const AsyncValue<std::shared_ptr<PlaceStore>>& state) {
  return state.value ? *state.value : nullptr;
}

// Counts the store's changes, so the record is computed again after each.
class StoreTick final : public services::Notifier<int> {
 public:
  explicit StoreTick(const std::shared_ptr<PlaceStore>& store) : Notifier<int>(0) {
    if (store) connect(store.get(), &PlaceStore::changes, this, [this] { setState(state() + 1); });
  }
};

const services::NotifierProvider<StoreTick> placeStoreTickProvider{
    "placeStoreTickProvider",
    [](Ref& ref) { return std::make_shared<StoreTick>(storeIn(ref.watch(placeStoreProvider))); }};

const services::Provider<std::optional<QString>> playingBookProvider{
    "placeChipPlayingBookProvider", [](Ref& ref) -> std::optional<QString> {
      const repositories::PlaybackSnapshot snapshot = ref.watch(repositories::playbackProvider);
      if (!snapshot.book) return std::nullopt;
      return snapshot.book->id;
    }};

const services::Provider<qint64> playingPositionProvider{
    "placeChipPositionProvider",
    [](Ref& ref) -> qint64 { return ref.watch(repositories::playbackProvider).position.count(); }};

qint64 positionNow(Registry& registry) { return registry.read(repositories::playbackProvider).position.count(); }

// One side of the chip: a label on the dark bar, filled while hovered or
// pressed, as wide as its label unless the row is short of room.
class OnDarkPressable final : public kit::VnPressable {
 public:
  OnDarkPressable(QWidget* parent, const QString& key, const QString& label, qreal inset, bool accent,
                  std::function<void()> pressed)
      : VnPressable(parent), label_(label), inset_(inset), accent_(accent), hover_(this, 0) {
    setObjectName(key);
    setOnDark(true);
    setBorderRadius(8);
    setSemanticLabel(label);
    setOnPressed(std::move(pressed));
    setFixedHeight(sizeHint().height());
    // The keep label never shrinks; the continue label is cut instead.
    setMinimumWidth(accent ? sizeHint().width() : 0);
  }

 protected:
  QSizeF contentSizeHint() const override {
    // Rounded up with a spare pixel so that a fractional text width is not cut: a label 100.3 wide
    // with inset 12 gives 125.3, so 126.
    return {std::ceil(kit::measureText(label_, style()).width() + 2 * inset_ + 1), 32};
  }
  void statesChanged() override {
    const kit::VnStates s = states();
    hover_.animateTo(s.hovered || s.pressed ? 1 : 0, VnMotion::of(this, VnMotion::kControl));
  }
  void paintContent(QPainter& p, const QRectF& content, const kit::VnStates&) override {
    const auto& palette = desktoptheme::VnContext::vn(this);
    if (hover_.value() > 0) {
      QColor fill = palette.dockHover;
      // Scales the colour's own alpha instead of replacing it: 0.2 halfway through the animation
      // is drawn as 0.1.
      fill.setAlphaF(fill.alphaF() * hover_.value());
      kit::drawBox(p, content, 8, fill);
    }
    kit::drawText(p, content.adjusted(inset_, 0, -inset_, 0), Qt::AlignCenter, label_, style());
  }

 private:
  theme::VnTextStyle style() const {
    const auto& palette = desktoptheme::VnContext::vn(this);
    const desktoptheme::VnType type(palette);
    return accent_ ? type.button().withColor(palette.dockAccent) : type.label().withColor(palette.dockText);
  }

  QString label_;
  qreal inset_;
  bool accent_;
  kit::AnimatedValue hover_;
};

class PlaceChip final : public QWidget {
 public:
  PlaceChip(const HeldPlace& held, std::function<void()> onContinue, std::function<void()> onKeep, QWidget* parent)
      : QWidget(parent) {
    setObjectName(QStringLiteral("place-chip"));
    desktoptheme::markDockStrip(this);
    setFixedHeight(40);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 4, 0);
    // Takes the ring extent off once for each of the two neighbouring buttons; an extent of 2
    // would leave 8 - 4 = 4.
    row->setSpacing(8 - 2 * static_cast<int>(kit::VnPressable::kRingExtent));
    const QString clock = formatting::formatClock(std::chrono::milliseconds(held.positionMs));
    // The stretch of 1 gives this button the spare width, and the phone's name is cleaned of
    // display controls before it is shown.
    row->addWidget(new OnDarkPressable(this, QStringLiteral("place-chip-continue"),
                                       PhoneCopy::placeContinue(clock, phonelink::stripDisplayControls(held.phoneName)),
                                       12, false, std::move(onContinue)),
                   1);
    row->addWidget(new OnDarkPressable(this, QStringLiteral("place-chip-keep"), PhoneCopy::keepMyPlace, 10, true,
                                       std::move(onKeep)));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& palette = desktoptheme::VnContext::vn(this);
    kit::drawBox(p, QRectF(rect()), 12, palette.dockSurface, palette.dockBorder);
  }
};

// The seek's outcome: true when it ended, false when it failed (its error
// kept for the log).
QCoro::Task<std::optional<bool>> seekTo(PlaceChipSeek seek, qint64 positionMs,
                                        std::shared_ptr<std::exception_ptr> failure) {
  // Catching everything here leaves the empty optional free to mean that the time limit passed.
  // The error slot is shared, so it stays valid for this coroutine and its caller, whichever ends
  // last.
  try {
    QCoro::Task<void> seeking = seek(positionMs);
    co_await std::move(seeking);
    co_return true;
  } catch (...) {
    *failure = std::current_exception();
    co_return false;
  }
}

}  // namespace

const services::Provider<std::optional<QString>> placeChipLoadedBookProvider{
    "placeChipLoadedBookProvider", [](Ref& ref) -> std::optional<QString> {
      const player::PlayerSessionState session = ref.watch(player::playerSessionProvider);
      // The book id of a session that is not ready does not count as loaded.
      if (!session.ready) return std::nullopt;
      return session.bookId;
    }};

const services::Provider<PlaceChipSeek> placeChipSeekProvider{
    "placeChipSeekProvider", [](Ref& ref) -> PlaceChipSeek {
      Registry* registry = &ref.registry();
      return [registry](qint64 positionMs) -> QCoro::Task<void> {
        // Looked up at each call, so the seek goes to the notifier the registry holds at that
        // moment.
        auto session = registry->notifier(player::playerSessionProvider);
        QCoro::Task<void> seeking = session->seekGlobal(std::chrono::milliseconds(positionMs));
        co_await std::move(seeking);
      };
    }};

const services::Provider<std::optional<LoadedHeld>> loadedHeldProvider{
    "loadedHeldProvider", [](Ref& ref) -> std::optional<LoadedHeld> {
      const std::shared_ptr<PlaceStore> store = storeIn(ref.watch(placeStoreProvider));
      if (!store) return std::nullopt;
      // The store pointer stays the same when its contents change; without this watch the record
      // would keep an old held place.
      ref.watch(placeStoreTickProvider);
      const std::optional<QString> bookId = ref.watch(playingBookProvider);
      if (!bookId) return std::nullopt;
      // The snapshot and the ready session must name the same book; while they differ there is no
      // record.
      if (ref.watch(placeChipLoadedBookProvider) != bookId) return std::nullopt;
      const std::optional<HeldPlace> held = store->held(*bookId);
      if (!held) return std::nullopt;
      const qint64 position = ref.watch(playingPositionProvider);
      // A record with offered false is not the same as no record: it marks a held place that
      // dropIfStale may clear.
      return LoadedHeld{*bookId, *held, sync::heldPlaceStillOffered(held->positionMs, held->localAtMs, position)};
    }};

const services::Provider<bool> placeChipVisibleProvider{
    "placeChipVisibleProvider", [](Ref& ref) {
      const std::optional<LoadedHeld> record = ref.watch(loadedHeldProvider);
      return record && record->offered;
    }};

PlaceChipHost::PlaceChipHost(Registry& registry, QWidget* parent) : QWidget(parent), registry_(registry) {
  setObjectName(QStringLiteral("place-chip-host"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // Presenting first takes the chip away before the drop changes the store and so the record.
  registry_.watch(loadedHeldProvider, this, [this](const std::optional<LoadedHeld>& record) {
    present(record);
    dropIfStale(record);
  });
  const std::optional<LoadedHeld> now = registry_.read(loadedHeldProvider);
  present(now);
  dropIfStale(now);
}

void PlaceChipHost::present(const std::optional<LoadedHeld>& record) {
  const std::optional<LoadedHeld> offered = record && record->offered ? record : std::nullopt;
  // Without a chip the work goes on even for an equal record, so the first call with nothing
  // offered still sets the mouse attribute below.
  if (chip_ && offered == shown_) return;
  // False during construction, so a chip that is due from the start appears without a fade.
  const bool animate = isVisible();
  // The chip may be the one whose button is running this change.
  if (chip_) {
    QWidget* leaving = chip_;
    chip_ = nullptr;
    layout()->removeWidget(leaving);
    // The old chip can stay for the length of its fade; renaming it and its buttons keeps lookups
    // by object name on the new one.
    leaving->setObjectName(QStringLiteral("place-chip-leaving"));
    for (auto* b : leaving->findChildren<kit::VnPressable*>()) b->setObjectName(QString());
    // Also covers the buttons inside, so a click during the fade cannot run their handlers.
    leaving->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    const auto out = VnMotion::of(this, kFadeOut);
    if (animate && out.count() > 0) {
      fadeChip(leaving, 1, 0, out, QEasingCurve::InCubic);
    } else {
      leaving->hide();
      leaving->deleteLater();
    }
  }
  shown_ = offered;
  if (!offered) {
    // The empty host lets clicks through to whatever lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    return;
  }
  setAttribute(Qt::WA_TransparentForMouseEvents, false);
  // Both handlers capture this copy, so a click acts on the record its chip was made for, and
  // isShowing can tell whether that is still current.
  const LoadedHeld r = *offered;
  chip_ = new PlaceChip(
      r.held, [this, r] { continueFrom(r); }, [this, r] { keep(r); }, this);
  layout()->addWidget(chip_);
  layout()->setAlignment(chip_, Qt::AlignCenter);
  chip_->show();
  const auto in = VnMotion::of(this, kFadeIn);
  if (animate && in.count() > 0) fadeChip(chip_, 0, 1, in, QEasingCurve::OutCubic);
}

// Compares the whole record with a fresh read, so a press is ignored once the book, the held place
// or the offer has changed, or while a seek runs.
bool PlaceChipHost::isShowing(const LoadedHeld& record) const {
  return !busy_ && registry_.read(loadedHeldProvider) == record;
}

void PlaceChipHost::keep(const LoadedHeld& record) {
  const std::shared_ptr<PlaceStore> store = loadedPlaceStore(registry_);
  if (!store || !isShowing(record)) return;
  // Takes the position at the press, not the one from when the chip appeared.
  store->keepLocal(record.bookId, positionNow(registry_));
}

void PlaceChipHost::continueFrom(const LoadedHeld& record) {
  const std::shared_ptr<PlaceStore> store = loadedPlaceStore(registry_);
  if (!store || !isShowing(record)) return;
  PlaceChipSeek seek = registry_.read(placeChipSeekProvider);
  busy_ = true;
  // Turns null if the host is destroyed during the seek. The store is held by a shared pointer, so
  // a successful seek can still be adopted then.
  QPointer<PlaceChipHost> self(this);
  Registry* registry = &registry_;
  // The lambda captures nothing and takes all it needs as parameters, because a coroutine copies
  // its parameters into its frame, while captures would end with the lambda object.
  diagnostics::runDetached([](QPointer<PlaceChipHost> self, Registry* registry, std::shared_ptr<PlaceStore> store,
                              PlaceChipSeek seek, LoadedHeld record) -> QCoro::Task<void> {
    auto failure = std::make_shared<std::exception_ptr>();
    // Named tasks: GCC 12 destroys temporaries made inside a co_await twice.
    QCoro::Task<std::optional<bool>> seeking = seekTo(std::move(seek), record.held.positionMs, failure);
    QCoro::Task<std::optional<bool>> timed = async::withTimeout(std::move(seeking), kSeekLimit);
    const std::optional<bool> ended = co_await std::move(timed);
    // An empty result, meaning the limit passed, counts as not done, just like a failed seek.
    const bool done = ended.value_or(false);
    // Throws and catches on the spot, so a timeout and a failed seek reach the log the same way
    // and the steps below still run.
    try {
      if (!ended) {
        throw async::TimeoutException(QStringLiteral("Seeking to the phone's place"), kSeekLimit);
      }
      if (*failure) std::rethrow_exception(*failure);
    } catch (...) {
      phonelink::logPhoneLinkFailure(QStringLiteral("phone.placeChip.seek"), std::current_exception());
    }
    // Has to come before the last step, since dropIfStale does nothing while busy_ is set.
    if (self) self->busy_ = false;
    // The store may hold another place by now; only the one that was sought is adopted.
    if (done && store->held(record.bookId) == record.held) store->adoptHeld(record.bookId);
    // Reads the record afresh, to catch one that went stale during the seek while busy_ held back
    // the drop.
    if (self) self->dropIfStale(registry->read(loadedHeldProvider));
  }(self, registry, store, std::move(seek), record));
}

// The busy_ check matters because seeking moves the position, which can end the offer; the place
// would then be cleared before continueFrom could adopt it.
void PlaceChipHost::dropIfStale(const std::optional<LoadedHeld>& record) {
  if (!record || record->offered || busy_) return;
  const std::shared_ptr<PlaceStore> store = loadedPlaceStore(registry_);
  // Clears the place only if the store still holds the one in the record, so a newer place is
  // kept.
  if (store && store->held(record->bookId) == record->held) store->setHeld(record->bookId, std::nullopt);
}

}  // namespace vn::phone
