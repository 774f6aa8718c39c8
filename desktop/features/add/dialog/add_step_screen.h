// What the add dialog asks of each of its step screens.
#pragma once

#include <QWidget>

#include <functional>

#include "desktop/features/add/add_controller.h"

namespace vn::add {

class AddStepScreen : public QWidget {
 public:
  using QWidget::QWidget;
  // Called with every new add state of the screen's step, and when the
  // dialog's compact mode changes.
  virtual void showState(const AddState& state) = 0;
  virtual void setCompact(bool compact) = 0;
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
