// The Add audiobook dialog.
#include "desktop/features/add/dialog/add_dialog.h"

#include <QBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <cmath>

#include "desktop/services/add/add_controller.h"
#include "desktop/features/add/dialog/add_controls.h"
#include "desktop/features/add/dialog/add_progress_flyout.h"
#include "desktop/features/add/dialog/add_step_screen.h"
#include "desktop/state/navigation.h"
#include "desktop/theme/vn_context.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/paint/vn_icon.h"
#include "desktop/ui/kit/paint/vn_paint.h"
#include "shared/core/diagnostics/error_hooks.h"

namespace vn::add {

using desktoptheme::VnContext;
using desktoptheme::VnTypeContext;

// ---- the step indicator ----

namespace {

// sizeHint and paintEvent both build on these two sizes and walk the dots in the same way; a
// change to the spacing in one must be made in the other.
constexpr qreal kDot = 24;
constexpr qreal kNameGap = 8;

}  // namespace

AddStepIndicator::AddStepIndicator(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("add-steps"));
  setAccessibleName(addStepLabel(step_));
}

void AddStepIndicator::setStep(AddStep step) {
  step_ = step;
  // The dots and names are painted, not child widgets, so the accessible name is what tells
  // assistive tools the current step.
  setAccessibleName(addStepLabel(step));
  // In compact form only the current step's name is shown, so moving to another step can change
  // the width needed.
  updateGeometry();
  update();
}

void AddStepIndicator::setCompact(bool compact) {
  if (compact == compact_) return;
  compact_ = compact;
  updateGeometry();
  update();
}

bool AddStepIndicator::showsName(int dot) const { return !compact_ || dot == static_cast<int>(step_); }

qreal AddStepIndicator::nameWidth(int dot) const {
  // Rounded up to whole pixels and measured in the label style that paintEvent draws with, so a
  // name is not cut by a fraction of a pixel.
  return std::ceil(kit::measureText(addStepName(static_cast<AddStep>(dot)), VnTypeContext::type(this).label()).width());
}

// In full form the dots take 72 and the two gaps 2 * (28 + 16) = 88, plus 8 and the text width for
// each name. In compact form the gaps take 2 * (12 + 16) = 56 and one name is added. The final 2
// covers the pixel left free at each end, as painting starts at x = 1.
QSize AddStepIndicator::sizeHint() const {
  qreal width = 0;
  for (int dot = 0; dot < 3; ++dot) {
    if (dot > 0) width += (compact_ ? 12 : 28) + 2 * kNameGap;
    width += kDot;
    if (showsName(dot)) width += kNameGap + nameWidth(dot);
  }
  return {static_cast<int>(std::ceil(width)) + 2, 32};
}

void AddStepIndicator::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& palette = VnContext::vn(this);
  const auto type = VnTypeContext::type(this);
  const qreal cy = height() / 2.0;
  qreal x = 1;
  for (int dot = 0; dot < 3; ++dot) {
    if (dot > 0) {
      const qreal line = compact_ ? 12 : 28;
      p.fillRect(QRectF(x + kNameGap, cy - 0.5, line, 1), palette.border);
      x += line + 2 * kNameGap;
    }
    const auto state = stepDotState(dot, step_);
    // Inset by half the 1.5 pen, so the stroked circle still measures 24 across.
    const QRectF circle(x + 0.75, cy - kDot / 2 + 0.75, kDot - 1.5, kDot - 1.5);
    const bool lit = state != StepDotState::todo;
    p.setPen(QPen(lit ? palette.accent : palette.border, 1.5));
    p.setBrush(state == StepDotState::current ? palette.accent : QColor(Qt::transparent));
    p.drawEllipse(circle);
    auto figure = type.captionStrong();
    figure.color = state == StepDotState::current ? palette.onAccent
                   : state == StepDotState::done  ? palette.accent
                                                  : palette.textMuted;
    // Finished steps show a check mark; the others show their number counted from 1.
    const QString mark = state == StepDotState::done ? QString(QChar(0x2713)) : QString::number(dot + 1);
    kit::drawText(p, circle, Qt::AlignCenter, mark, figure);
    x += kDot;
    if (showsName(dot)) {
      auto name = type.label();
      name.color = lit ? palette.textPrimary : palette.textMuted;
      const qreal w = nameWidth(dot);
      // The text gets one spare pixel, but x moves on by w alone, which keeps the total in line
      // with sizeHint.
      kit::drawText(p, QRectF(x + kNameGap, 0, w + 1, height()), Qt::AlignLeft | Qt::AlignVCenter,
                    addStepName(static_cast<AddStep>(dot)), name);
      x += kNameGap + w;
    }
  }
}

// ---- the body: the step screen of the flow's state ----

