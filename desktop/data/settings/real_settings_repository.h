// The settings over the preference store. Some live under desktop keys of
// their own; the others are views of what the reader, the player and the
// shared core keep through their preference notifiers (reading profile,
// per-profile read-along font and playback speed, dark mode, read-along dark
// mode, reading overlay, speech model, user profile), converted both ways.
#pragma once

#include "desktop/data/settings/app_settings.h"
#include "desktop/data/settings/settings_keys.h"

#include <functional>

namespace vn::settings {

class RealSettingsRepository : public SettingsRepository {
 public:
  // Reads and writes through the preference notifiers of `registry`; `streak`
  // answers the current listening streak in days; `engineSettings` (may be
  // empty) is handed the settings at the end of each load and save, so the
  // engine follows them.
  RealSettingsRepository(services::Registry& registry, std::function<int()> streak,
                         std::function<void(const AppSettings&)> engineSettings = {});
  AppSettings load() override;
  UserProfile profile() override;
  // Compares with a fresh load and writes only what differs, in a fixed
  // order, each write awaited before the next. A failing write ends the save
  // with its error; the writes before it stay.
  QCoro::Task<void> save(AppSettings settings) override;
  QCoro::Task<void> updateProfile(std::optional<companion::CompanionSpec> companion,
                                  std::optional<QString> displayName) override;

 private:
  services::Registry& registry_;
  std::function<int()> streak_;
  std::function<void(const AppSettings&)> engineSettings_;
};

}  // namespace vn::settings
