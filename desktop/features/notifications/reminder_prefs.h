// The user's reminder settings: the reading reminder's hour (-1: the usual
// listening hour), the days reminders may come, and the evening and weekend
// nudge. The reminder scheduler reads the same keys.
#pragma once

#include "shared/core/prefs/preference_store.h"
#include "shared/core/services/registry.h"

#include <QCoro/QCoroTask>

namespace vn::notifications {

inline constexpr char kReminderHourKey[] = "notif_reminder_hour";
inline constexpr char kDayMaskKey[] = "notif_day_mask";
inline constexpr char kRhythmKey[] = "desktop_rhythm_reminder_enabled";

struct ReminderPrefs {
  int hour = -1;       // 0..23, or -1 for the inferred hour
  int dayMask = 127;   // bit 0 Monday … bit 6 Sunday
  bool rhythm = true;
  bool operator==(const ReminderPrefs&) const = default;
};

class ReminderPrefsNotifier final : public services::Notifier<ReminderPrefs> {
 public:
  explicit ReminderPrefsNotifier(std::shared_ptr<prefs::PreferenceStore> store);
  static ReminderPrefs read(const prefs::PreferenceStore& store);
  QCoro::Task<void> setHour(int hour);
  // Weekday 1 (Monday) … 7 (Sunday); the last day that is on stays on.
  QCoro::Task<void> toggleDay(int weekday);
  QCoro::Task<void> setRhythm(bool on);

 private:
  std::shared_ptr<prefs::PreferenceStore> store_;
};

extern const services::NotifierProvider<ReminderPrefsNotifier> reminderPrefsProvider;

}  // namespace vn::notifications
