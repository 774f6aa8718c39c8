// The modal layer's switch and the modal for each kind of request.
#include "desktop/shell/modal_layer.h"

#include <QApplication>
#include <QVBoxLayout>

#include "desktop/features/add/dialog/add_dialog.h"
#include "desktop/features/modal/profile_modal.h"
#include "desktop/features/modal/settings_modals.h"
#include "desktop/ui/modal/vn_modal.h"
#include "desktop/shell/shortcuts_sheet.h"
#include "desktop/state/overloaded.h"
#include "desktop/theme/vn_motion.h"

namespace vn::shell {

namespace {

using state::Overloaded;

// Holds one modal and the switch animation it follows.
class ModalSlot final : public QWidget {
 public:
  // The animation is provided on the slot before any content exists, so a modal built with the
  // slot as its parent can already find it.
  explicit ModalSlot(QWidget* parent) : QWidget(parent), animation_(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("modal-slot"));
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    modal::VnModalAnimation::provide(this, animation_);
  }
  QVariantAnimation* animation() const { return animation_; }
  // Opening and closing share one 0 to 1 animation; closing plays it backward.
  void run(QAbstractAnimation::Direction direction, std::chrono::milliseconds duration) {
    animation_->stop();
    animation_->setDirection(direction);
    animation_->setDuration(std::max<int>(1, static_cast<int>(duration.count())));
    // Without motion the animation is never started, only moved to its end, and a stopped
    // animation does not report that it finished. The signal is therefore sent by hand, since
    // leave() relies on it to remove the slot. The duration is kept at 1 or more so that start and
    // end remain different times.
    if (duration.count() == 0) {
      animation_->setCurrentTime(direction == QAbstractAnimation::Forward ? animation_->duration() : 0);
      emit animation_->finished();
      return;
    }
    animation_->start();
  }
  // Call this once per slot: it installs the slot's layout, and a widget can have only one.
  void setContent(QWidget* content) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
  }

 private:
  QVariantAnimation* animation_;
};

}  // namespace

ModalLayer::ModalLayer(services::Registry& registry, QWidget* parent)
    : QWidget(parent), registry_(registry), routes_(registry.notifier(reviews::reviewTransientRouteCountProvider)) {
  setObjectName(QStringLiteral("modal-layer"));
  empty_ = new QWidget(this);
  empty_->setObjectName(QStringLiteral("no-modal"));
  empty_->setAttribute(Qt::WA_TransparentForMouseEvents);
  registry_.watch(state::modalProvider, this, [this](const state::ModalState& request) { follow(request); });
  // Handles a request that is already open when the layer is created.
  follow(registry_.read(state::modalProvider));
}

QWidget* ModalLayer::build(const state::ModalRequest& request, QWidget* slot) {
  // A modal does not remove itself. Closing goes through the modal state, whose change brings
  // follow() back to run the exit.
  auto close = [this] { registry_.notifier(state::modalProvider)->close(); };
  // There is no catch-all case here, so a new kind of request does not compile until it gets its
  // modal. The visit in follow() does have one and would silently ignore it.
  return std::visit(
      Overloaded{
          [&](const state::SettingsModalRequest& r) -> QWidget* {
            return new modal::SettingsModal(registry_, r.section, close, slot);
          },
          [&](const state::ProfileModalRequest& r) -> QWidget* { return new modal::ProfileModal(registry_, r.section, close, slot); },
          [&](const state::AddAudiobookModalRequest& r) -> QWidget* {
            return new add::AddAudiobookModal(registry_, close, r.pick, slot);
          },
          [&](const state::ShortcutsModalRequest&) -> QWidget* {
            return new ShortcutsSheet(registry_.read(platform::vnPlatformProvider), close, slot);
          },
      },
      request);
}

void ModalLayer::follow(const state::ModalState& request) {
  // The kind is the request's position in the variant, or -1 for none. Settings asked for again
  // with another section has the same kind, so the modal stays and built_ does not grow.
  const int kind = request ? static_cast<int>(request->index()) : -1;
  if (request && kind == kind_ && modal_) {
    // Same kind: the open modal takes the new request itself.
    std::visit(Overloaded{
                   [&](const state::SettingsModalRequest& r) {
                     if (auto* m = dynamic_cast<modal::SettingsModal*>(modal_.data())) m->setRequest(r.section);
                   },
                   [&](const state::ProfileModalRequest& r) {
                     if (auto* m = dynamic_cast<modal::ProfileModal*>(modal_.data())) m->setRequest(r.section);
                   },
                   [](const auto&) {},
               },
               *request);
    return;
  }
  kind_ = kind;
  // Kept because slot_ is cleared before the route observer is told. The pointer is still good
  // then even without motion, as leave() defers the deletion.
  QPointer<QWidget> previous = slot_;
  if (slot_) leave(slot_);
  slot_ = nullptr;
  modal_ = nullptr;
  if (!request && previous) routes_.didPop({previous.data(), true});
  if (request) {
    auto* slot = new ModalSlot(this);
    slot->setGeometry(rect());
    modal_ = build(*request, slot);
    ++built_;
    slot->setContent(modal_);
    slot_ = slot;
    if (previous) {
      // A swap is reported as one replacement, not as a pop and a push, so the observer sees no
      // moment without a modal between the two.
      routes_.didReplace({previous.data(), true}, {slot, true});
    } else {
      routes_.didPush({slot, true});
    }
    slot->show();
    // The old slot may still be fading out; the new one has to lie above it.
    slot->raise();
    slot->run(QAbstractAnimation::Forward, desktoptheme::VnMotion::of(this, kOpen));
  }
  empty_->setVisible(!request);
  updateInput();
}

void ModalLayer::leave(QWidget* slotWidget) {
  auto* slot = static_cast<ModalSlot*>(slotWidget);
  // Read before anything moves the focus. With no focus widget this is false, and the focus is
  // left alone.
  const bool hadFocus = slot->isAncestorOf(QApplication::focusWidget());
  // Only one exit runs at a time: a second one removes the earlier slot at once.
  if (leaving_) delete leaving_;
  leaving_ = slot;
  slot->setAttribute(Qt::WA_TransparentForMouseEvents);
  // Keys go back to the shell while the modal fades away.
  if (hadFocus && focusHome_) focusHome_->setFocus(Qt::OtherFocusReason);
  // Connected before run(), which reports the end immediately when there is no motion. The slot
  // owns the animation that sends this signal, so it is deleted later rather than inside the
  // handler.
  connect(slot->animation(), &QAbstractAnimation::finished, this, [this, gone = QPointer<QWidget>(slot)] {
    if (!gone) return;
    if (gone == leaving_) leaving_ = nullptr;
    gone->deleteLater();
    updateInput();
  });
  slot->run(QAbstractAnimation::Backward, desktoptheme::VnMotion::of(this, kClose));
}

void ModalLayer::updateInput() {
  // Without an open modal the pointer goes through to the page below.
  setAttribute(Qt::WA_TransparentForMouseEvents, !modal_);
}

void ModalLayer::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  empty_->setGeometry(rect());
  // Matching by object name reaches both the open slot and one that is leaving. The name must stay
  // the same as the one set in ModalSlot.
  for (QObject* child : children()) {
    if (auto* w = qobject_cast<QWidget*>(child); w && w->objectName() == QLatin1String("modal-slot")) w->setGeometry(rect());
  }
}

}  // namespace vn::shell
