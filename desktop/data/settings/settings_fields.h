// The settings record's fields in one table: a change merges, a load reads
// and a save writes by walking it, so a new field is named here once, beside
// its members in AppSettings and SettingsChanges.
#pragma once

#include "desktop/data/settings/app_settings.h"
#include "desktop/data/settings/settings_keys.h"

#include <concepts>

namespace vn::settings {

// One field: its member in the record, its member in a change (null: the
// desktop screens never change it) and the desktop key it is stored under
// (null: a view of a shared preference, which the repository loads and saves
// by hand).
template <class T>
struct SettingsField {
  T AppSettings::*value;
  std::optional<T> SettingsChanges::*change;
  const char* key;
};

// The fields up to the speech engine's own, in the order a save writes
// them; the save hands the engine the settings once they are written.
template <class Visit>
void forEachFieldUpToTheEngine(Visit&& visit) {
  visit(SettingsField<ThemePreference>{&AppSettings::theme, &SettingsChanges::theme, nullptr});
  visit(SettingsField<prefs::AccessibilityProfile>{&AppSettings::profile, &SettingsChanges::profile, nullptr});
  visit(SettingsField<ProfileFonts>{&AppSettings::fonts, &SettingsChanges::fonts, nullptr});
  visit(SettingsField<double>{&AppSettings::defaultSpeed, &SettingsChanges::defaultSpeed, nullptr});
  visit(SettingsField<bool>{&AppSettings::visionBold, nullptr, keys::kVisionBold});
  visit(SettingsField<bool>{&AppSettings::sidebarExpanded, &SettingsChanges::sidebarExpanded, keys::kSidebarExpanded});
  visit(SettingsField<int>{&AppSettings::skipBackSeconds, &SettingsChanges::skipBackSeconds, keys::kSkipBack});
  visit(SettingsField<int>{&AppSettings::skipForwardSeconds, &SettingsChanges::skipForwardSeconds, keys::kSkipForward});
  visit(SettingsField<bool>{&AppSettings::volumeBoost, &SettingsChanges::volumeBoost, keys::kVolumeBoost});
  visit(SettingsField<bool>{&AppSettings::playFromHere, &SettingsChanges::playFromHere, keys::kPlayFromHere});
  visit(SettingsField<bool>{&AppSettings::useGpu, &SettingsChanges::useGpu, keys::kUseGpu});
  visit(SettingsField<QString>{&AppSettings::engineModel, &SettingsChanges::engineModel, keys::kEngineModel});
}

// The fields after the engine's, in the order a save writes them.
template <class Visit>
void forEachFieldAfterTheEngine(Visit&& visit) {
  visit(SettingsField<bool>{&AppSettings::autoTranscribe, &SettingsChanges::autoTranscribe, keys::kAutoTranscribe});
  visit(SettingsField<bool>{&AppSettings::notifyTranscription, &SettingsChanges::notifyTranscription,
                            keys::kNotifyTranscription});
  visit(SettingsField<bool>{&AppSettings::notifyImport, &SettingsChanges::notifyImport, keys::kNotifyImport});
  visit(SettingsField<bool>{&AppSettings::remindersEnabled, &SettingsChanges::remindersEnabled,
                            keys::kRemindersEnabled});
  visit(SettingsField<bool>{&AppSettings::notifyInactivity, &SettingsChanges::notifyInactivity,
                            keys::kNotifyInactivity});
  visit(SettingsField<bool>{&AppSettings::notifyStreak, &SettingsChanges::notifyStreak, keys::kNotifyStreak});
  visit(SettingsField<bool>{&AppSettings::notifyBadges, &SettingsChanges::notifyBadges, keys::kNotifyBadges});
  visit(SettingsField<int>{&AppSettings::quietStart, &SettingsChanges::quietStart, keys::kQuietStart});
  visit(SettingsField<int>{&AppSettings::quietEnd, &SettingsChanges::quietEnd, keys::kQuietEnd});
}

template <class Visit>
void forEachSettingsField(Visit&& visit) {
  forEachFieldUpToTheEngine(visit);
  forEachFieldAfterTheEngine(visit);
}

// The types a desktop key holds.
template <class T>
concept KeyedSettingType = std::same_as<T, bool> || std::same_as<T, int> || std::same_as<T, QString>;

}  // namespace vn::settings
