// The quit prompt's state: whether it is open and whether a quit is under
// way. The tray opens it; once quitting, it neither opens nor closes again.
#pragma once

#include "shared/core/services/registry.h"

namespace vn::quit {

struct QuitPromptState {
  bool open = false;
  bool quitting = false;
  bool operator==(const QuitPromptState&) const = default;
};

class QuitPromptNotifier final : public services::Notifier<QuitPromptState> {
 public:
  QuitPromptNotifier() : Notifier(QuitPromptState{}) {}
  // Shows the prompt unless a quit is under way.
  void open();
  // Hides the prompt unless a quit is under way.
  void cancel();
  // The prompt's Quit button: from now on the prompt stays as it is.
  void beginQuit();
};

extern const services::NotifierProvider<QuitPromptNotifier> quitPromptProvider;

}  // namespace vn::quit
