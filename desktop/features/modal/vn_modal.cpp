// The modal frame: scrim, card, header, body, Esc and the switch animation.
#include "desktop/features/modal/vn_modal.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "desktop/theme/vn_context.h"
#include "desktop/ui/kit/vn_buttons.h"
#include "desktop/ui/kit/vn_paint.h"
#include "shared/core/services/ambient.h"

namespace vn::modal {

using desktoptheme::VnContext;

namespace {

// The card: the surface with its outline, and the header's title.
class ModalCard final : public QWidget {
 public:
  // Draws a modal card over a scrim and moves both with one animation value. When the frame is
  // shown, follow() finds the VnModalAnimation provided above it and connects to it; each change
  // then runs applyProgress(), which sets the card's opacity and position and repaints the scrim.
  // Resizes and new card sizes go through placeCard() too. The frame does not hide or delete
  // itself: the close button and Esc run the close callback, and the owner decides what follows.
  ModalCard(QString title, QWidget* parent) : QWidget(parent), title_(std::move(title)) {
    setObjectName(QStringLiteral("modal-card"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& palette = VnContext::vn(this);
    kit::drawBox(p, rect(), VnModal::kRadius, palette.surface, palette.border);
    // Starts at the header layout's left margin of 24 and keeps 64 free on the right for the close
    // button: a card 980 wide leaves 892 for the title.
    const QRectF header(24, 0, width() - 24 - 64, VnModal::kHeaderHeight);
    kit::drawText(p, header, Qt::AlignLeft | Qt::AlignVCenter, title_, desktoptheme::VnTypeContext::type(this).modalTitle());
  }

 private:
  QString title_;
};

}  // namespace

// The QPointer turns null when the animation is deleted, and the value then falls back to 1.0,
// fully shown.
double VnModalAnimation::value() const { return animation ? animation->currentValue().toDouble() : 1.0; }

void VnModalAnimation::provide(QObject* scope, QVariantAnimation* animation) {
  services::provideAmbient(scope, VnModalAnimation{animation});
}

VnModalAnimation VnModalAnimation::of(const QObject* context) {
  const auto* found = services::lookupAmbient<VnModalAnimation>(context);
  return found ? *found : VnModalAnimation{};
}

VnModal::VnModal(const QString& title, std::function<void()> close, const BodyBuilder& body, QSize size,
                 QWidget* parent)
    : QWidget(parent), title_(title), close_(std::move(close)), size_(size) {
  setObjectName(QStringLiteral("vn-modal"));
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(title);
  card_ = new ModalCard(title, this);
  fade_ = new QGraphicsOpacityEffect(card_);
  card_->setGraphicsEffect(fade_);

  auto* column = new QVBoxLayout(card_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* header = new QHBoxLayout;
  header->setContentsMargins(24, 14, 16, 14);
  // The title is painted by the card and is no widget, so this stretch alone pushes the close
  // button to the right edge.
  header->addStretch(1);
  auto* closeButton = new kit::VnIconButton(kit::icons::close, QStringLiteral("Close"), card_);
  closeButton->setObjectName(QStringLiteral("modal-close"));
  closeButton->setOnPressed([this] { this->close(); });
  header->addWidget(closeButton);
  column->addLayout(header);

  auto* scroll = new QScrollArea(card_);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  // Without a builder the body is a plain empty widget.
  body_ = body ? body(scroll->viewport()) : new QWidget(scroll->viewport());
  scroll->setWidget(body_);
  // Has to follow setWidget(), which switches the background fill on and would cover the card's
  // painted surface.
  body_->setAutoFillBackground(false);
  column->addWidget(scroll, 1);
}

double VnModal::shown() const { return VnModalAnimation::of(this).value(); }

// Hides QWidget::close(), which is not virtual: a call through a QWidget pointer would not reach
// the callback.
void VnModal::close() {
  if (close_) close_();
}

void VnModal::setCardSize(QSize size) {
  if (size == size_) return;
  size_ = size;
  placeCard();
}

void VnModal::follow() {
  // Drops the connection from an earlier show, so that showing the frame again does not stack
  // handlers.
  QObject::disconnect(following_);
  const VnModalAnimation carrier = VnModalAnimation::of(this);
  if (carrier.animation) {
    following_ = connect(carrier.animation, &QVariantAnimation::valueChanged, this, [this] { applyProgress(); });
  }
  applyProgress();
}

void VnModal::applyProgress() {
  const double t = std::clamp(shown(), 0.0, 1.0);
  fade_->setOpacity(t);
  // Once fully in, the card paints directly again.
  fade_->setEnabled(t < 1.0);
  placeCard();
  update();
}

void VnModal::placeCard() {
  // In a 1000 by 700 window the room is 952 by 652, so a wanted 980 by 620 becomes 952 by 620. A
  // window under 48 pixels gives negative room, which the next line raises to zero.
  const QSize room = size() - QSize(2 * kMargin, 2 * kMargin);
  const QSize card = size_.boundedTo(room).expandedTo(QSize(0, 0));
  // The card rises a little as it comes in.
  const int rise = static_cast<int>(std::lround((1.0 - std::clamp(shown(), 0.0, 1.0)) * 12));
  // The offset is added below the centre: 12 pixels at 0, 6 at 0.5 and none at 1.
  card_->setGeometry(QRect(QPoint((width() - card.width()) / 2, (height() - card.height()) / 2 + rise), card));
}

void VnModal::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    event->accept();
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void VnModal::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), kit::faded(VnContext::vn(this).scrim, std::clamp(shown(), 0.0, 1.0)));
}

void VnModal::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeCard();
}

void VnModal::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  follow();
  // Esc arrives here only while focus is on the modal or inside it. Focus already held by a child,
  // such as a text field, is left alone.
  if (!isAncestorOf(QApplication::focusWidget())) setFocus(Qt::OtherFocusReason);
}

void VnModal::mousePressEvent(QMouseEvent* event) {
  // A press on the scrim stays with the modal and goes no further.
  event->accept();
}

}  // namespace vn::modal
