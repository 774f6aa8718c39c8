// The phone link's cell and its start after the first frame.
#include "desktop/data/phone/link/phone_link_provider.h"
#include "shared/core/services/inert_defaults.h"

#include "desktop/data/phone/link/mock_phone_link.h"
#include "desktop/state/frame_scheduler.h"
#include "shared/core/diagnostics/error_hooks.h"

namespace vn::phonelink {

const services::Provider<std::shared_ptr<PhoneLink>> phoneLinkProvider{
    "phoneLinkProvider", [](services::Ref& ref) -> std::shared_ptr<PhoneLink> {
      auto link = std::make_shared<MockPhoneLink>();
      ref.onDispose([link] { link->dispose(); });
      return link;
    }};
VN_INERT_DEFAULT(phoneLinkProvider)

const services::Provider<std::shared_ptr<void>> phoneLinkBootProvider{
    "phoneLinkBootProvider", [](services::Ref& ref) -> std::shared_ptr<void> {
      auto current = std::make_shared<bool>(true);
      ref.onDispose([current] { *current = false; });
      services::Registry* registry = &ref.registry();
      // The link is read (and so built) only then: its start reads the
      // secure storage, which must not hold up the first frame.
      ref.read(state::frameSchedulerProvider)->afterNextFrame([current, registry] {
        if (!*current) return;
        diagnostics::runDetached(registry->read(phoneLinkProvider)->start());
      });
      return current;
    }};

}  // namespace vn::phonelink
