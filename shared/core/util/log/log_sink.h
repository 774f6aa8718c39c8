// The log's interface at the bottom of the code: files, the platform layer
// and the helpers report a failure they let go through report(), and the
// application log, which sits above them, installs itself as the sink at
// start-up. Until then (and in programs that install none) the lines go to
// the process's warning output, so a dropped failure is never silent.
//
// Thread-safety: report() and installSink() may be called from any thread;
// the sink is called on the reporting thread.
#pragma once

#include <QString>

#include <functional>

namespace vn::log {

enum class Level { info, warning, error };

// `feature`: a short lower-case tag of the place, as the log's tags are.
using Sink = std::function<void(Level level, const QString& feature, const QString& message)>;

// Makes `sink` the one that receives reports (an empty one removes it);
// returns the sink it replaced.
Sink installSink(Sink sink);

// Hands one line to the installed sink. Never throws: a sink that throws is
// reported to the warning output instead.
void report(Level level, const QString& feature, const QString& message) noexcept;

}  // namespace vn::log
