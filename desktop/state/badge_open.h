// The badge the Badges pane shows, and the way a toast, the log or the
// unlock card opens it: the profile modal on its Badges section.
#pragma once

#include "shared/core/services/registry.h"

#include <QString>

#include <functional>
#include <optional>

namespace vn::state {

// The badge whose detail the Badges pane shows. Cleared whenever the modal
// request becomes anything but a profile request.
class SelectedBadge : public services::Notifier<std::optional<QString>> {
 public:
  SelectedBadge() : Notifier(std::nullopt) {}
  void select(std::optional<QString> code) { setState(std::move(code)); }
};
extern const services::NotifierProvider<SelectedBadge> selectedBadgeProvider;

// Selects the badge (none clears the selection) and opens the profile modal
// on its Badges section.
using BadgeOpener = std::function<void(std::optional<QString>)>;
extern const services::Provider<BadgeOpener> badgeOpenerProvider;

}  // namespace vn::state
