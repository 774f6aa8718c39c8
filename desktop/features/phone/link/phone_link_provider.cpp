// The phone link's cell.
#include "desktop/features/phone/link/phone_link_provider.h"

#include "desktop/features/phone/link/mock_phone_link.h"
#include "shared/core/diagnostics/error_hooks.h"

#include <QPointer>
#include <QTimer>

namespace vn::phonelink {

// Creates the one phone link and starts it from the event loop. The first cell disposes of the
// link when it is disposed itself; the boot cell watches it, queues the start and returns the same
// link.
const services::Provider<std::shared_ptr<PhoneLink>> phoneLinkProvider{
    "phoneLinkProvider", [](services::Ref& ref) -> std::shared_ptr<PhoneLink> {
      auto link = std::make_shared<MockPhoneLink>();
      ref.onDispose([link] { link->dispose(); });
      return link;
    }};

const services::Provider<std::shared_ptr<void>> phoneLinkBootProvider{
    "phoneLinkBootProvider", [](services::Ref& ref) -> std::shared_ptr<void> {
      std::shared_ptr<PhoneLink> link = ref.watch(phoneLinkProvider);
      // After the first frame: the start reads the secure storage.
      QTimer::singleShot(0, link.get(), [weak = std::weak_ptr<PhoneLink>(link)] {
        // The queued call holds the link weakly, so waiting for its turn does not keep the link
        // alive; if the link is gone by then, nothing starts.
        if (auto held = weak.lock()) diagnostics::runDetached(held->start());
      });
      return link;
    }};

}  // namespace vn::phonelink
