// The installed sink and the fallback to the warning output.
#include "shared/core/util/log/log_sink.h"

#include <QtGlobal>

#include <exception>
#include <mutex>

namespace vn::log {

namespace {

// Keeps one process-wide sink behind a mutex and hands reports to it, or to qWarning when none is
// installed or the sink throws.
std::mutex gMutex;
Sink gSink;

const char* levelName(Level level) {
  switch (level) {
    case Level::info: return "info";
    case Level::warning: return "warning";
    case Level::error: return "error";
  }
  return "error";
}

void toWarningOutput(Level level, const QString& feature, const QString& message) noexcept {
  qWarning("[%s] %s: %s", levelName(level), qUtf8Printable(feature), qUtf8Printable(message));
}

}  // namespace

Sink installSink(Sink sink) {
  std::lock_guard lock(gMutex);
  std::swap(gSink, sink);
  return sink;
}

void report(Level level, const QString& feature, const QString& message) noexcept {
  Sink sink;
  {
    std::lock_guard lock(gMutex);
    // Works on a copy so the sink runs outside the lock: a sink that calls report() or
    // installSink() itself would otherwise deadlock on gMutex.
    sink = gSink;
  }
  if (!sink) {
    toWarningOutput(level, feature, message);
    return;
  }
  try {
    sink(level, feature, message);
  } catch (...) {
    toWarningOutput(level, feature, message);
  }
}

}  // namespace vn::log
