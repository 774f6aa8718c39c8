// The lines of running work the quit prompt lists. The tray's run status
// makes them; the prompt shows "Nothing is running." until it is fed.
#pragma once

#include <QString>

#include <vector>

namespace vn::quit {

// The kind of a quit-prompt line, in this order.
enum class RunKind { transcription, phone, downloads, importing, playing, idle };

struct QuitItem {
  RunKind kind = RunKind::idle;
  QString text;
  bool operator==(const QuitItem&) const = default;
};

// The one line shown when no work runs.
QuitItem nothingRunning();

}  // namespace vn::quit
