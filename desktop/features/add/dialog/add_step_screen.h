// What the add dialog asks of each of its step screens.
#pragma once

#include <QWidget>

#include <functional>

#include "desktop/services/add/add_controller.h"

namespace vn::add {

// A step screen rebuilds with every new add state of its step and whenever
// the dialog's compact mode changes.
class AddStepScreen : public QWidget {
 public:
  using QWidget::QWidget;
  void showState(const AddState& state) {
    state_ = state;
    rebuild();
  }
  void setCompact(bool compact) {
    if (compact == compact_) return;
    compact_ = compact;
    if (state_) rebuild();
  }
  const AddState& state() const { return state_; }
  bool compact() const { return compact_; }

 protected:
  virtual void rebuild() = 0;
  // Kept from the first state on, so a screen never rebuilds without one.
  AddState state_;
  bool compact_ = false;
};

}  // namespace vn::add

namespace vn::add {

// What a step screen may call on the dialog.
struct AddStepContext {
  services::Registry* registry = nullptr;
  std::function<void()> close;      // the dialog's close operation
  std::function<bool()> startAdd;   // the review's add operation
};

AddStepScreen* makeChooseStep(const AddStepContext& context, QWidget* parent);
AddStepScreen* makeReviewStep(const AddStepContext& context, QWidget* parent);
AddStepScreen* makeProgressStep(const AddStepContext& context, QWidget* parent);

}  // namespace vn::add
