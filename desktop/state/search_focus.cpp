// The search focus target.
#include "desktop/state/search_focus.h"

namespace vn::state {

// Holds one focus target, the field attached last, and moves keyboard focus to it on request.
void SearchFocus::attach(QWidget* field, std::function<void()> reveal) {
  target_ = field;
  reveal_ = std::move(reveal);
  if (field) field->setObjectName(QString::fromLatin1(kLabel));
}

void SearchFocus::detach(QWidget* field) {
  // A field that leaves late must not clear the one that replaced it.
  if (target_ != field) return;
  target_ = nullptr;
  reveal_ = nullptr;
}

void SearchFocus::requestFocus() {
  if (!target_) return;
  if (reveal_) reveal_();
  // The callback may have detached or destroyed the field.
  if (!target_) return;
  target_->setFocus(Qt::ShortcutFocusReason);
}

const services::Provider<std::shared_ptr<SearchFocus>> searchFocusProvider{
    "searchFocusProvider", [](services::Ref&) { return std::make_shared<SearchFocus>(); }};

}  // namespace vn::state
