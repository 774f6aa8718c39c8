// DesktopToastService: the sender every rule notification goes through. It
// words each kind of notification from the copy of the user's language, holds
// it back while the engines' suppression says so (quiet hours, the window in
// front), and otherwise hands it to the desktop notifier. Each answers what
// was shown, or none when nothing was.
#pragma once

#include "shared/core/notifications/notification_service.h"
#include "shared/core/notifications/rule_env.h"

#include <functional>
#include <memory>

namespace vn::notifications {

class DesktopNotifier;

class DesktopToastService final : public NotificationService {
 public:
  DesktopToastService(std::shared_ptr<prefs::PreferenceStore> preferences, std::shared_ptr<DesktopNotifier> notifier,
                      std::function<bool()> suppressed);

  QCoro::Task<std::optional<NotificationSent>> notifyEngagement(QString body, NotificationCopy copy,
                                                                std::optional<QString> payload) override;
  QCoro::Task<std::optional<NotificationSent>> notifyGoalPacing(int done, int target);
  QCoro::Task<std::optional<NotificationSent>> notifyUnplayedImport(QString title, QString bookId);
  QCoro::Task<std::optional<NotificationSent>> notifyBookCompleted(QString title, QString bookId);
  QCoro::Task<std::optional<NotificationSent>> sendRule(RuleMessage message);

 private:
  QCoro::Task<std::optional<NotificationSent>> send(CopyText text, std::optional<QString> payload, QString localeTag);

  std::shared_ptr<DesktopNotifier> notifier_;
  std::function<bool()> suppressed_;
};

}  // namespace vn::notifications
