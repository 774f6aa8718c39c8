// The preference keys the desktop settings are stored under.
#pragma once

namespace vn::settings::keys {

// Holds the stored names that the settings table attaches to its fields. A saved value is found
// again only by its exact text, so renaming a string leaves the old value unread. The theme field
// carries no key in that table, so walking the table does not reach this one.
inline constexpr char kThemeSystem[] = "desktop_theme_system";
inline constexpr char kSidebarExpanded[] = "desktop_sidebar_expanded";
inline constexpr char kSkipBack[] = "desktop_skip_back_seconds";
inline constexpr char kSkipForward[] = "desktop_skip_forward_seconds";
inline constexpr char kVolumeBoost[] = "desktop_volume_boost";
inline constexpr char kPlayFromHere[] = "desktop_play_from_here";
inline constexpr char kUseGpu[] = "desktop_use_gpu";
inline constexpr char kEngineModel[] = "desktop_engine_model";
// The table gives this key's field no member in a change, so merging a change leaves it alone.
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

}  // namespace vn::settings::keys
