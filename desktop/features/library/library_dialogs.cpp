// The library dialogs' frame, presenter and the two confirmations.
#include "desktop/features/library/library_dialogs.h"

#include <QApplication>
#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

#include "desktop/features/library/library_card.h"
#include "desktop/features/library/library_copy.h"
#include "desktop/features/library/path_text.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_motion.h"
#include "desktop/theme/vn_type.h"
#include "desktop/ui/formatting/format.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/paint/vn_paint.h"
#include "desktop/ui/kit/panes/vn_panes.h"
#include "desktop/ui/kit/text/vn_text.h"
#include "desktop/ui/kit/overlays/window_dialogs.h"

namespace vn::libraryscreen {

using desktoptheme::VnContext;
using desktoptheme::VnMotion;
using desktoptheme::VnTypeContext;

namespace {

// Caps the frame's width, and is also what the barrier uses for a dialog that sets no maximum of
// its own.
constexpr int kMaxWidth = 520;
constexpr qreal kScaleFrom = 0.96;

// The barrier's transition, eased out.
qreal shownOf(const QVariantAnimation* transition) {
  // The animation runs evenly from 0 to 1 and is eased only here, so the scrim and the dialog
  // follow the same curve. Halfway through, the result is already 1 - 0.5 cubed = 0.875. An easing
  // curve set on the animation itself would be applied on top of this one.
  return QEasingCurve(QEasingCurve::OutCubic).valueForProgress(std::clamp(transition->currentValue().toDouble(), 0.0, 1.0));
}
// Space kept free between the dialog and each edge of the window.
constexpr int kOutside = 24;
constexpr int kInner = LibraryDialogFrame::kInner;
constexpr int kActionsGap = 24;
// The scrolling text keeps at least this much of itself; a window too low
// for it and the buttons scrolls the text, not the buttons.
constexpr int kLeastScroll = 120;
constexpr int kMostScroll = 600;

// A fixed-height spacer made as a widget, because the frame takes its body as a list of widgets.
// It has no parent until the frame's layout adopts it.
QWidget* gap(int height) {
  auto* box = new QWidget;
  box->setFixedHeight(height);
  return box;
}

QLabel* wrapped(const QString& text, const theme::VnTextStyle& style, const QString& key = {}) {
  auto* label = kit::makeStyledLabel(text, style);
  label->setWordWrap(true);
  if (!key.isEmpty()) label->setObjectName(key);
  return label;
}

QWidget* oneLine(const QString& text, const theme::VnTextStyle& style) { return new kit::VnEllipsisText(text, style); }

// The casts give both branches a common type; without them the two unrelated pointer types could
// not meet in one conditional expression. The key becomes the object name by which the button can
// be found.
kit::VnButtonBase* button(bool primary, const QString& key, const QString& label, std::function<void()> action) {
  kit::VnButtonBase* b = primary ? static_cast<kit::VnButtonBase*>(new kit::VnPrimaryButton(label))
                                 : static_cast<kit::VnButtonBase*>(new kit::VnSecondaryButton(label));
  b->setObjectName(key);
  b->setAction(std::move(action));
  return b;
}

void fill(QWidget* dialog, QWidget* frame) {
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(frame);
}

}  // namespace

// Takes over the body and action widgets: adding them to the layouts makes them children of the
// frame's widgets, so they live as long as it does. The body scrolls beneath the title, while the
// actions keep a row of their own.
LibraryDialogFrame::LibraryDialogFrame(const QString& title, std::vector<QWidget*> body, std::vector<QWidget*> actions,
                                       QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("library-dialog"));
  setMaximumWidth(kMaxWidth);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = scroll_ = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = content_ = new QWidget;
  auto* col = new QVBoxLayout(content);
  col->setContentsMargins(kInner, kInner, kInner, kInner);
  col->setSpacing(0);
  const auto type = VnTypeContext::type(parent ? parent : this);
  auto* heading = wrapped(title, type.modalTitle(), QStringLiteral("library-dialog-title"));
  col->addWidget(heading);
  for (QWidget* w : body) col->addWidget(w);
  // The bottom margin is taken away because the button row brings its own gap on top; with both,
  // the space would add up.
  col->setContentsMargins(kInner, kInner, kInner, 0);
  kit::setSeeThroughContent(*scroll, content);
  outer->addWidget(scroll, 1);
  // The buttons sit below the scrolling text, never scrolled away with it.
  auto* row = new QHBoxLayout;
  row->setContentsMargins(kInner, kActionsGap, kInner, kInner);
  row->setSpacing(12);
  row->addStretch(1);
  for (QWidget* a : actions) row->addWidget(a);
  outer->addLayout(row);
  // Comes last, since it measures the finished layouts. No room is known yet, so only the fixed
  // limit of 600 holds until the barrier places the dialog.
  fitContent();
}

