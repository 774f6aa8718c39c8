// The quit prompt's notifier, providers, prompt and host.
#include "desktop/features/quit/quit_prompt.h"

#include "desktop/ui/kit/layout/clear_layout.h"
#include "desktop/ui/modal/vn_modal.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_motion.h"
#include "desktop/theme/vn_type.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/paint/vn_icon.h"
#include "desktop/ui/kit/panes/vn_panes.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/services/inert_defaults.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace vn::quit {

using desktoptheme::VnContext;
using desktoptheme::VnMotion;
using desktoptheme::VnType;

// Runs the quit prompt from its state to its widgets. The notifier holds whether the prompt is
// open and whether a quit is under way; QuitPromptHost watches it and builds a fresh prompt in an
// animated slot on opening, then fades the slot out on closing. The prompt lists the running work
// and its buttons go back to the notifier, so the widgets never close themselves. Once quitting is
// set, open and cancel return early, which keeps the prompt up while the quit action runs.
void QuitPromptNotifier::open() {
  if (state().quitting) return;
  setState({true, false});
}

void QuitPromptNotifier::cancel() {
  if (state().quitting) return;
  setState({false, false});
}

QuitPromptState QuitPromptNotifier::quitting() {
  setState({true, true});
  return state();
}

const services::NotifierProvider<QuitPromptNotifier> quitPromptProvider{
    "quitPromptProvider", [](services::Ref&) { return std::make_shared<QuitPromptNotifier>(); }};

// The default is a coroutine that ends at once, so the Quit button can start it like a real
// action.
const services::Provider<QuitAction> quitActionProvider{
    "quitActionProvider", [](services::Ref&) -> QuitAction { return []() -> QCoro::Task<void> { co_return; }; }};
VN_INERT_DEFAULT(quitActionProvider)

QuitItem nothingRunning() { return {RunKind::idle, QStringLiteral("Nothing is running.")}; }

const services::Provider<std::vector<QuitItem>> quitItemsProvider{
    "quitItemsProvider", [](services::Ref&) { return std::vector<QuitItem>{nothingRunning()}; }};
VN_INERT_DEFAULT(quitItemsProvider)

int quitPromptHeight(int lines) { return std::clamp(208 + 62 * (std::max(lines, 1) - 1), 208, 600); }

namespace {

constexpr int kWidth = 560;
constexpr int kInset = 24;  // as the frame's title

// The switch has no default, so a compiler can warn about a kind without an icon; the return after
// it covers a value outside the enum.
kit::VnIcon iconOf(RunKind kind) {
  switch (kind) {
    case RunKind::transcription: return kit::VnIcon{0x201C};
    case RunKind::phone: return kit::VnIcon{0x260E};
    case RunKind::downloads: return kit::VnIcon{0x21E9};
    case RunKind::importing: return kit::icons::book;
    case RunKind::playing: return kit::VnIcon{0x266B};
    case RunKind::idle: return kit::icons::check;
  }
  return kit::icons::check;
}

// An icon of 16 drawn in the secondary text colour.
class LineIcon final : public QWidget {
 public:
  LineIcon(kit::VnIcon icon, QWidget* parent) : QWidget(parent), icon_(icon) { setFixedSize(16, 20); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // The colour is looked up at each paint, so a repaint after a theme change picks up the new
    // one.
    kit::paintIcon(p, icon_, QRectF(0, 2, 16, 16), 16, VnContext::vn(this).textSecondary);
  }

 private:
  kit::VnIcon icon_;
};

class QuitPrompt final : public modal::VnModal {
 public:
  // The card's height comes from the number of items before the base is built, so it reads the
  // registry parameter, as the member is not set yet. The registry is held by reference and must
  // outlive the prompt.
  QuitPrompt(services::Registry& registry, QWidget* parent)
      : VnModal(QStringLiteral("Quit Varnolet?"), [&registry] { registry.notifier(quitPromptProvider)->cancel(); }, {},
                QSize(kWidth, quitPromptHeight(static_cast<int>(registry.read(quitItemsProvider).size()))), parent),
        registry_(registry) {
    setObjectName(QStringLiteral("quit-prompt"));
    setScrollable(false);
    // This must come before the calls below: buildBody creates the lines widget and both buttons
    // that fillLines and applyQuitting use.
    showSection(-1, [this](QWidget* host) { return buildBody(registry_, host); });
    registry_.watch(quitItemsProvider, this, [this](const std::vector<QuitItem>& items) {
      fillLines(items);
      // The card grows with the list: three lines give 208 + 62 * 2 = 332. Eight would give 642
      // and are held at 600, where the scroll area takes over.
      setCardSize(QSize(kWidth, quitPromptHeight(static_cast<int>(items.size()))));
    });
    registry_.watch(quitPromptProvider, this, [this](const QuitPromptState& s) { applyQuitting(s.quitting); });
    // The present values are applied directly, so the prompt starts out right without waiting for
    // a change.
    fillLines(registry_.read(quitItemsProvider));
    applyQuitting(registry_.read(quitPromptProvider).quitting);
  }

