// Where a notification leads: the payload grammar ("book::<id>", "book:<id>",
// "milestone::<code>", "streak::…", "yearly::…", with the log entry's rule
// code as fallback) parsed into a target, the opener that takes the user
// there, and the hook that opens what a tapped toast names.
#pragma once

#include "desktop/services/notifications/notification_log_repository.h"
#include "shared/core/services/registry.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace vn::notifications {

struct BookTarget {
  QString bookId;
  bool operator==(const BookTarget&) const = default;
};
struct BadgeTarget {
  QString code;
  bool operator==(const BadgeTarget&) const = default;
};
struct BadgesTarget {
  bool operator==(const BadgesTarget&) const = default;
};
struct InsightsTarget {
  bool operator==(const InsightsTarget&) const = default;
};
struct HomeTarget {
  bool operator==(const HomeTarget&) const = default;
};
using NotificationTarget = std::variant<BookTarget, BadgeTarget, BadgesTarget, InsightsTarget, HomeTarget>;

// The payload that opens a book: "book::" + id.
QString bookPayload(const QString& bookId);

// Pure: the text after a prefix is taken as it stands.
std::optional<NotificationTarget> targetForPayload(const std::optional<QString>& payload,
                                                   const QString& ruleCode = {});
std::optional<NotificationTarget> targetOf(const NotificationLogEntry& entry);

enum class OpenResult { opened, missing };  // missing: the book is gone
using NotificationOpener = std::function<QCoro::Task<OpenResult>(NotificationTarget)>;
extern const services::Provider<NotificationOpener> notificationOpenerProvider;

// Shows the main window and gives it the focus; failures are ignored. Without
// a host window it does nothing.
extern const services::Provider<std::function<void()>> bringWindowForwardProvider;

// Follows the notifier's taps while it lives: brings the window forward,
// marks the payload's log entries read and opens its target.
extern const services::Provider<std::shared_ptr<void>> toastTapHookProvider;

}  // namespace vn::notifications
