// The focus target of the library's and the store's search fields, which the
// shell's search key moves keyboard focus to.
#pragma once

#include <QPointer>
#include <QWidget>

#include "shared/core/services/registry.h"

namespace vn::state {

class SearchFocus {
 public:
  static constexpr const char* kLabel = "pill-search";

  // The field that takes focus; it carries the label as its name.
  void attach(QWidget* field);
  void detach(QWidget* field);
  QWidget* target() const { return target_; }
  bool hasFocus() const { return target_ && target_->hasFocus(); }
  void requestFocus();

 private:
  QPointer<QWidget> target_;
};

// Kept for the process.
extern const services::Provider<std::shared_ptr<SearchFocus>> searchFocusProvider;

}  // namespace vn::state
