#include <QBoxLayout>

#include "desktop/features/add/dialog/add_controls.h"
#include "desktop/features/add/dialog/add_step_screen.h"

namespace vn::add {

namespace {

class ProgressStep final : public AddStepScreen {
 public:
  ProgressStep(const AddStepContext& context, QWidget* parent) : AddStepScreen(parent), context_(context) {
    setObjectName(QStringLiteral("progress-step"));
    new QVBoxLayout(this);
  }
  void showState(const AddState&) override {}
  void setCompact(bool) override {}

 private:
  AddStepContext context_;
};

}  // namespace

AddStepScreen* makeProgressStep(const AddStepContext& context, QWidget* parent) { return new ProgressStep(context, parent); }

}  // namespace vn::add
