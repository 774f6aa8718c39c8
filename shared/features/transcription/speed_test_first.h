// SpeedTestFirst: a one-shot "run the speed test before this book" request
// that a start flow hands to the enqueue it calls, without a parameter
// through every layer between them.
//
// C++ has no call context that follows a coroutine across its waits, so the
// request is current while `during`'s action runs up to its first wait (the
// eager start of a QCoro task). Code that needs the request later (enqueue
// marks it queued after its own waits) takes the handle with current() first.
#pragma once

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace vn::transcription {

class SpeedTestFirst {
 public:
  struct Request {
    bool taken = false;
    bool queued = false;
  };
  using Handle = std::shared_ptr<Request>;

  // Runs `action` with a fresh request current; answers its queued flag once
  // the action has finished, and marks it taken (also when it failed).
  static QCoro::Task<bool> during(std::function<QCoro::Task<void>()> action);
  // The current request, or none outside `during`.
  static Handle current();
  // True the first time for a request (which is then taken), else false.
  static bool take(const Handle& request);
  static bool take() { return take(current()); }
  // Marks the request queued; nothing without one.
  static void queued(const Handle& request);
  static void queued() { queued(current()); }
};

}  // namespace vn::transcription
