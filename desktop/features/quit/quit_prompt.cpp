// The quit prompt's notifier.
#include "desktop/features/quit/quit_prompt.h"

namespace vn::quit {

void QuitPromptNotifier::open() {
  if (state().quitting) return;
  setState({true, false});
}

void QuitPromptNotifier::cancel() {
  if (state().quitting) return;
  setState({false, false});
}

void QuitPromptNotifier::beginQuit() { setState({state().open, true}); }

const services::NotifierProvider<QuitPromptNotifier> quitPromptProvider{
    "quitPromptProvider", [](services::Ref&) { return std::make_shared<QuitPromptNotifier>(); }};

}  // namespace vn::quit
