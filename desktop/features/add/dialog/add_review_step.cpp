#include <QBoxLayout>

#include "desktop/features/add/dialog/add_controls.h"
#include "desktop/features/add/dialog/add_step_screen.h"

namespace vn::add {

namespace {

class ReviewStep final : public AddStepScreen {
 public:
  ReviewStep(const AddStepContext& context, QWidget* parent) : AddStepScreen(parent), context_(context) {
    setObjectName(QStringLiteral("review-step"));
    new QVBoxLayout(this);
  }
  void showState(const AddState&) override {}
  void setCompact(bool) override {}

 private:
  AddStepContext context_;
};

}  // namespace

AddStepScreen* makeReviewStep(const AddStepContext& context, QWidget* parent) { return new ReviewStep(context, parent); }

}  // namespace vn::add
