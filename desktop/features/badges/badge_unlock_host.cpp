// The celebration host's queue, timers and cards.
#include "desktop/features/badges/badge_unlock_host.h"

#include "desktop/features/badges/badge_art.h"
#include "desktop/features/badges/badge_collection.h"
#include "desktop/state/corner_flyout.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_motion.h"
#include "desktop/ui/kit/access/announcer.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/overlays/keep_clear.h"
#include "desktop/ui/kit/motion/motion_effects.h"
#include "desktop/ui/kit/panes/vn_panes.h"

#include <QEasingCurve>
#include <algorithm>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace vn::badges {

using desktoptheme::VnContext;
using desktoptheme::VnMotion;
using desktoptheme::VnTypeContext;
using namespace std::chrono_literals;

namespace {

// Queues newly announced badges and shows them as corner cards one after another. An event from
// the bus looks up the badge, adds it to the queue and, when nothing is showing, schedules a build
// on the next turn of the event loop. From there next() takes the front badge, showContent() swaps
// the card in and arm() starts the countdown; dismiss() removes the card and, if badges are
// waiting, starts the pause that leads back to next(). One timer serves countdown and pause, and
// gap_ tells which is running, so the two must change together.
constexpr int kTop = 12;
constexpr int kRight = 16;
// These times pass through VnMotion::of before use, and a result of zero means the change happens
// at once with no animation.
constexpr auto kEnter = 250ms;
constexpr auto kLeave = 120ms;
constexpr auto kArtEntrance = 400ms;

}  // namespace

QString BadgeUnlockCard::spokenLabel(const BadgeDef& def) {
  return QStringLiteral("New badge, ") + def.titleText() + QStringLiteral(". ") + def.descriptionText();
}

// The card keeps a pointer to def, so the definition must outlive it. The buttons only run the two
// callbacks; the card never closes itself.
BadgeUnlockCard::BadgeUnlockCard(const BadgeDef& def, int remaining, std::function<void()> onView,
                                 std::function<void()> onDismiss, QWidget* parent)
    : QWidget(parent), def_(&def) {
  setObjectName(QStringLiteral("badge-unlock-card"));
  setFixedWidth(kWidth);
  setAccessibleName(spokenLabel(def));
  const auto type = VnTypeContext::type(this);
  const auto& palette = VnContext::vn(this);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 14, 10, 14);
  row->setSpacing(14);
  art_ = new BadgeArt(def, true, 64, this);
  row->addWidget(art_, 0, Qt::AlignTop);

  auto* column = new QVBoxLayout;
  column->setSpacing(4);
  auto* kicker = kit::makeStyledLabel(QStringLiteral("New badge"), type.captionStrong().withColor(palette.accent), this);
  column->addWidget(kicker);
  auto title = type.paneTitle();
  title.size = 22;
  column->addWidget(kit::makeStyledLabel(def.titleText(), title, this, true));
  auto description = type.body().withColor(palette.textMuted);
  description.size = 13;
  column->addWidget(kit::makeStyledLabel(def.descriptionText(), description, this, true));
  auto* actions = new QHBoxLayout;
  actions->setContentsMargins(0, 8, 0, 0);
  actions->setSpacing(12);
  auto* viewButton = new kit::VnSecondaryButton(QStringLiteral("View badge"), this);
  viewButton->setObjectName(QStringLiteral("unlock-view"));
  viewButton->setAction(std::move(onView));
  actions->addWidget(viewButton);
  if (remaining > 0) {
    auto* more = kit::makeStyledLabel(QStringLiteral("%1 more").arg(remaining), type.caption().withColor(palette.textMuted), this);
    more->setObjectName(QStringLiteral("unlock-more"));
    actions->addWidget(more);
  }
  actions->addStretch(1);
  column->addLayout(actions);
  row->addLayout(column, 1);

  auto* close = new kit::VnIconButton(kit::icons::close, QStringLiteral("Dismiss"), this);
  close->setObjectName(QStringLiteral("unlock-dismiss"));
  close->setButtonSize(32);
  close->setIconSize(16);
  close->setOnPressed(std::move(onDismiss));
  row->addWidget(close, 0, Qt::AlignTop);
}

void BadgeUnlockCard::showEvent(QShowEvent*) {
  // A widget gets a show event each time it is shown again, so the flag keeps the entrance to the
  // first one.
  if (entered_) return;
  entered_ = true;
  const auto duration = VnMotion::of(this, kArtEntrance);
  if (duration.count() == 0) return;
  auto* entrance = new QVariantAnimation(this);
  entrance->setStartValue(0.0);
  entrance->setEndValue(1.0);
  entrance->setDuration(static_cast<int>(duration.count()));
  entrance->setEasingCurve(QEasingCurve::OutCubic);
  QPointer<BadgeArt> art = art_;
  connect(entrance, &QVariantAnimation::valueChanged, this, [art](const QVariant& v) {
    const qreal t = v.toDouble();
    // The first value runs from 0.9 to 1 and the second from 0 to 1; halfway they are 0.95 and
    // 0.5.
    if (art) art->setEntrance(0.9 + 0.1 * t, t);
  });
  art_->setEntrance(0.9, 0);
  entrance->start(QAbstractAnimation::DeleteWhenStopped);
}

