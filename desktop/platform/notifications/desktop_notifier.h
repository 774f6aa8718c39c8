// The desktop notifier: shows one notification outside the window and says
// whether it was shown; and its provider.
#pragma once

#include "shared/core/services/registry.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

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

// The silent notifier by default; the real set puts the freedesktop one here.
extern const services::Provider<std::shared_ptr<DesktopNotifier>> desktopNotifierProvider;

}  // namespace vn::notifications