// Sets how much of the text shows without scrolling. A room of zero or less keeps the last one
// known, so a dialog whose content changed can ask for a new fit without knowing the window's
// height.
void LibraryDialogFrame::fitContent(int room) {
  if (room > 0) room_ = room;
  // Lays out the content first, so that its size hint below counts widgets that were shown or
  // hidden a moment ago.
  content_->layout()->activate();
  // The text is shown whole up to 600 px, or what the window leaves beside
  // the buttons; past that it scrolls, never below a few lines.
  int most = kMostScroll;
  if (room_ > 0) most = std::min(most, room_ - (layout()->sizeHint().height() - scroll_->sizeHint().height()));
  // Short content gets just its own height. With `most` at 400, a text of 90 gets 90 and one of
  // 700 gets 400; with `most` at 50 the long text still gets 120.
  scroll_->setMinimumHeight(std::min(content_->sizeHint().height(), std::max(kLeastScroll, most)));
  // The dialog's layouts learn of the new height now, not an event round later.
  scroll_->updateGeometry();
  updateGeometry();
}

void LibraryDialogFrame::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& palette = VnContext::vn(this);
  kit::drawBox(p, QRectF(rect()), 16, palette.canvas, palette.border);
}

// Draws the dialog at `shown` opacity, grown from 96 % about its centre.
class LibraryDialogBarrier::Reveal final : public QGraphicsEffect {
 public:
  using QGraphicsEffect::QGraphicsEffect;
  // At full opacity the effect is switched off, so the resting dialog paints directly instead of
  // through a pixmap.
  void set(qreal shown) {
    shown_ = shown;
    setEnabled(shown < 1.0);
    update();
  }

 protected:
  void draw(QPainter* painter) override {
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset);
    // The size in logical pixels; on a screen with a scale factor the raw pixmap size is larger
    // and would put the centre in the wrong place.
    const QSizeF size = pixmap.deviceIndependentSize();
    // Runs from 0.96 at 0 through 0.98 at one half to 1 when fully shown.
    const qreal scale = kScaleFrom + (1.0 - kScaleFrom) * shown_;
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // Multiplied, not set, so an opacity the painter already has is kept.
    painter->setOpacity(painter->opacity() * shown_);
    const QPointF centre = QPointF(offset) + QPointF(size.width() / 2, size.height() / 2);
    // Moving to the centre, scaling and moving back lets the dialog grow evenly on all sides;
    // scaling alone would pull it towards the painter's origin.
    painter->translate(centre);
    painter->scale(scale, scale);
    painter->translate(-centre);
    painter->drawPixmap(offset, pixmap);
    painter->restore();
  }

 private:
  qreal shown_ = 1;
};

