// The large QR page over the window.
#include "desktop/features/phone/pairing/large_qr_page.h"

#include "desktop/features/phone/pairing/pairing_qr.h"
#include "desktop/features/phone/parts/phone_copy.h"
#include "desktop/features/phone/parts/phone_frames.h"
#include "desktop/services/phone/phone_link_state.h"
#include "desktop/theme/vn_context.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/panes/vn_panes.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace vn::phone {

using desktoptheme::VnContext;
using desktoptheme::VnType;
using phonelink::PairingView;
using phonescreen::PhoneCopy;

namespace {

// Both gaps are in pixels. The hint sits a little closer to the button than the other parts do to
// each other.
constexpr int kGap = 16;
constexpr int kHintGap = 12;

}  // namespace

// The margin leaves room for the text and the button: a window 600 high gives 440, and from 640
// upwards the code stays at 480.
int LargeQrPage::codeSizeFor(int windowHeight) { return std::min(windowHeight - kWindowMargin, kMaxCode); }

// The page is a child of the window and deletes itself in remove(), so the returned pointer
// doesn't own it and must not be kept past `onGone`. The old focus is noted before the button
// takes it; the other way round, the page would return the focus to its own button.
LargeQrPage* LargeQrPage::show(services::Registry& registry, QWidget* context, std::function<void()> onGone) {
  auto* page = new LargeQrPage(registry, context->window(), std::move(onGone));
  // Going back gives the focus back to where it was, as leaving a page does.
  page->returnFocus_ = QApplication::focusWidget();
  // Qualified because the static show() hides the one of QWidget.
  page->QWidget::show();
  page->raise();
  page->smaller_->setFocus(Qt::OtherFocusReason);
  return page;
}

LargeQrPage::LargeQrPage(services::Registry& registry, QWidget* window, std::function<void()> onGone)
    : QWidget(window), registry_(registry), window_(window), onGone_(std::move(onGone)) {
  setObjectName(QStringLiteral("phone-large-qr"));
  // Without its own opaque fill the window's content would show through the page.
  setAutoFillBackground(true);
  QPalette fill = palette();
  fill.setColor(QPalette::Window, VnContext::vn(window).canvas);
  setPalette(fill);
  setGeometry(window->rect());
  // No layout of the window manages the page, so eventFilter() has to keep it as large as the
  // window.
  window->installEventFilter(this);

  const VnType type(VnContext::vn(window));
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  // Lets the column fill the viewport, so the stretches at both ends centre the content; when the
  // window is too low the content scrolls instead.
  scroll->setWidgetResizable(true);
  column_ = new QWidget;
  kit::setSeeThroughContent(*scroll, column_);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(scroll);

  auto* col = new QVBoxLayout(column_);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  col->addStretch(1);
  const phonelink::PhoneLinkState state = registry_.read(phonescreen::phoneLinkStateProvider);
  // Built even without a link, then hidden, because follow() and fitCode() use `code_` without a
  // check.
  code_ = new PairingQr(state.pairingLink.value_or(QString()), codeSizeFor(window->height()), column_);
  code_->setObjectName(QStringLiteral("phone-large-qr-code"));
  code_->setVisible(state.pairingLink.has_value());
  col->addWidget(code_, 0, Qt::AlignHCenter);
  col->addSpacing(kGap);
  col->addWidget(kit::makeStyledLabel(PhoneCopy::largeQrTitle, type.bodyLarge(), column_), 0, Qt::AlignHCenter);
  col->addSpacing(kGap);
  smaller_ = new kit::VnSecondaryButton(PhoneCopy::showSmaller, column_);
  smaller_->setObjectName(QStringLiteral("phone-show-smaller"));
  smaller_->setAction([this] { back(); });
  col->addWidget(smaller_, 0, Qt::AlignHCenter);
  col->addSpacing(kHintGap);
  col->addWidget(kit::makeStyledLabel(PhoneCopy::pressEscToGoBack, type.helper(), column_), 0, Qt::AlignHCenter);
  col->addStretch(1);

  registry_.watch(phonescreen::phoneLinkStateProvider, this,
                  [this](const phonelink::PhoneLinkState& s) { follow(s); });
  // Applies the state read above, so a page opened when no code is to be shown already schedules
  // its own removal.
  follow(state);
}

// Runs after remove() and also when the window deletes its children, so `onGone_` is told in both
// cases. It is emptied before the call and can't run twice.
LargeQrPage::~LargeQrPage() {
  if (window_) window_->removeEventFilter(this);
  if (auto gone = std::exchange(onGone_, {})) gone();
}

// Needs both the view and a link to stay open. `leaving_` is never reset, so a later state with a
// link doesn't call off a removal already scheduled.
void LargeQrPage::follow(const phonelink::PhoneLinkState& state) {
  if (state.view != PairingView::showingCode || !state.pairingLink) {
    leaveAfterFrame();
    return;
  }
  code_->setLink(*state.pairingLink);
  code_->setVisible(true);
}

// Shares `leaving_` with leaveAfterFrame(): whichever comes first wins, and Escape does nothing
// while a removal waits for its frame.
void LargeQrPage::back() {
  if (leaving_) return;
  leaving_ = true;
  remove();
}

void LargeQrPage::leaveAfterFrame() {
  if (leaving_) return;
  leaving_ = true;
  afterFrame(registry_, this, [this] { remove(); });
}

// Hiding comes first, since Qt moves the focus away from a hidden widget and would undo a focus
// set earlier. Deletion is deferred because the button's action or the key handler may still be
// running on this page.
void LargeQrPage::remove() {
  // Only this page goes; whatever was put above it stays.
  hide();
  if (returnFocus_ && returnFocus_->isVisible()) returnFocus_->setFocus(Qt::OtherFocusReason);
  deleteLater();
}

void LargeQrPage::fitCode() {
  if (window_) code_->setCodeSize(codeSizeFor(window_->height()));
}

// Accepting Escape keeps it from the widgets below; other keys take the usual way to the parent.
void LargeQrPage::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    back();
    return;
  }
  QWidget::keyPressEvent(event);
}

// Only listens: the resize is passed on, and the window's rect() already has the new size here.
bool LargeQrPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && event->type() == QEvent::Resize) {
    setGeometry(window_->rect());
    fitCode();
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace vn::phone
