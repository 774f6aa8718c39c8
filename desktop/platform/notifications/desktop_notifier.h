// The desktop notifier: shows one notification outside the window and says
// whether it was shown.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace vn::notifications {

class DesktopNotifier {
 public:
  virtual ~DesktopNotifier() = default;
  // True when the notification was shown; false when notifications are
  // unavailable or the system refused it. Never throws.
  virtual QCoro::Task<bool> show(QString title, QString body) = 0;
};

// Shows nothing and answers false: the default before the real set.
class SilentNotifier final : public DesktopNotifier {
 public:
  QCoro::Task<bool> show(QString, QString) override { co_return false; }
};

}  // namespace vn::notifications
