// The card that keeps a background add visible.
#include "desktop/features/add/dialog/add_progress_flyout.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "desktop/features/add/dialog/add_controls.h"
#include "desktop/features/add/dialog/add_dialog_rules.h"
#include "desktop/features/transcription/start_flow.h"
#include "desktop/state/corner_flyout.h"
#include "desktop/state/navigation.h"
#include "desktop/theme/vn_context.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/overlays/keep_clear.h"
#include "desktop/ui/kit/paint/vn_icon.h"
#include "desktop/ui/kit/paint/vn_paint.h"
#include "desktop/ui/kit/panes/vn_indicators.h"
#include "shared/core/diagnostics/error_hooks.h"

namespace vn::add {

using desktoptheme::VnContext;
using desktoptheme::VnTypeContext;

namespace {

// The one flyout a registry shows, gone with the registry.
const services::Provider<std::shared_ptr<QPointer<AddProgressFlyout>>> shownFlyoutProvider{
    "addShownFlyoutProvider", [](services::Ref&) { return std::make_shared<QPointer<AddProgressFlyout>>(); }};

// A fixed 28 by 28 sign at the left of the card, switched by rebuild() through setMark(). A
// running batch gets a bare folder glyph, a finished one a filled disc with a tick or an
// exclamation mark on it.
class FlyoutIcon final : public QWidget {
 public:
  enum class Mark { importing, added, nothingAdded };
  explicit FlyoutIcon(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("flyout-icon"));
    setFixedSize(28, 28);
  }
  void setMark(Mark mark) {
    mark_ = mark;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& palette = VnContext::vn(this);
    if (mark_ == Mark::importing) {
      paintAddGlyph(p, glyphs::folder, rect(), 20, palette.accent);
      return;
    }
    // A batch that added nothing is trouble: no tick of success for it.
    const bool trouble = mark_ == Mark::nothingAdded;
    p.setPen(Qt::NoPen);
    p.setBrush(trouble ? palette.danger : palette.success);
    // Taking 3 off each side of the 28 square leaves a disc 22 across.
    p.drawEllipse(QRectF(rect()).adjusted(3, 3, -3, -3));
    kit::paintIcon(p, trouble ? kit::icons::exclamation : kit::icons::check, rect(), 13, palette.onAccent);
  }

 private:
  Mark mark_ = Mark::importing;
};

}  // namespace

// The slot holds a QPointer, which turns null by itself when the widget is destroyed, so this
// answers null both before the first show() and after the flyout has gone.
AddProgressFlyout* AddProgressFlyout::current(services::Registry& registry) {
  return registry.read(shownFlyoutProvider)->data();
}

void AddProgressFlyout::show(QWidget* context, services::Registry& registry) {
  const std::shared_ptr<QPointer<AddProgressFlyout>> slot = registry.read(shownFlyoutProvider);
  if (*slot) return;
  QWidget* overlay = context ? context->window() : nullptr;
  // A null context gives no overlay. A context that is its own window is turned away because the
  // flyout has to be a child laid over some other content's window.
  if (!overlay || overlay == context) return;
  // The dismiss callback needs the flyout's own pointer, so it can only be filled in after
  // construction. The constructor already runs rebuild(), which may find nothing to show; it puts
  // the dismissal off to the event loop, by which time dismiss_ is set.
  auto* flyout = new AddProgressFlyout(registry, {}, overlay);
  QPointer<AddProgressFlyout> self(flyout);
  flyout->dismiss_ = [self, slot] {
    // Does its work once: the first call empties the slot, so a second finds it no longer matches.
    // It also leaves a newer flyout in the slot alone.
    if (!self || *slot != self) return;
    *slot = nullptr;
    self->hide();
    self->deleteLater();
  };
  flyout->slot_ = slot;
  *slot = flyout;
  // The static show() of this class hides QWidget's, hence the qualified call.
  flyout->QWidget::show();
  // The constructor placed the card while the flyout was still hidden, so reportCorner() gave a
  // reach of 0. Placing again once shown reports the real one.
  flyout->place();
}

