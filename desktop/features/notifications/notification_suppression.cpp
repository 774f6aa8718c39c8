// The quiet hours and the focus query of the desktop's notifications.
#include "desktop/features/notifications/notification_suppression.h"

#include "desktop/data/settings/real_settings_repository.h"
#include "shared/core/notifications/quiet_hours.h"
#include "shared/core/prefs/preference_store.h"

namespace vn::notifications {

namespace {

// A missing store and a missing key both end in the fallback, so callers need no null check of
// their own.
int hourPref(const prefs::PreferenceStore* store, const char* key, int fallback) {
  if (!store) return fallback;
  return static_cast<int>(store->getInt(QString::fromLatin1(key)).value_or(fallback));
}

}  // namespace

// Nothing is cached, so a changed setting counts from the next check on.
QuietHours QuietHours::of(const prefs::PreferenceStore* store) {
  return {hourPref(store, settings::keys::kQuietStart, kDefaultQuietStart),
          hourPref(store, settings::keys::kQuietEnd, kDefaultQuietEnd)};
}

// Only the local hour is compared, so 21:59 is judged as 21.
bool QuietHours::contains(const QDateTime& time) const {
  return isQuietHour(time.toLocalTime().time().hour(), start, end);
}

bool windowFocused(const std::function<bool()>& windowInFront) {
  try {
    // An empty std::function tests false, so a missing query counts as not focused without being
    // called.
    return windowInFront && windowInFront();
  } catch (...) {
    return false;
  }
}

bool suppressedAt(const prefs::PreferenceStore* store, const QDateTime& now,
                  const std::function<bool()>& windowInFront) {
  // The window is not asked at all during quiet hours.
  return QuietHours::of(store).contains(now) || windowFocused(windowInFront);
}

}  // namespace vn::notifications
