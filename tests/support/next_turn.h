// Runs the event loop until what was posted before the call has been handled.
#pragma once

#include "tests/support/wait_until.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include <memory>

namespace vn::test {

// Everything posted before the call has been handled once it returns true: a
// queued call, a zero timer, a layout's show of a new child, a step resumed
// on the next turn, and the widgets left for deletion (as QTest::qWait
// deletes them). What those handlers post in turn may still wait.
inline bool nextTurn() {
  auto reached = std::make_shared<bool>(false);
  QTimer::singleShot(0, QCoreApplication::instance(), [reached] { *reached = true; });
  const bool done = waitUntil([reached] { return *reached; });
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return done;
}

}  // namespace vn::test