void BadgeUnlockCard::paintEvent(QPaintEvent*) {
  const auto& palette = VnContext::vn(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(palette.border, 1));
  p.setBrush(palette.surface);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

BadgeUnlockHost::BadgeUnlockHost(services::Registry& registry, std::chrono::milliseconds autoDismiss, QWidget* parent)
    : QWidget(parent), registry_(registry), autoDismiss_(autoDismiss) {
  setObjectName(QStringLiteral("badge-unlock-host"));
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, [this] {
    if (gap_) {
      gap_ = false;
      next();
    } else {
      dismiss();
    }
  });
  // The signal reports changes only, so the starting state has to be read here.
  backgrounded_ = QGuiApplication::applicationState() != Qt::ApplicationActive;
  connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
          [this](Qt::ApplicationState state) { setBackgrounded(state != Qt::ApplicationActive); });
  QPointer<BadgeUnlockHost> self(this);
  subscription_ = registry_.read(events::appEventBusProvider)->listen([self](const events::AppEvent& event) {
    if (self) self->onEvent(event);
  });
  registry_.watch(state::cornerFlyoutProvider, this, [this](int) { placeContent(); });
  // A modal's card may cover the corner; the card then waits out of sight,
  // its countdown running on.
  kit::floatClear(this, [this] { placeContent(); });
  showContent();
}

BadgeUnlockHost::~BadgeUnlockHost() {
  subscription_.cancel();
  timer_.stop();
}

void BadgeUnlockHost::onEvent(const events::AppEvent& event) {
  const auto* crossed = std::get_if<events::MilestoneCrossed>(&event);
  if (!crossed) return;
  const BadgeDef* def = kBadgeByCode.find(crossed->code);
  // An unknown code is dropped before it reaches shown_. The insert reports false for a code seen
  // earlier, so a repeat is dropped too, even if its card has long gone.
  if (!def || !shown_.insert(crossed->code).second) return;
  queue_.push_back(def);
  // With a card up, its dismissal will reach the new badge; with a build pending, that build
  // counts it. Three badges arriving together give one build, a queue of 3, and a first card that
  // says "2 more".
  if (current_ || showPending_) return;
  // The card is built once the events delivered together are queued, so it
  // counts the badges behind it; one arriving during the gap shows the
  // oldest queued one at once.
  showPending_ = true;
  QTimer::singleShot(0, this, [this] {
    showPending_ = false;
    // The gap timer can fire before this call and put a card up, in which case the queue is left
    // to that card.
    if (current_) return;
    timer_.stop();
    gap_ = false;
    next();
  });
}

void BadgeUnlockHost::next() {
  if (queue_.empty()) {
    current_ = nullptr;
    showContent();
    return;
  }
  current_ = queue_.front();
  queue_.pop_front();
  showContent();
  arm();
}

// Restarts the countdown from its full length, not from where it stopped. While the card is
// hovered or the app is in the background it only stops the timer; the Leave event or the return
// to the foreground calls it again.
void BadgeUnlockHost::arm() {
  timer_.stop();
  gap_ = false;
  if (current_ && !hovered_ && !backgrounded_) timer_.start(autoDismiss_);
}

void BadgeUnlockHost::dismiss() {
  timer_.stop();
  gap_ = false;
  if (!current_) return;
  current_ = nullptr;
  // Once the card is replaced, its Leave event no longer matches in the filter, so the flag has to
  // be reset here or the next card would get no countdown.
  hovered_ = false;
  showContent();
  if (!queue_.empty()) {
    gap_ = true;
    timer_.start(kGap);
  }
}

void BadgeUnlockHost::view() {
  if (!current_) return;
  // The badge is opened before dismiss() clears current_. The card is deleted later, not at once,
  // so the button that made this call lives until its handler has returned.
  const QString code = current_->codeText();
  registry_.read(badgeOpenerProvider)(code);
  dismiss();
}

void BadgeUnlockHost::setBackgrounded(bool backgrounded) {
  if (backgrounded == backgrounded_) return;
  backgrounded_ = backgrounded;
  // The pause between cards runs on in the background. The next card then appears, but arm()
  // leaves its countdown stopped until the app is active again.
  if (gap_) return;
  if (backgrounded_) {
    timer_.stop();
  } else {
    arm();
  }
}

bool BadgeUnlockHost::eventFilter(QObject* watched, QEvent* event) {
  if (watched == card_ && event->type() == QEvent::Enter) {
    hovered_ = true;
    if (!gap_) timer_.stop();
  } else if (watched == card_ && event->type() == QEvent::Leave) {
    hovered_ = false;
    arm();
  }
  return QWidget::eventFilter(watched, event);
}