AddProgressFlyout::AddProgressFlyout(services::Registry& registry, std::function<void()> dismiss, QWidget* overlay)
    : QWidget(overlay), registry_(registry), dismiss_(std::move(dismiss)), linger_(new QTimer(this)) {
  setObjectName(QStringLiteral("add-flyout-layer"));
  // The timer belongs to the flyout, so it can never fire on one that is gone.
  linger_->setSingleShot(true);
  linger_->setInterval(kLinger);
  // Resets the add only if the card can still be seen and the state is the one the countdown began
  // with, so an outcome that arrived in between is not thrown away.
  connect(linger_, &QTimer::timeout, this, [this] {
    auto controller = registry_.notifier(addControllerProvider);
    if (visibleCard() && controller->state() == lingeringState_) controller->reset();
  });

  card_ = new QWidget(this);
  card_->setObjectName(QStringLiteral("add-flyout"));
  card_->setAccessibleDescription(QStringLiteral("live"));
  auto* column = new QVBoxLayout(card_);
  column->setContentsMargins(16, 14, 12, 14);
  column->setSpacing(10);
  firstRow_ = new QHBoxLayout;
  firstRow_->setSpacing(10);
  icon_ = new FlyoutIcon(card_);
  firstRow_->addWidget(icon_, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  // One line each, cut with an ellipsis when the card is too narrow for it.
  headline_ = new AddText(QString(), card_, AddText::Tone::primary, true);
  headline_->setObjectName(QStringLiteral("flyout-headline"));
  detail_ = new AddText(QString(), card_, AddText::Tone::secondary, true);
  detail_->setObjectName(QStringLiteral("flyout-detail"));
  // Book titles may hold characters that look like markup. A QLabel guesses the format by default,
  // so plain text is forced to show them as written.
  for (auto* label : {headline_, detail_}) label->setTextFormat(Qt::PlainText);
  texts->addWidget(headline_);
  texts->addWidget(detail_);
  firstRow_->addLayout(texts, 1);
  column->addLayout(firstRow_);
  actions_ = new QWidget(card_);
  column->addWidget(actions_);
  bar_ = new kit::VnProgressBar(card_);
  bar_->setThickness(4);
  column->addWidget(bar_);

  // The flyout is in no layout of the window, so it has to follow the window's size itself;
  // eventFilter() calls place() on each resize.
  overlay->installEventFilter(this);
  // A modal's card may cover the corner; the card then waits out of sight,
  // its countdown running on.
  kit::floatClear(this, [this] {
    if (!leaving_) place();
  });
  registry.watch(addControllerProvider, this, [this](const AddState&) { rebuild(); });
  registry.watch(state::modalProvider, this, [this](const state::ModalState&) { rebuild(); });
  rebuild();
}

AddProgressFlyout::~AddProgressFlyout() {
  // Covers the flyout being destroyed along with its window, without dismiss_ having run. slot_ is
  // null when the flyout was built directly and not through show().
  if (slot_ && *slot_ == this) *slot_ = nullptr;
}

bool AddProgressFlyout::dialogOpen() const {
  const auto modal = registry_.read(state::modalProvider);
  return modal && std::holds_alternative<state::AddAudiobookModalRequest>(*modal);
}

// isVisibleTo() asks whether the card would show if the flyout did, so the answer does not change
// when the window itself is hidden.
bool AddProgressFlyout::visibleCard() const { return !leaving_ && !dialogOpen() && card_->isVisibleTo(this); }

bool AddProgressFlyout::lingering() const { return linger_->isActive(); }

namespace {

// The width a one-line label needs.
int lineWidth(const QLabel* label) { return label->fontMetrics().horizontalAdvance(label->text()); }

}  // namespace

// Brings the whole card in line with the add state. It runs on each change of that state or of the
// open modal, so it must cope with being called again and again: texts are overwritten, while the
// buttons are taken out and made anew.
void AddProgressFlyout::rebuild() {
  const AddState state = registry_.read(addControllerProvider);
  const auto content = flyoutContent(state);
  if (!content) {
    // Nothing to show: leave the overlay once this frame is done.
    leaving_ = true;
    linger_->stop();
    lingeringState_ = nullptr;
    card_->hide();
    reportCorner();
    // Dismissal waits for the event loop because this may be running inside the constructor or a
    // button's own handler. With this as the timer's context, the call is dropped if the flyout is
    // destroyed first.
    QTimer::singleShot(0, this, [this] {
      if (dismiss_) dismiss_();
    });
    return;
  }
  const bool open = dialogOpen();
  card_->setVisible(!open);
  syncLinger(state, !open);

  const auto type = VnTypeContext::type(this);
  headline_->setFont(type.bodyStrong().font());
  detail_->setFont(type.caption().font());
  headline_->setText(content->headline);
  detail_->setText(content->detail);
  detail_->setVisible(!content->detail.isEmpty());
  card_->setAccessibleName(content->headline);
  static_cast<FlyoutIcon*>(icon_)->setMark(content->importing      ? FlyoutIcon::Mark::importing
                                           : content->nothingAdded ? FlyoutIcon::Mark::nothingAdded
                                                                   : FlyoutIcon::Mark::added);

  // The actions: the first row's buttons after the texts, the others below.
  while (firstRow_->count() > 2) {
    // Items 0 and 1 are the icon and the texts. What follows moves up after each removal, so index
    // 2 is the right one every time round.
    auto* item = firstRow_->takeAt(2);
    if (auto* widget = item->widget()) {
      // deleteLater() acts only back in the event loop, so the old button is hidden now to keep it
      // from being drawn beside the new ones. It may also be the button whose press led here,
      // which rules out deleting it at once.
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
  // Must come before the new layout, since Qt refuses a second layout on a widget that still has
  // one.
  clearWidget(actions_);
  auto* below = new QHBoxLayout(actions_);
  // The 28 of the icon plus the 10 of spacing after it make 38, so these buttons start under the
  // texts.
  below->setContentsMargins(38, 0, 0, 0);
  below->setSpacing(8);

  auto controller = registry_.notifier(addControllerProvider);
  auto openDialog = [this] { registry_.notifier(state::modalProvider)->open(state::AddAudiobookModalRequest{false}); };
  // Picks the handler by the action's key. A key not named here falls through to reset(), which is
  // what closes the card after a batch.
  auto actionOf = [this, controller, openDialog](const FlyoutAction& action) -> std::function<void()> {
    if (action.key == QLatin1String("flyout-show") || action.key == QLatin1String("flyout-see-why")) return openDialog;
    if (action.key == QLatin1String("flyout-stop")) return [controller] { controller->cancelImport(); };
    if (action.key == QLatin1String("flyout-transcribe-now")) return [this] { transcribeNow(); };
    if (action.key == QLatin1String("flyout-transcribe-later"))
      return [controller] { diagnostics::runDetached(controller->answerTranscribe(false)); };
    return [controller] { controller->reset(); };  // Dismiss
  };
  int belowCount = 0;
  for (size_t i = 0; i < content->actions.size(); ++i) {
    const auto& action = content->actions[i];
    const bool last = i + 1 == content->actions.size();
    // After a batch the last action becomes the cross. With three actions, the first two are text
    // buttons below, belowCount ends at 2 and the third sits in the first row. During an import
    // the cross is the stop action and everything stays in the first row.
    const bool iconButton = !content->importing ? last : action.key == QLatin1String("flyout-stop");
    QWidget* button = nullptr;
    if (iconButton) {
      auto* cross = new kit::VnIconButton(kit::icons::close, action.text, card_);
      cross->setOnPressed(actionOf(action));
      button = cross;
    } else {
      auto* text = new kit::VnTextButton(action.text, content->importing ? card_ : actions_);
      text->setOnPressed(actionOf(action));
      button = text;
    }
    if (!action.key.isEmpty()) button->setObjectName(action.key);
    // Shown now rather than when the layout gets to it, so place() below
    // already counts its room.
    button->show();
    if (content->importing || iconButton) {
      firstRow_->addWidget(button, 0, Qt::AlignTop);
    } else {
      below->addWidget(button);
      ++belowCount;
    }
  }
  below->addStretch(1);
  actions_->setVisible(belowCount > 0);
  bar_->setVisible(content->fraction.has_value());
  if (content->fraction) bar_->setValue(*content->fraction);
  place();
}

void AddProgressFlyout::syncLinger(const AddState& state, bool visible) {
  if (flyoutLingers(state, visible)) {
    // A rebuild for the same state, say after some modal opened, must not start the countdown
    // afresh. A different state that lingers does get the full time again.
    if (lingeringState_ == state && linger_->isActive()) return;
    lingeringState_ = state;
    linger_->start();
    return;
  }
  linger_->stop();
  lingeringState_ = nullptr;
}

void AddProgressFlyout::transcribeNow() {
  auto controller = registry_.notifier(addControllerProvider);
  // The confirmation may still be waiting when the flyout is gone, so the coroutine holds a
  // guarded pointer to it and reaches the registry directly, not through this.
  QPointer<QWidget> context(this);
  services::Registry* registry = &registry_;
  AddController::StartOne startOne = [context, registry](repositories::Book book,
                                                         std::function<QCoro::Task<void>()> start) -> QCoro::Task<bool> {
    QCoro::Task<bool> confirming =
        transcription::confirmAndStart(context, *registry, book.duration, std::move(start), book.title);
    co_return co_await std::move(confirming);
  };
  diagnostics::runDetached(controller->answerTranscribe(true, std::move(startOne)));
}

void AddProgressFlyout::place() {
  QWidget* overlay = parentWidget();
  if (!overlay) return;
  card_->adjustSize();
  const int texts = std::max(lineWidth(headline_), lineWidth(detail_));
  // Adds what the elided texts lack to the card's natural width. With a hint of 300, a headline
  // label 200 wide and a text needing 290, it wants 390; a text needing 500 would want 600 and is
  // held at 440.
  const int wanted = std::clamp(card_->sizeHint().width() + std::max(0, texts - headline_->width()), kMinWidth,
                                kMaxWidth);
  // A narrow window overrides the minimum: one 340 wide leaves 308, less than kMinWidth.
  const int width = std::min(wanted, std::max(0, overlay->width() - kRight));
  const int height = card_->heightForWidth(width) > 0 ? card_->heightForWidth(width) : card_->sizeHint().height();
  // In a window 1200 wide, a card of 390 starts at x 778. The area it may use leaves kTop free at
  // both the top and the bottom.
  kit::placeClear(this, QRect(overlay->width() - kRight - width, kTop, width, height),
                  QRect(0, kTop, overlay->width(), std::max(0, overlay->height() - 2 * kTop)), !leaving_);
  card_->setGeometry(rect());
  reportCorner();
}

void AddProgressFlyout::reportCorner() {
  const bool shows = !leaving_ && !isHidden() && card_->isVisibleTo(this);
  // QRect::bottom() is one less than top plus height, hence the 1: a card at 56 that is 100 high
  // reaches 156. Zero says the corner is free.
  registry_.notifier(state::cornerFlyoutProvider)->reach(shows ? geometry().bottom() + 1 : 0);
}

bool AddProgressFlyout::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) place();
  return QWidget::eventFilter(watched, event);
}

// The flyout draws the box and card_ lies over it with the contents, so nothing may be drawn while
// card_ is hidden. The half pixel inset puts a one pixel border line on whole pixels.
void AddProgressFlyout::paintEvent(QPaintEvent*) {
  if (!card_->isVisible()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& palette = VnContext::vn(this);
  kit::drawBox(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, palette.popover, palette.border);
}

}  // namespace vn::add
