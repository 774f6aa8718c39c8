// The bundle progress dialog over the window.
#include "desktop/features/bundle/bundle_progress_dialog.h"

#include "desktop/theme/vn_context.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/panes/vn_indicators.h"
#include "desktop/ui/kit/paint/vn_paint.h"
#include "desktop/ui/kit/panes/vn_panes.h"
#include "desktop/ui/kit/overlays/window_dialogs.h"
#include "shared/core/diagnostics/error_hooks.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace vn::bundle {

namespace {

using desktoptheme::VnContext;
using desktoptheme::VnType;

// Shows the modal progress dialog: a scrim over the whole window with a centred card on it.
// showBundleProgressDialog creates it and leaves a detached task waiting on `done`, which then
// calls finish. In between, follow carries the progress and cancellable notifiers over to the bars
// and the button, and place centres the card again when the window resizes. Pressing Cancel only
// passes the request on; the dialog stays up until the work itself ends.
constexpr qreal kCardRadius = 12;
const QString kCancel = QStringLiteral("Cancel");
const QString kCancelling = QStringLiteral("Cancelling…");

class DialogCard final : public QWidget {
 public:
  explicit DialogCard(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& palette = VnContext::vn(this);
    kit::drawBox(p, rect(), kCardRadius, palette.popover, palette.border);
  }
};

// A bar with a moving stretch, for work that has not measured itself yet.
class BusyBar final : public QWidget {
 public:
  explicit BusyBar(QWidget* parent) : QWidget(parent) {
    setFixedHeight(4);
    timer_.setInterval(16);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] {
      // A full pass takes about 83 ticks of 16 ms, some 1.3 seconds, and fmod then wraps the phase
      // to the start.
      phase_ = std::fmod(phase_ + 0.012, 1.0);
      update();
    });
    timer_.start();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& palette = VnContext::vn(this);
    const QRectF track = rect();
    kit::drawBox(p, track, track.height() / 2, palette.border);
    const qreal width = track.width() * 0.3;
    // The stretch starts just left of the track and ends just right of it, so the wrap is not
    // seen. On a track 400 wide it measures 120: phase 0 puts its left edge at -120, phase 0.5 at
    // 140, and near 1 it approaches 400.
    const qreal left = (track.width() + width) * phase_ - width;
    const QRectF stretch = QRectF(left, 0, width, track.height()).intersected(track);
    if (stretch.width() > 0) kit::drawBox(p, stretch, track.height() / 2, palette.accent);
  }

 private:
  QTimer timer_;
  qreal phase_ = 0;
};

}  // namespace

BundleProgressDialog::BundleProgressDialog(QWidget* window, QString title, std::function<void()> onCancel,
                                           std::shared_ptr<BundleProgress> progress,
                                           std::shared_ptr<BundleCancellable> cancellable)
    : QWidget(window), onCancel_(std::move(onCancel)), progress_(std::move(progress)), cancellable_(std::move(cancellable)) {
  setObjectName(QStringLiteral("bundle-progress-barrier"));
  setFocusPolicy(Qt::StrongFocus);
  kit::markWindowDialog(this);
  card_ = new DialogCard(this);
  card_->setObjectName(QStringLiteral("bundle-progress"));
  card_->setAccessibleName(title);
  card_->setMaximumWidth(kMaxWidth);
  const auto& palette = VnContext::vn(window);
  const VnType type(palette);
  auto* column = new QVBoxLayout(card_);
  column->setContentsMargins(24, 20, 24, 16);
  column->setSpacing(16);
  auto* heading = kit::makeStyledLabel(title, type.paneTitle(), card_, true);
  heading->setObjectName(QStringLiteral("bundle-progress-title"));
  column->addWidget(heading);
  busyBar_ = new BusyBar(card_);
  column->addWidget(busyBar_);
  bar_ = new kit::VnProgressBar(card_);
  bar_->setObjectName(QStringLiteral("bundle-progress-bar"));
  column->addWidget(bar_);
  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  cancel_ = new kit::VnSecondaryButton(kCancel, card_);
  cancel_->setObjectName(QStringLiteral("bundle-progress-cancel"));
  cancel_->setOnPressed([this] { pressCancel(); });
  actions->addWidget(cancel_);
  column->addLayout(actions);

  if (progress_) connect(progress_.get(), &services::NotifierBase::changed, this, [this] { follow(); });
  if (cancellable_) connect(cancellable_.get(), &services::NotifierBase::changed, this, [this] { follow(); });
  // The dialog is a child and does not resize with the window by itself, so it listens to the
  // window's events until finish removes the filter.
  window->installEventFilter(this);
  // Bars and button get their visibility first, because place measures the card by what it shows.
  follow();
  place();
  show();
  raise();
  setFocus();
}