// Covers the window as its child, holds the dialog and starts fading in at once. One animation
// serves both ways: it runs forward here and backward in leave().
LibraryDialogBarrier::LibraryDialogBarrier(QWidget* window, QWidget* dialog, std::function<void()> dismiss)
    : QWidget(window), dialog_(dialog), dismiss_(std::move(dismiss)), transition_(new QVariantAnimation(this)) {
  setObjectName(QStringLiteral("library-dialog-barrier"));
  kit::markWindowDialog(this);
  // Must be read before the dialog is shown and focused below; later it would give a widget of the
  // dialog itself, and there would be nothing to go back to.
  focusBefore_ = QApplication::focusWidget();
  // From here on the dialog is deleted together with the barrier. Setting a parent also hides a
  // widget, which is why the dialog is shown explicitly further down.
  dialog_->setParent(this);
  reveal_ = new Reveal(dialog_);
  dialog_->setGraphicsEffect(reveal_);
  transition_->setStartValue(0.0);
  transition_->setEndValue(1.0);
  const auto duration = VnMotion::of(window, kTransition);
  // At least 1 ms even when motion is off, so that time 0 (not shown) and the end (fully shown)
  // stay two different moments.
  transition_->setDuration(std::max(1, static_cast<int>(duration.count())));
  connect(transition_, &QVariantAnimation::valueChanged, this, [this] { applyTransition(); });
  // The end is watched as well as the values, so the barrier is removed at time 0 even if the last
  // step changes no value.
  connect(transition_, &QVariantAnimation::finished, this, [this] { applyTransition(); });
  setGeometry(window->rect());
  // A child isn't told when its parent is resized, so the barrier watches the window's events to
  // keep covering it.
  window->installEventFilter(this);
  place();
  // Without motion the animation never runs; it is set straight to its end, and the call after it
  // applies that state.
  if (duration.count() > 0) transition_->start();
  else transition_->setCurrentTime(transition_->duration());
  applyTransition();
  show();
  raise();
  dialog_->show();
  kit::focusWindowDialog(this);
}

void LibraryDialogBarrier::applyTransition() {
  reveal_->set(shownOf(transition_));
  update();
  // Faded out: gone.
  if (leaving_ && transition_->currentTime() == 0) {
    hide();
    deleteLater();
  }
}

// Gives input back to the window at once and then fades out; the barrier deletes itself when the
// fade ends. A second call does nothing.
void LibraryDialogBarrier::leave() {
  if (leaving_) return;
  leaving_ = true;
  // Clicks reach the window beneath while the barrier is still fading.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  restoreFocus();
  // With nowhere to go back to, the focus waits on the barrier, which takes no keys now.
  if (isAncestorOf(QApplication::focusWidget())) setFocus(Qt::OtherFocusReason);
  // Without motion no backward run would come to remove the barrier, so it goes right away. The
  // setting is read anew, as it can differ from the one at opening.
  if (VnMotion::of(this, kTransition).count() == 0) {
    hide();
    deleteLater();
    return;
  }
  // Turning the same animation round lets a dialog closed halfway fade out from where it stands:
  // 80 ms in, it takes 80 ms back. One that has finished is started again and, running backward,
  // begins at its end.
  transition_->setDirection(QAbstractAnimation::Backward);
  if (transition_->state() == QAbstractAnimation::Stopped) transition_->start();
  else if (transition_->state() == QAbstractAnimation::Paused) transition_->resume();
}

void LibraryDialogBarrier::restoreFocus() {
  // Skipped when no widget is remembered, when it is hidden, or when it lies inside the barrier,
  // where focus would keep the keys in a dialog that is going away.
  if (focusBefore_ && focusBefore_->isVisible() && !isAncestorOf(focusBefore_)) focusBefore_->setFocus(Qt::OtherFocusReason);
}

void LibraryDialogBarrier::keyPressEvent(QKeyEvent* e) {
  // Accepts every key that gets here, so none travels on to the window beneath.
  e->accept();
  // Repeats are ignored so that holding Escape after closing one dialog doesn't dismiss the next
  // one too.
  if (leaving_ || e->key() != Qt::Key_Escape || e->isAutoRepeat() || !dismiss_) return;
  // Called through a copy, because dismissing may destroy the barrier, and the member with it,
  // while the function is still running.
  auto dismiss = dismiss_;
  dismiss();
}

void LibraryDialogBarrier::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  // Covers the barrier being hidden by other ways than leave().
  restoreFocus();
}

