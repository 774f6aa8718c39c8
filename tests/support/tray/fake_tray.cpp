// The recording tray fakes.
#include "tests/support/tray/fake_tray.h"

namespace vn::tray::test {

// The SIGNAL text must match the signal's normalized signature, or receivers() counts zero.
int FakeTrayPlatform::listeners() const { return receivers(SIGNAL(event(vn::tray::TrayEvent))); }

void FakeTrayWindow::hide() {
  // A failed hide logs nothing.
  if (failHide) throw std::runtime_error("the window cannot hide");
  *log << "window:hide";
}

}  // namespace vn::tray::test
