// The settings kept in the preference store: the theme choice, the sidebar
// expansion, the skip lengths and the volume boost, and the user's profile.
#pragma once

#include "desktop/data/settings/app_settings.h"

namespace vn::settings {

class RealSettingsRepository : public SettingsRepository {
 public:
  // Reads and writes through the preference notifiers of `registry`; `streak`
  // answers the current listening streak in days.
  RealSettingsRepository(services::Registry& registry, std::function<int()> streak);
  AppSettings load() override;
  UserProfile profile() override;
  QCoro::Task<void> save(AppSettings settings) override;

 private:
  services::Registry& registry_;
  std::function<int()> streak_;
};

}  // namespace vn::settings
