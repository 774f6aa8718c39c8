// The focus target of the library's and the store's search fields, which the
// shell's search key moves keyboard focus to.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

#include "shared/core/services/registry.h"

namespace vn::state {

class SearchFocus {
 public:
  static constexpr const char* kLabel = "pill-search";

  // The field that takes focus; it carries the label as its name. `reveal`
  // runs before the field takes the focus, for a page that can cover its
  // own field (a book laid over a list).
  void attach(QWidget* field, std::function<void()> reveal = {});
  void detach(QWidget* field);
  QWidget* target() const { return target_; }
  bool hasFocus() const { return target_ && target_->hasFocus(); }
  void requestFocus();

 private:
  QPointer<QWidget> target_;
  std::function<void()> reveal_;
};

// Kept for the process.
extern const services::Provider<std::shared_ptr<SearchFocus>> searchFocusProvider;

}  // namespace vn::state
