// The book-completed rule: a finished book is congratulated two to five
// minutes later (a random whole number of minutes), once per book however
// often it is reported meanwhile. A shown note is logged with the payload
// "book:<id>". Pending notes are dropped at dispose and at exit.
#pragma once

#include "desktop/features/notifications/rule_parts.h"
#include "shared/core/events/app_event.h"

#include <chrono>
#include <functional>
#include <memory>

namespace vn::notifications {

class BookCompletedRule {
 public:
  static constexpr std::chrono::minutes kShortestDelay{2};
  static constexpr int kExtraMinutes = 3;  // 0 to 3 more

  // `delay` draws the wait (default: 2 to 5 minutes at random).
  explicit BookCompletedRule(RuleParts parts, std::function<std::chrono::minutes()> delay = {});
  ~BookCompletedRule();
  BookCompletedRule(const BookCompletedRule&) = delete;
  BookCompletedRule& operator=(const BookCompletedRule&) = delete;

  // Arms the book's note, replacing one still pending for the same book.
  void onBookCompleted(const events::BookCompleted& event);
  // Stops every pending note without sending it.
  void dispose();
  int pending() const;

  static std::chrono::minutes randomDelay();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace vn::notifications
