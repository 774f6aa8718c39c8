// The rule sender over the desktop notifier. Arguments of awaited calls are
// named locals: GCC 12 destroys some temporaries there twice.
#include "desktop/features/notifications/desktop_toast_service.h"

#include "desktop/services/notifications/notification_opener.h"
#include "desktop/platform/notifications/desktop_notifier.h"

namespace vn::notifications {

// Turns each kind of notification into words and passes it to the desktop notifier. The public
// methods differ mainly in where the words and the payload come from; all of them end in send, the
// one place that asks suppressed_ and awaits the notifier. What send answers goes back to the
// caller unchanged, so none means either held back or not shown, and the caller cannot tell which.
DesktopToastService::DesktopToastService(std::shared_ptr<prefs::PreferenceStore> preferences,
                                         std::shared_ptr<DesktopNotifier> notifier, std::function<bool()> suppressed)
    : NotificationService(std::move(preferences)), notifier_(std::move(notifier)), suppressed_(std::move(suppressed)) {}

QCoro::Task<std::optional<NotificationSent>> DesktopToastService::send(CopyText text, std::optional<QString> payload,
                                                                       QString localeTag) {
  // An empty function means nothing is suppressed. The question is asked at each send, and a
  // notification held back here is dropped, not queued for later.
  if (suppressed_ && suppressed_()) co_return std::nullopt;
  // The coroutine's own share keeps the notifier alive while it is suspended; after the wait only
  // locals and parameters are read, no member.
  auto notifier = notifier_;
  auto showing = notifier->showWithTarget(text.title, text.body, payload);
  const bool shown = co_await std::move(showing);
  if (!shown) co_return std::nullopt;
  co_return NotificationSent{text.title, text.body, localeTag};
}

QCoro::Task<std::optional<NotificationSent>> DesktopToastService::notifyEngagement(QString body, NotificationCopy copy,
                                                                                   std::optional<QString> payload) {
  const CopyText text = copy.engagement(body);
  const QString tag = copy.localeTag();
  auto sending = send(text, std::move(payload), tag);
  co_return co_await std::move(sending);
}

QCoro::Task<std::optional<NotificationSent>> DesktopToastService::notifyGoalPacing(int done, int target) {
  // One copy gives both the text and the language tag, so the two cannot come from different
  // languages.
  const NotificationCopy words = copy();
  const CopyText text = words.goal(done, target);
  auto sending = send(text, std::nullopt, words.localeTag());
  co_return co_await std::move(sending);
}

QCoro::Task<std::optional<NotificationSent>> DesktopToastService::notifyUnplayedImport(QString title, QString bookId) {
  const NotificationCopy words = copy();
  const CopyText text = words.unplayed(title);
  auto sending = send(text, bookPayload(bookId), words.localeTag());
  co_return co_await std::move(sending);
}

QCoro::Task<std::optional<NotificationSent>> DesktopToastService::notifyBookCompleted(QString title, QString bookId) {
  const NotificationCopy words = copy();
  const CopyText text = words.completed(title);
  auto sending = send(text, bookPayload(bookId), words.localeTag());
  co_return co_await std::move(sending);
}

QCoro::Task<std::optional<NotificationSent>> DesktopToastService::sendRule(RuleMessage message) {
  const CopyText text{message.title, message.body};
  const QString tag = copy().localeTag();
  auto sending = send(text, message.payload, tag);
  co_return co_await std::move(sending);
}

}  // namespace vn::notifications