bool LibraryDialogBarrier::eventFilter(QObject* watched, QEvent* event) {
  // The new geometry leads to resizeEvent and so to place(). Returning false lets the window
  // handle its own event as usual.
  if (watched == parent() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  return false;
}

void LibraryDialogBarrier::resizeEvent(QResizeEvent*) { place(); }

void LibraryDialogBarrier::refit() { place(); }

// Sizes and centres the dialog in the barrier. A window 1200 wide gives a dialog without its own
// maximum 520 at x = 340; one 500 wide leaves it 452. The lower bound of 0 keeps sizes from
// turning negative in a tiny window.
void LibraryDialogBarrier::place() {
  const int wanted = dialog_->maximumWidth() < QWIDGETSIZE_MAX ? dialog_->maximumWidth() : kMaxWidth;
  const int width = std::min(wanted, std::max(0, this->width() - 2 * kOutside));
  // Fitted before the height is asked for, because fitting changes the height that the dialog
  // reports.
  if (auto* frame = dialog_->findChild<LibraryDialogFrame*>()) frame->fitContent(std::max(0, this->height() - 2 * kOutside));
  // Wrapped text makes the height depend on the width. A widget that has no such rule answers -1,
  // and then its size hint counts.
  const int height = std::min(dialog_->heightForWidth(width) > 0 ? dialog_->heightForWidth(width) : dialog_->sizeHint().height(),
                              std::max(0, this->height() - 2 * kOutside));
  dialog_->setGeometry((this->width() - width) / 2, (this->height() - height) / 2, width, height);
}

void LibraryDialogBarrier::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), kit::faded(VnContext::vn(this).scrim, shownOf(transition_)));
}

void LibraryDialogBarrier::mousePressEvent(QMouseEvent* e) {
  // Presses that the dialog's own widgets ignore travel up to here as well, so the position
  // decides whether it was outside. leaving_ needs no test, as a leaving barrier gets no mouse
  // events.
  if (!dialog_->geometry().contains(e->position().toPoint()) && dismiss_) {
    auto dismiss = dismiss_;
    dismiss();
  }
}

namespace detail {

// Returns the widget that is really on screen, the barrier or the dialog itself; that one, not the
// dialog passed in, has to go to leaveLibraryDialog.
QWidget* presentLibraryDialog(QWidget* context, QWidget* dialog, std::function<void()> dismiss) {
  QWidget* window = context ? context->window() : nullptr;
  if (!window) {
    // Nowhere to show it: a window of its own.
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
    return dialog;
  }
  return new LibraryDialogBarrier(window, dialog, std::move(dismiss));
}

// Takes what presentLibraryDialog returned, which must not be null. A barrier fades out and
// deletes itself; a dialog in its own window is hidden and deleted here, deferred because the call
// may come from one of its own buttons.
void leaveLibraryDialog(QWidget* shown) {
  if (auto* barrier = dynamic_cast<LibraryDialogBarrier*>(shown)) {
    barrier->leave();
    return;
  }
  shown->hide();
  shown->deleteLater();
}

// Resumes from the event loop, so the coroutine goes on only after the handler that closed the
// dialog has returned. The coroutine must still exist by then.
void resumeLater(std::coroutine_handle<> h) {
  QTimer::singleShot(0, [h] { h.resume(); });
}

}  // namespace detail

// Builds the body from the preview. Cancel closes with no value, Delete with a DeleteChoice that
// carries the state of the tick.
DeleteConfirmDialog::DeleteConfirmDialog(DeletePreview preview, std::optional<QString> singleTitle, int offline,
                                         platform::VnPlatform platform, QWidget* parent)
    : LibraryDialog(parent) {
  setObjectName(QStringLiteral("delete-confirm-dialog"));
  const auto type = VnTypeContext::type(parent ? parent : this);
  const auto small = type.helper();
  std::vector<QWidget*> body{gap(10), wrapped(LibraryCopy::deleteBody(preview, platform, offline), type.body())};
  const qsizetype shared = preview.sharedFiles.size();
  // With no files to trash there is no list, so the note on shared files stands in the body.
  // Otherwise it goes into the list below and shows only with the tick, so it is never there
  // twice.
  if (preview.filesToTrash.isEmpty() && shared > 0) {
    body.push_back(gap(12));
    body.push_back(wrapped(LibraryCopy::sharedFilesNote(shared), small, QStringLiteral("delete-shared")));
  }
  if (!preview.filesToTrash.isEmpty()) {
    body.push_back(gap(16));
    check_ = new RoundCheckRow(LibraryCopy::recycleOptIn(platform), false, [this](bool v) { setRecycle(v); });
    check_->setObjectName(QStringLiteral("delete-recycle"));
    body.push_back(check_);
    files_ = new QWidget;
    files_->setObjectName(QStringLiteral("delete-files"));
    auto* list = new QVBoxLayout(files_);
    list->setContentsMargins(40, 8, 0, 0);
    list->setSpacing(2);
    // Names at most four files: seven give four names and "and 3 more".
    for (qsizetype i = 0; i < std::min<qsizetype>(4, preview.filesToTrash.size()); ++i)
      list->addWidget(oneLine(preview.filesToTrash[i], small));
    if (preview.filesToTrash.size() > 4) list->addWidget(oneLine(LibraryCopy::moreFiles(preview.filesToTrash.size() - 4), small));
    if (shared > 0) {
      list->addSpacing(6);
      list->addWidget(wrapped(LibraryCopy::sharedFilesNote(shared), small, QStringLiteral("delete-shared")));
    }
    // Matches the row above, which starts unticked; setRecycle shows the list.
    files_->setVisible(false);
    body.push_back(files_);
  }
  std::vector<QWidget*> actions{button(false, QStringLiteral("dialog-cancel"), QStringLiteral("Cancel"), [this] { close(std::nullopt); }),
                                button(true, QStringLiteral("dialog-confirm"), QStringLiteral("Delete"),
                                       [this] { close(DeleteChoice{recycle_}); })};
  frame_ = new LibraryDialogFrame(LibraryCopy::deleteTitle(preview.books, singleTitle), body, actions, this);
  fill(this, frame_);
}