void BundleProgressDialog::follow() {
  const std::optional<double> fraction = progress_ ? progress_->state() : std::nullopt;
  // Exactly one of the two bars is shown; without a progress object it stays the busy one.
  busyBar_->setVisible(!fraction);
  bar_->setVisible(fraction.has_value());
  if (fraction) bar_->setValue(*fraction);
  cancel_->setVisible(!cancellable_ || cancellable_->state());
}

void BundleProgressDialog::place() {
  QWidget* window = parentWidget();
  if (!window) return;
  setGeometry(window->rect());
  // Leaves 24 pixels on each side up to the maximum: a window 400 wide gives a card of 352, one
  // 1000 wide gives 480. Below 48 the width stops at 0 and does not turn negative.
  const int width = std::min(kMaxWidth, std::max(0, window->width() - 48));
  card_->setFixedWidth(width);
  card_->adjustSize();
  // The height is asked for only after the width is fixed, since it can depend on it.
  const QSize size(width, card_->sizeHint().height());
  card_->setGeometry(QRect(QPoint((window->width() - size.width()) / 2, (window->height() - size.height()) / 2), size));
}

void BundleProgressDialog::pressCancel() {
  // The flag is set before the callback runs, so onCancel_ is called at most once.
  if (cancelling_) return;
  cancelling_ = true;
  cancel_->setLabel(kCancelling);
  cancel_->setEnabled(false);
  cancel_->updateGeometry();
  // The new label changes the button's size, so the layout is brought up to date before place
  // measures the card.
  card_->layout()->activate();
  place();
  if (onCancel_) onCancel_();
}

void BundleProgressDialog::finish() {
  if (QWidget* window = parentWidget()) window->removeEventFilter(this);
  hide();
  // Deletion is left to the event loop, so a finish reached from one of the dialog's own handlers
  // does not destroy it while that handler runs.
  deleteLater();
}

bool BundleProgressDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) place();
  return QWidget::eventFilter(watched, event);
}

// The dialog stays until its work ends: Escape is swallowed.
void BundleProgressDialog::keyPressEvent(QKeyEvent* event) { event->accept(); }

// So is a press on the barrier.
void BundleProgressDialog::mousePressEvent(QMouseEvent* event) { event->accept(); }

void BundleProgressDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QColor scrim(0, 0, 0);
  scrim.setAlphaF(0.4);
  p.fillRect(rect(), scrim);
}

QPointer<BundleProgressDialog> showBundleProgressDialog(QWidget* context, std::function<void()> onCancel,
                                                        std::shared_ptr<BundleProgress> progress, QString title,
                                                        async::Promise<std::monostate> done,
                                                        std::shared_ptr<BundleCancellable> cancellable) {
  if (!context || !context->window()) return {};
  QPointer<BundleProgressDialog> dialog =
      new BundleProgressDialog(context->window(), std::move(title), std::move(onCancel), std::move(progress),
                               std::move(cancellable));
  // The pointer and the promise are passed as parameters, not captured: a coroutine keeps its
  // parameters in its frame, while captures would go with the temporary lambda at the first
  // suspension.
  diagnostics::runDetached([](QPointer<BundleProgressDialog> dialog, async::Promise<std::monostate> done) -> QCoro::Task<void> {
    QCoro::Task<void> waiting = done.wait();
    co_await std::move(waiting);
    // The window may have deleted the dialog, its child, before the work ended.
    if (dialog) dialog->finish();
  }(dialog, done));
  return dialog;
}

}  // namespace vn::bundle