 protected:
  // Quit is the default button: Return presses it, unless the focus is on
  // another button, which takes its own Return.
  void keyPressEvent(QKeyEvent* event) override {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter on the number pad carries the keypad modifier, which is masked out; with Shift, Ctrl
    // or Alt the key goes to the base class.
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
      event->accept();
      // While the quit runs the key is still taken but does not start it a second time.
      if (!confirm_->busy()) confirm_->activate();
      return;
    }
    VnModal::keyPressEvent(event);
  }

 private:
  QWidget* buildBody(services::Registry& registry, QWidget* host) {
    auto* body = new QWidget(host);
    auto* column = new QVBoxLayout(body);
    // The frame puts a sectionless body at the card's edges; the lines and
    // buttons stand in line with the title instead.
    column->setContentsMargins(kInset, 0, kInset, kInset);
    column->setSpacing(16);
    auto* scroll = new QScrollArea(body);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Neither the viewport nor the lines widget paints a background, so the card shows through.
    scroll->viewport()->setAutoFillBackground(false);
    lines_ = new QWidget(scroll->viewport());
    lines_->setAutoFillBackground(false);
    new QVBoxLayout(lines_);
    scroll->setWidget(lines_);
    // The stretch gives the list the spare height and keeps the buttons at the bottom.
    column->addWidget(scroll, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = new kit::VnSecondaryButton(QStringLiteral("Cancel"), body);
    cancel_->setObjectName(QStringLiteral("quit-cancel"));
    confirm_ = new kit::VnPrimaryButton(QStringLiteral("Quit"), body);
    confirm_->setObjectName(QStringLiteral("quit-confirm"));
    services::Registry* r = &registry;
    cancel_->setAction([r] { r->notifier(quitPromptProvider)->cancel(); });
    confirm_->setAction([r] {
      // The state is set to quitting before the action starts, so a cancel arriving meanwhile has
      // no effect. The action is read at the press, and its task runs detached because a click
      // handler cannot wait for it.
      r->notifier(quitPromptProvider)->quitting();
      diagnostics::runDetached(r->read(quitActionProvider)());
    });
    buttons->addWidget(cancel_);
    buttons->addSpacing(8);
    buttons->addWidget(confirm_);
    column->addLayout(buttons);
    return body;
  }

  // Rebuilds the whole list for each change. Clearing the layout also takes out the closing
  // stretch, so it is added again at the end to keep the lines at the top.
  void fillLines(const std::vector<QuitItem>& items) {
    auto* column = static_cast<QVBoxLayout*>(lines_->layout());
    kit::clearLayout(column, kit::LayoutWidgets::retire);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    const VnType type(VnContext::vn(lines_));
    for (std::size_t i = 0; i < items.size(); ++i) {
      auto* line = new QWidget(lines_);
      line->setObjectName(QStringLiteral("quit-line-%1").arg(i));
      auto* row = new QHBoxLayout(line);
      row->setContentsMargins(0, 0, 0, 0);
      row->setSpacing(12);
      row->addWidget(new LineIcon(iconOf(items[i].kind), line), 0, Qt::AlignTop);
      auto* text = kit::makeStyledLabel(items[i].text, type.body().withSize(14), line, true);
      text->setObjectName(QStringLiteral("quit-line-text"));
      row->addWidget(text, 1);
      line->setAccessibleName(items[i].text);
      column->addWidget(line);
    }
    column->addStretch(1);
  }

  // Works one way only, as the notifier has no step back from quitting. The busy mark on Quit is
  // also what keyPressEvent checks.
  void applyQuitting(bool quitting) {
    if (!quitting) return;
    cancel_->setAction({});
    confirm_->setBusy(true);
  }

  services::Registry& registry_;
  QWidget* lines_ = nullptr;
  kit::VnSecondaryButton* cancel_ = nullptr;
  kit::VnPrimaryButton* confirm_ = nullptr;
};

// The switch animation the prompt's frame follows, as the modal layer runs it.
class PromptSlot final : public QWidget {
 public:
  explicit PromptSlot(QWidget* parent) : QWidget(parent), animation_(new QVariantAnimation(this)) {
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    // Provided in the constructor, so it is in place before the prompt is built inside the slot.
    modal::VnModalAnimation::provide(this, animation_);
    new QVBoxLayout(this);
    layout()->setContentsMargins(0, 0, 0, 0);
  }
  // Plays the animation one way and calls done at its end. The callback is connected after the
  // stop, and each call with one adds a connection, so a slot should be given a callback once.
  void run(QAbstractAnimation::Direction direction, std::chrono::milliseconds duration, std::function<void()> done = {}) {
    animation_->stop();
    animation_->setDirection(direction);
    // At least 1 ms, so that the two ends stay different times for the jump below: 1 going
    // forward, 0 going backward.
    animation_->setDuration(std::max<int>(1, static_cast<int>(duration.count())));
    if (done) connect(animation_, &QVariantAnimation::finished, this, std::move(done));
    if (duration.count() == 0) {
      animation_->setCurrentTime(direction == QAbstractAnimation::Forward ? animation_->duration() : 0);
      // Setting the time on a stopped animation does not emit finished, so it is emitted by hand
      // for done to run without motion too.
      emit animation_->finished();
      return;
    }
    animation_->start();
  }

