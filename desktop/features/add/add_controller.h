// The add flow as the main window reaches it: the Add audiobook dialog, the
// controller that takes dropped or handed-over paths, and the operation that
// opens the dialog. (The add flow's scanning, review and import replace the
// controller's hand-over and the dialog's body.)
#pragma once

#include <QCoro/QCoroTask>
#include <QStringList>

#include <functional>

#include "desktop/features/modal/vn_modal.h"
#include "shared/core/services/registry.h"

namespace vn::add {

enum class AddPhase { idle, picking, scanning, importing };

struct AddState {
  AddPhase phase = AddPhase::idle;
  // The paths of the last hand-over, in the order given.
  QStringList pending;
  bool operator==(const AddState&) const = default;
};

class AddController final : public services::Notifier<AddState> {
 public:
  AddController() : Notifier(AddState{}) {}
  // While picking, scanning or importing.
  bool busy() const { return state().phase != AddPhase::idle; }
  // Takes the paths as if they had been dropped on the window; ignores an
  // empty list and any list while busy. Completes when handed over.
  QCoro::Task<void> addDropped(QStringList paths);
  // Starts the file picker unless busy.
  QCoro::Task<void> pickAndAdd();
  void setPhase(AddPhase phase);
};

extern const services::NotifierProvider<AddController> addControllerProvider;

// Opens the Add audiobook dialog; with `pick` it starts the file picker.
void openAddAudiobook(services::Registry& registry, bool pick = false);

class AddAudiobookModal final : public modal::VnModal {
 public:
  AddAudiobookModal(services::Registry& registry, std::function<void()> close, bool pick, QWidget* parent = nullptr);
  bool pick() const { return pick_; }

 private:
  bool pick_;
};

}  // namespace vn::add
