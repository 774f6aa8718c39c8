// When the desktop holds its notifications back: in the user's quiet hours,
// read afresh from the preference store each time, and while the main window
// has the focus.
#pragma once

#include <QDateTime>

#include <functional>

namespace vn::prefs {
class PreferenceStore;
}

namespace vn::notifications {

struct QuietHours {
  int start = 22;
  int end = 8;
  // "notif_quiet_start" and "notif_quiet_end"; their defaults without a store.
  static QuietHours of(const prefs::PreferenceStore* store);
  bool contains(const QDateTime& time) const;
};

// The window-focus query, asked safely: an error counts as not focused.
bool windowFocused(const std::function<bool()>& windowInFront);

// Quiet at `now`, or else the window has the focus.
bool suppressedAt(const prefs::PreferenceStore* store, const QDateTime& now,
                  const std::function<bool()>& windowInFront);

}  // namespace vn::notifications
