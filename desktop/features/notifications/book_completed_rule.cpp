// The book-completed rule's timers and note.
#include "desktop/features/notifications/book_completed_rule.h"

#include "desktop/features/notifications/desktop_toast_service.h"
#include "shared/core/db/daos/notification_log_dao.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/diagnostics/error_hooks.h"

#include <QRandomGenerator>

#include <map>

namespace vn::notifications {

// Keeps one timer per finished book and sends the book's note when it fires. onBookCompleted()
// arms the timer; its callback removes the map entry and starts congratulate() as a detached task,
// which sends the note and then logs it. Timers hold the state weakly and a running task holds it
// strongly, so destroying the rule stops waiting notes but lets a started one finish.
struct BookCompletedRule::State {
  RuleParts parts;
  std::function<std::chrono::minutes()> delay;
  std::map<QString, std::unique_ptr<clock::ClockTimer>> timers;

  static QCoro::Task<void> congratulate(std::shared_ptr<State> state, events::BookCompleted event);
};

std::chrono::minutes BookCompletedRule::randomDelay() {
  // bounded() excludes its upper limit, so bounded(4) draws 0 to 3 and the wait is 2 to 5 minutes.
  return kShortestDelay + std::chrono::minutes(QRandomGenerator::global()->bounded(kExtraMinutes + 1));
}

BookCompletedRule::BookCompletedRule(RuleParts parts, std::function<std::chrono::minutes()> delay)
    : state_(std::make_shared<State>()) {
  state_->parts = std::move(parts);
  state_->delay = delay ? std::move(delay) : randomDelay;
}

BookCompletedRule::~BookCompletedRule() { dispose(); }

void BookCompletedRule::onBookCompleted(const events::BookCompleted& event) {
  // A new book gets an empty entry here; a book still waiting keeps its timer, which is started
  // afresh.
  std::unique_ptr<clock::ClockTimer>& timer = state_->timers[event.bookId];
  if (!timer) timer = state_->parts.clock->createTimer();
  std::weak_ptr<State> weak = state_;
  timer->start(state_->delay(), [weak, event] {
    auto state = weak.lock();
    if (!state) return;
    // Both clocks let a timer go inside its own callback.
    state->timers.erase(event.bookId);
    diagnostics::runDetached(State::congratulate(state, event));
  });
}

// Both parameters are taken by value because the coroutine outlives the callback that starts it.
QCoro::Task<void> BookCompletedRule::State::congratulate(std::shared_ptr<State> state, events::BookCompleted event) {
  try {
    auto sending = state->parts.sender->notifyBookCompleted(event.title, event.bookId);
    const std::optional<NotificationSent> sent = co_await std::move(sending);
    // An empty result means no note was shown, so none is logged.
    if (!sent) co_return;
    auto logging = state->parts.log->log(
        QStringLiteral("engagement"), QStringLiteral("book_completed"),
        db::NotificationTexts{sent->title, sent->body, sent->localeTag, QStringLiteral("book:") + event.bookId});
    co_await std::move(logging);
  } catch (const std::exception& error) {
    diagnostics::AppLog::error(QStringLiteral("notifications: book completed"), error);
  }
}

void BookCompletedRule::dispose() {
  for (auto& [id, timer] : state_->timers) timer->stop();
  state_->timers.clear();
}

int BookCompletedRule::pending() const { return static_cast<int>(state_->timers.size()); }

}  // namespace vn::notifications
