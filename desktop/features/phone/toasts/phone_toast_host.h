// The phone toasts: a host the shell keeps in its window stack for the whole
// run turns the phone link's events into short toasts (paired, with an undo
// while it is still possible; unpaired; a phone's book ready or failed),
// spoken for screen readers unless the phone pane is on screen and speaks
// for itself. It draws nothing of its own and lets the pointer through.
#pragma once

#include "desktop/data/phone/link/phone_link.h"
#include "desktop/data/repositories/app_providers.h"

#include <QWidget>

#include <memory>

namespace vn::services {
class Registry;
}
namespace vn::phonescreen {
class PhoneSpeech;
}

namespace vn::phone {

// "Undo is no longer available. …" in the information tone.
void showUndoTooLate(QWidget* context);

class PhoneToastHost final : public QWidget {
 public:
  explicit PhoneToastHost(services::Registry& registry, QWidget* parent = nullptr);

 private:
  void show(const phonelink::PhoneLinkEvent& event);
  void undo();

  services::Registry& registry_;
  std::shared_ptr<phonelink::PhoneLink> link_;
  std::shared_ptr<phonescreen::PhoneSpeech> speech_;
  repositories::Clock now_;
};

}  // namespace vn::phone
