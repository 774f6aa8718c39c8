// The Add audiobook dialog: the frame with its step indicator, the step
// screens chosen by the add flow's state, and how it closes or hands a
// running import to the progress flyout.
#pragma once

#include <functional>

#include "desktop/features/add/dialog/add_dialog_rules.h"
#include "desktop/ui/modal/vn_modal.h"
#include "shared/core/services/registry.h"

namespace vn::add {

class AddDialogBody;

// The three dots of "Choose", "Review" and "Add", one element for assistive technology.
class AddStepIndicator final : public QWidget {
 public:
  explicit AddStepIndicator(QWidget* parent = nullptr);
  void setStep(AddStep step);
  void setCompact(bool compact);
  AddStep step() const { return step_; }
  bool compact() const { return compact_; }
  // Whether dot `dot` shows its name beside it.
  bool showsName(int dot) const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  qreal nameWidth(int dot) const;
  AddStep step_ = AddStep::choose;
  bool compact_ = false;
};

class AddAudiobookModal final : public modal::VnModal {
 public:
  AddAudiobookModal(services::Registry& registry, std::function<void()> close, bool pick, QWidget* parent = nullptr);
  bool pick() const { return pick_; }
  bool compact() const { return compact_; }
  AddStepIndicator* steps() const { return steps_; }
  AddDialogBody* dialogBody() const { return body_; }

  // Confirms the review: on success the flyout takes over, the window goes
  // to the Library and the dialog closes. False when there was nothing to add.
  bool startAdd();
  // Closes the dialog; a running import stays visible in the flyout, any
  // other flow not busy goes back to idle.
  void closeDialog();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void follow(const AddState& state);

  services::Registry& registry_;
  std::function<void()> dismiss_;
  bool pick_;
  bool compact_ = false;
  AddStepIndicator* steps_ = nullptr;
  AddDialogBody* body_ = nullptr;
};

}  // namespace vn::add
