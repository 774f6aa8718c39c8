// The badge the Badges pane shows, and its opener.
#include "desktop/state/badge_open.h"

#include "desktop/state/navigation.h"

namespace vn::state {

// Ties the chosen badge to the profile modal: the opener stores the code and requests the modal,
// and the watch drops the selection once the modal closes or turns into another kind of request.
const services::NotifierProvider<SelectedBadge> selectedBadgeProvider{
    "selectedBadgeProvider", [](services::Ref& ref) {
      auto selected = std::make_shared<SelectedBadge>();
      SelectedBadge* raw = selected.get();
      ref.registry().watch(modalProvider, raw, [raw](const ModalState& request) {
        if (!request || !std::holds_alternative<ProfileModalRequest>(*request)) raw->select(std::nullopt);
      });
      return selected;
    }};

const services::Provider<BadgeOpener> badgeOpenerProvider{
    "badgeOpenerProvider", [](services::Ref& ref) -> BadgeOpener {
      services::Registry* registry = &ref.registry();
      return [registry](std::optional<QString> code) {
        // Selected first, so the code is already in place when the modal request goes out.
        registry->notifier(selectedBadgeProvider)->select(std::move(code));
        registry->notifier(modalProvider)->open(ProfileModalRequest{ProfileSection::badges});
      };
    }};

}  // namespace vn::state