// Keeps the tick, the file list and the answer in step, whether called by the row or from
// elsewhere. Without files to trash it only stores the value.
void DeleteConfirmDialog::setRecycle(bool recycle) {
  recycle_ = recycle;
  if (check_) check_->setValue(recycle);
  if (!files_) return;
  files_->setVisible(recycle);
  // The frame takes its content's new height, and the barrier, which sizes
  // its dialog only when it is resized itself, sizes it again.
  frame_->fitContent();
  // In a window of its own the dialog has no barrier above it, and this step is left out.
  if (auto* barrier = dynamic_cast<LibraryDialogBarrier*>(parentWidget())) barrier->refit();
}

// The namespace is spelled out because the plain name would find this method again and recurse
// without end.
QString NameOnlyDialog::shortPath(const QString& path) { return libraryscreen::shortPath(path); }

QString NameOnlyDialog::sizeText(qint64 bytes) { return formatting::formatBytes(bytes); }

// Lists files that match by name but not by size and closes with true to use them or false to
// leave them.
NameOnlyDialog::NameOnlyDialog(std::vector<RelocationMatch> matches, std::function<QString(const QString&)> titleOf,
                               QWidget* parent)
    : LibraryDialog(parent) {
  setObjectName(QStringLiteral("name-only-dialog"));
  const auto type = VnTypeContext::type(parent ? parent : this);
  std::vector<QWidget*> body{gap(10),
                             wrapped(QStringLiteral("These have the right name but not the size Varnolet recorded. They may be a "
                                                    "different recording, or the same one saved again."),
                                     type.body()),
                             gap(12)};
  // At most six matches get a row; nine give six rows and "and 3 more".
  for (size_t i = 0; i < std::min<size_t>(6, matches.size()); ++i) {
    const auto& m = matches[i];
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("name-only-match"));
    auto* col = new QVBoxLayout(row);
    col->setContentsMargins(0, 0, 0, 6);
    col->setSpacing(0);
    // Without a lookup function the book's id stands in for its title.
    col->addWidget(oneLine(titleOf ? titleOf(m.bookId) : m.bookId, type.bodyStrong()));
    col->addWidget(oneLine(shortPath(m.path) + QStringLiteral(", ") + sizeText(m.sizeBytes), type.helper()));
    body.push_back(row);
  }
  if (matches.size() > 6) body.push_back(oneLine(LibraryCopy::moreFiles(qint64(matches.size()) - 6), type.helper()));
  std::vector<QWidget*> actions{button(false, QStringLiteral("dialog-cancel"), QStringLiteral("Leave them"), [this] { close(false); }),
                                button(true, QStringLiteral("dialog-confirm"), QStringLiteral("Use these files"), [this] { close(true); })};
  // The title counts all matches, not just the rows listed.
  fill(this, new LibraryDialogFrame(LibraryCopy::nameOnlyTitle(qint64(matches.size())), body, actions, this));
}

}  // namespace vn::libraryscreen