void BadgeUnlockHost::showContent() {
  // The old content fades out under the new one.
  if (QWidget* old = card_ ? static_cast<QWidget*>(card_) : static_cast<QWidget*>(empty_)) {
    // The new name keeps a lookup by object name from finding the widget that is on its way out.
    old->setObjectName(old->objectName() + QStringLiteral("-leaving"));
    const auto leave = VnMotion::of(this, kLeave);
    if (leave.count() == 0) {
      old->deleteLater();
    } else {
      auto* effect = new kit::OffsetFadeEffect(old);
      old->setGraphicsEffect(effect);
      old->setAttribute(Qt::WA_TransparentForMouseEvents);
      auto* fade = new QVariantAnimation(old);
      fade->setStartValue(1.0);
      fade->setEndValue(0.0);
      fade->setDuration(static_cast<int>(leave.count()));
      fade->setEasingCurve(QEasingCurve::InCubic);
      connect(fade, &QVariantAnimation::valueChanged, effect, [effect](const QVariant& v) { effect->set(v.toDouble(), 0); });
      connect(fade, &QVariantAnimation::finished, old, &QObject::deleteLater);
      fade->start();
    }
  }
  card_ = nullptr;
  empty_ = nullptr;
  QWidget* content = nullptr;
  if (current_) {
    const int remaining = static_cast<int>(queue_.size());
    card_ = new BadgeUnlockCard(*current_, remaining, [this] { view(); }, [this] { dismiss(); }, this);
    card_->installEventFilter(this);
    content = card_;
    kit::announcerOf(registry_)->announce(card_, BadgeUnlockCard::spokenLabel(*current_));
  } else {
    empty_ = new QWidget(this);
    empty_->setObjectName(QStringLiteral("no-unlock"));
    empty_->setFixedSize(0, 0);
    content = empty_;
  }
  content->adjustSize();
  content->show();
  placeContent();
  const auto enter = VnMotion::of(this, kEnter);
  if (card_ && enter.count() > 0) {
    auto* effect = new kit::OffsetFadeEffect(card_);
    card_->setGraphicsEffect(effect);
    // The card must already be placed, as the offset is taken from its height: a card 150 high
    // starts 9 above its place and slides down to it.
    const qreal rise = 0.06 * card_->height();
    effect->set(0, -rise);
    auto* slide = new QVariantAnimation(card_);
    slide->setStartValue(0.0);
    slide->setEndValue(1.0);
    slide->setDuration(static_cast<int>(enter.count()));
    slide->setEasingCurve(QEasingCurve::OutCubic);
    QPointer<BadgeUnlockCard> card = card_;
    connect(slide, &QVariantAnimation::valueChanged, effect, [effect, rise](const QVariant& v) {
      const qreal t = v.toDouble();
      effect->set(t, -rise * (1 - t));
    });
    connect(slide, &QVariantAnimation::finished, card_, [card] {
      if (card) card->setGraphicsEffect(nullptr);
    });
    slide->start(QAbstractAnimation::DeleteWhenStopped);
  }
}

void BadgeUnlockHost::placeContent() {
  // Outside the card the layer lets the pointer through.
  if (card_) {
    card_->adjustSize();
    const QSize size = card_->sizeHint().expandedTo(QSize(BadgeUnlockCard::kWidth, 0));
    // The wrapped labels make the height depend on the width. heightForWidth gives -1 where there
    // is no such dependence, and the size hint's height is used instead.
    const int height = card_->heightForWidth(size.width()) > 0 ? card_->heightForWidth(size.width()) : size.height();
    const bool inSight = kit::placeClear(card_, QRect(width() - kRight - size.width(), top(), size.width(), height),
                                         rect().adjusted(0, kTop, 0, -kTop));
    setAttribute(Qt::WA_TransparentForMouseEvents, !inSight);
    if (inSight) {
      // A mask limits both painting and mouse input to the card's rectangle, so it has to be set
      // again whenever the card moves or changes size.
      setMask(QRegion(card_->geometry()));
    } else {
      clearMask();
    }
  } else {
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    clearMask();
  }
  if (empty_) {
    empty_->move(width() - kRight, top());
    empty_->raise();
  }
}

int BadgeUnlockHost::top() const {
  // The add flyout shares the corner; the card stands below it while it shows.
  const int reach = registry_.read(state::cornerFlyoutProvider);
  if (reach <= 0 || !window()) return kTop;
  // The reach is a height in window coordinates. With the host 40 below the window's top, a reach
  // of 200 maps to 160 and the card stands at 172; a reach of 20 maps to -20 and the result falls
  // back to 12.
  return std::max(kTop, mapFrom(window(), QPoint(0, reach)).y() + kTop);
}

void BadgeUnlockHost::resizeEvent(QResizeEvent*) { placeContent(); }

}  // namespace vn::badges
