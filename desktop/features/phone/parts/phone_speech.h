// How many settings phone panes are on screen: an open pane speaks its own
// announcements, so the phone toasts stay silent while the count is 1 or
// more.
#pragma once

#include "shared/core/services/registry.h"

#include <memory>

namespace vn::phonescreen {

class PhoneSpeech {
 public:
  // Each answers the count before the change.
  int paneShown() { return panes_++; }
  int paneGone() { return panes_--; }
  int panes() const { return panes_; }

 private:
  int panes_ = 0;
};

extern const services::Provider<std::shared_ptr<PhoneSpeech>> phoneSpeechProvider;

}  // namespace vn::phonescreen
