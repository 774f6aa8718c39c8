// The settings kept in the preference store: the theme choice, the sidebar
// expansion, the skip lengths, the volume boost, the transcription engine's
// model and graphics-card choice, automatic transcription of new books, and
// the user's profile.
#pragma once

#include "desktop/data/settings/app_settings.h"

#include <functional>

namespace vn::settings {

class RealSettingsRepository : public SettingsRepository {
 public:
  // Reads and writes through the preference notifiers of `registry`; `streak`
  // answers the current listening streak in days; `engineSettings` (may be
  // empty) is handed the settings after each load and save, so the engine
  // follows them.
  RealSettingsRepository(services::Registry& registry, std::function<int()> streak,
                         std::function<void(const AppSettings&)> engineSettings = {});
  AppSettings load() override;
  UserProfile profile() override;
  QCoro::Task<void> save(AppSettings settings) override;

 private:
  services::Registry& registry_;
  std::function<int()> streak_;
  std::function<void(const AppSettings&)> engineSettings_;
};

}  // namespace vn::settings