 private:
  QVariantAnimation* animation_;
};

}  // namespace

QuitPromptHost::QuitPromptHost(services::Registry& registry, QWidget* parent) : QWidget(parent), registry_(registry) {
  setObjectName(QStringLiteral("quit-prompt-host"));
  empty_ = new QWidget(this);
  empty_->setObjectName(QStringLiteral("no-quit-prompt"));
  empty_->setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  registry_.watch(quitPromptProvider, this, [this](const QuitPromptState& s) { follow(s.open); });
  // With the state closed this returns at once, so the empty widget and the mouse setting above
  // are already the closed state.
  follow(registry_.read(quitPromptProvider).open);
}

void QuitPromptHost::follow(bool open) {
  // A state change that keeps the prompt open, such as quitting, must not build a second one. If
  // the prompt widget has been destroyed while open, it is built again.
  if (open == open_ && (open ? prompt_ != nullptr : true)) return;
  open_ = open;
  if (open) {
    auto* slot = new PromptSlot(this);
    slot->setGeometry(0, kTop, width(), std::max(0, height() - kTop));
    // The slot is the prompt's parent from the start, so the prompt is built under the slot's
    // animation.
    prompt_ = new QuitPrompt(registry_, slot);
    slot->layout()->addWidget(prompt_);
    slot_ = slot;
    slot->show();
    slot->raise();
    slot->run(QAbstractAnimation::Forward, VnMotion::of(this, std::chrono::milliseconds(180)));
    // The prompt takes the focus so that Return reaches its keyPressEvent.
    prompt_->setFocus(Qt::OtherFocusReason);
  } else if (slot_) {
    auto* leaving = static_cast<PromptSlot*>(slot_.data());
    leaving->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPointer<QWidget> gone = leaving;
    // Without motion this callback runs inside run itself, so the slot is deleted later and not on
    // the spot.
    leaving->run(QAbstractAnimation::Backward, VnMotion::of(this, std::chrono::milliseconds(120)), [gone] {
      if (!gone) return;
      gone->hide();
      gone->deleteLater();
    });
    // Cleared while the old slot still fades, so opening again within that time makes a new slot
    // and leaves the old one to finish.
    slot_ = nullptr;
    prompt_ = nullptr;
  }
  empty_->setVisible(!open);
  // Without the prompt the pointer goes through to the shell below.
  setAttribute(Qt::WA_TransparentForMouseEvents, !open);
}

void QuitPromptHost::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  empty_->setGeometry(rect());
  if (slot_) slot_->setGeometry(0, kTop, width(), std::max(0, height() - kTop));
}

}  // namespace vn::quit
