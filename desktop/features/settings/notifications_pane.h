// Settings > Notifications: whether the system lets the app show
// notifications, a link to the system's settings, every notification switch,
// the reminder hour, days and nudge, the quiet hours, and a test
// notification.
#pragma once

#include "desktop/features/settings/settings_layout.h"

#include <optional>
#include <vector>

namespace vn::notifications {

// The hours the reading-reminder list offers, ascending: outside the quiet
// hours (all when start equals end), plus `current`.
std::vector<int> reminderHours(int quietStart, int quietEnd, int current);
// "12:00 am", "9:00 am", "12:00 pm", "5:00 pm".
QString hourLabel(int hour);

class NotificationsPane final : public settingspanes::RebuildingPane {
 public:
  static constexpr double kDisabledOpacity = 0.45;
  static constexpr char kTestTitle[] = "Varnolet";
  static constexpr char kTestBody[] = "Notifications are working. You can turn them off in Settings.";

  explicit NotificationsPane(services::Registry& registry, QWidget* parent = nullptr);
  std::optional<bool> probeResult() const { return probe_; }

 protected:
  void build(QVBoxLayout* column) override;

 private:
  void sendTest();

  std::optional<bool> probe_;
  std::optional<QString> testResult_;
};

}  // namespace vn::notifications
