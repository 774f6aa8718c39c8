// The settings over the preference store. Some live under desktop keys of
// their own; the others are views of what the reader, the player and the
// shared core keep through their preference notifiers (reading profile,
// per-profile read-along font and playback speed, dark mode, read-along dark
// mode, reading overlay, speech model, user profile), converted both ways.
#pragma once

#include "desktop/data/settings/app_settings.h"

#include <functional>

namespace vn::settings {

// The desktop keys of the settings record.
namespace keys {
inline constexpr char kThemeSystem[] = "desktop_theme_system";
inline constexpr char kSidebarExpanded[] = "desktop_sidebar_expanded";
inline constexpr char kSkipBack[] = "desktop_skip_back_seconds";
inline constexpr char kSkipForward[] = "desktop_skip_forward_seconds";
inline constexpr char kVolumeBoost[] = "desktop_volume_boost";
inline constexpr char kPlayFromHere[] = "desktop_play_from_here";
inline constexpr char kUseGpu[] = "desktop_use_gpu";
inline constexpr char kEngineModel[] = "desktop_engine_model";
inline constexpr char kVisionBold[] = "vision_bold";
inline constexpr char kAutoTranscribe[] = "desktop_auto_transcribe";
inline constexpr char kNotifyTranscription[] = "desktop_notify_transcription";
inline constexpr char kNotifyImport[] = "desktop_notify_import";
inline constexpr char kRemindersEnabled[] = "smart_notifications_enabled";
inline constexpr char kNotifyInactivity[] = "notif_inactivity_enabled";
inline constexpr char kNotifyStreak[] = "notif_streak_risk_enabled";
inline constexpr char kNotifyBadges[] = "notif_milestone_enabled";
inline constexpr char kQuietStart[] = "notif_quiet_start";
inline constexpr char kQuietEnd[] = "notif_quiet_end";
}  // namespace keys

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
