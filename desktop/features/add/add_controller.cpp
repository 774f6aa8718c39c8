// The add controller's hand-over and the Add audiobook dialog's frame.
#include "desktop/features/add/add_controller.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "desktop/state/navigation.h"
#include "desktop/theme/vn_context.h"
#include "shared/core/diagnostics/error_hooks.h"

namespace vn::add {

namespace {

// Shows the Add audiobook dialog and holds the paths handed to it. Paths go into the controller's
// state through addDropped, and the label in the dialog's body watches that state and lists them
// one per line. Opening goes through the modal notifier, and a dialog opened with `pick` asks the
// controller for the picker once the event loop runs again.
constexpr QSize kSize{720, 560};

class PendingList final : public QLabel {
 public:
  PendingList(services::Registry& registry, QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("add-pending"));
    setWordWrap(true);
    registry.watch(addControllerProvider, this, [this](const AddState& s) { show(s); });
    // Fills the label with paths handed over before the dialog was opened, without waiting for the
    // next change.
    show(registry.read(addControllerProvider));
  }

 private:
  void show(const AddState& s) {
    const auto type = desktoptheme::VnTypeContext::type(this);
    setFont(type.body().font());
    setText(s.pending.join(QLatin1Char('\n')));
  }
};

modal::VnModal::BodyBuilder dialogBody(services::Registry& registry) {
  // The builder keeps a reference to the registry, which must outlive it.
  return [&registry](QWidget* parent) {
    auto* body = new QWidget(parent);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(24, 8, 24, 24);
    column->addWidget(new PendingList(registry, body));
    column->addStretch(1);
    return body;
  };
}

}  // namespace

QCoro::Task<void> AddController::addDropped(QStringList paths) {
  if (paths.isEmpty() || busy()) co_return;
  // Replaces the earlier paths instead of adding to them and leaves the phase alone, so a
  // hand-over by itself does not make the controller busy.
  setState(AddState{state().phase, std::move(paths)});
}

QCoro::Task<void> AddController::pickAndAdd() { co_return; }

// Carries the pending paths over, since setState replaces the whole state.
void AddController::setPhase(AddPhase phase) { setState(AddState{phase, state().pending}); }

const services::NotifierProvider<AddController> addControllerProvider{
    "addControllerProvider", [](services::Ref&) { return std::make_shared<AddController>(); }};

void openAddAudiobook(services::Registry& registry, bool pick) {
  registry.notifier(state::modalProvider)->open(state::AddAudiobookModalRequest{pick});
}

AddAudiobookModal::AddAudiobookModal(services::Registry& registry, std::function<void()> close, bool pick,
                                     QWidget* parent)
    : VnModal(QStringLiteral("Add audiobook"), std::move(close), dialogBody(registry), kSize, parent), pick_(pick) {
  setObjectName(QStringLiteral("add-audiobook-modal"));
  if (!pick) return;
  // The picker starts after the dialog's first frame, unless the flow is busy.
  QTimer::singleShot(0, this, [&registry] {
    // The phase is checked when the timer fires, not when the dialog is built, as it can change in
    // between. The timer is dropped if the dialog is destroyed first.
    auto controller = registry.notifier(addControllerProvider);
    if (!controller->busy()) diagnostics::runDetached(controller->pickAndAdd());
  });
}

}  // namespace vn::add