class AddDialogBody final : public QWidget {
 public:
  AddDialogBody(AddStepContext context, QWidget* parent) : QWidget(parent), context_(std::move(context)) {
    setObjectName(QStringLiteral("add-body"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
  }

  AddStepScreen* screen() const { return screen_; }
  std::optional<AddStep> step() const { return step_; }

  // Swaps the screen only when the state belongs to another step. Further states of the same step
  // go to the existing screen, so it is not rebuilt on each progress update.
  void show(const AddState& state, bool compact) {
    const AddStep step = addStepOf(state);
    // screen_ is a QPointer, so this covers the first call as well as a screen that has been
    // destroyed elsewhere.
    if (!screen_ || step_ != step) {
      // Hidden at once: the deferred delete may wait for an outer event loop.
      if (screen_) {
        screen_->hide();
        screen_->deleteLater();
      }
      screen_ = step == AddStep::choose   ? makeChooseStep(context_, this)
                : step == AddStep::review ? makeReviewStep(context_, this)
                                          : makeProgressStep(context_, this);
      step_ = step;
      // A new screen has missed earlier setCompact calls, so it gets the current form before it is
      // laid out and shown its state.
      screen_->setCompact(compact);
      layout()->addWidget(screen_);
    }
    screen_->showState(state);
  }

  void setCompact(bool compact) {
    if (screen_) screen_->setCompact(compact);
  }

 private:
  // Kept for the body's lifetime, because every change of step builds a new screen from it.
  AddStepContext context_;
  QPointer<AddStepScreen> screen_;
  std::optional<AddStep> step_;
};

// ---- the dialog ----

namespace {

constexpr QSize kInitialSize{1140, 720};

}  // namespace

AddAudiobookModal::AddAudiobookModal(services::Registry& registry, std::function<void()> close, bool pick,
                                     QWidget* parent)
    : VnModal(
          QStringLiteral("Add audiobook"), [this] { closeDialog(); },
          [this, &registry](QWidget* bodyParent) -> QWidget* {
            // Uses the registry parameter rather than registry_, since the VnModal base is
            // constructed before that member is bound.
            AddStepContext context;
            context.registry = &registry;
            context.close = [this] { closeDialog(); };
            context.startAdd = [this] { return startAdd(); };
            return new AddDialogBody(std::move(context), bodyParent);
          },
          kInitialSize, parent),
      registry_(registry),
      dismiss_(std::move(close)),
      pick_(pick) {
  // The cast is unchecked and relies on the factory above returning an AddDialogBody; a different
  // body type must change both places.
  body_ = static_cast<AddDialogBody*>(body());
  setObjectName(QStringLiteral("add-modal"));

  // The header's row: the indicator goes before the close button, and a rule under it.
  auto* column = qobject_cast<QVBoxLayout*>(card()->layout());
  // Without the expected column and header row the indicator and rule are left out, which is why
  // later uses of steps_ test it first.
  if (auto* header = column ? qobject_cast<QHBoxLayout*>(column->itemAt(0)->layout()) : nullptr) {
    steps_ = new AddStepIndicator(card());
    header->insertWidget(1, steps_);
    header->insertSpacing(2, 12);
    column->insertWidget(1, new AddRule(false, card()));
  }

  registry.watch(addControllerProvider, this, [this](const AddState& s) { follow(s); });
  // Shows the state the flow is already in, without waiting for its next change. It must run after
  // steps_ and body_ are set, or follow would have nothing to update.
  follow(registry.read(addControllerProvider));

  if (!pick) return;
  // The picker starts after the dialog's first frame, unless the flow is busy.
  QTimer::singleShot(0, this, [this] {
    auto controller = registry_.notifier(addControllerProvider);
    // Whether the flow is busy is checked when the timer fires, not when the dialog is built. With
    // this as the timer's context, nothing runs if the dialog is gone by then.
    if (!controller->busy()) diagnostics::runDetached(controller->pickAndAdd());
  });
}

void AddAudiobookModal::follow(const AddState& state) {
  if (steps_) steps_->setStep(addStepOf(state));
  if (body_) body_->show(state, compact_);
}

bool AddAudiobookModal::startAdd() {
  auto controller = registry_.notifier(addControllerProvider);
  // A refusal leaves the dialog open and returns false to the step screen, with no flyout and no
  // navigation.
  if (!controller->confirmAdd()) return false;
  AddProgressFlyout::show(this, registry_);
  registry_.notifier(state::navigationProvider)->go(state::Destination::library);
  // Comes last because dismissing may take the dialog down: the flyout still needs this, and the
  // navigation needs registry_.
  if (dismiss_) dismiss_();
  return true;
}

// Both the modal's own close and the step screens' close arrive here. A running import is left
// alone and handed to the flyout; in any other state the flow is reset. startAdd calls dismiss_
// directly and so skips that reset.
void AddAudiobookModal::closeDialog() {
  auto controller = registry_.notifier(addControllerProvider);
  if (stateAs<AddImporting>(controller->state())) {
    AddProgressFlyout::show(this, registry_);
  } else {
    controller->reset();
  }
  if (dismiss_) dismiss_();
}

void AddAudiobookModal::resizeEvent(QResizeEvent* event) {
  const AddDialogGeometry geometry = addDialogGeometry(size());
  setCardSize(geometry.size);
  // The first resize has no valid old size, so the form is passed on then even if it equals the
  // initial compact_. Later resizes pass it on only when it changes.
  if (geometry.compact != compact_ || !event->oldSize().isValid()) {
    compact_ = geometry.compact;
    if (steps_) steps_->setCompact(compact_);
    if (body_) body_->setCompact(compact_);
  }
  VnModal::resizeEvent(event);
}

}  // namespace vn::add
