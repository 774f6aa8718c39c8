// The host's waits in one place: the reveal timers, the session-end pump, the
// hand-over retries and the exit watchdog. The program uses the defaults; the
// host's own tests may shorten them through VN_HOST_TEST_TIMINGS, so a test
// runs the whole path without sitting out the real delays.
#pragma once

#include <QString>
#include <chrono>

#include "host/host_window.h"
#include "host/single_instance.h"

namespace vn::host {

struct HostTimings {
  HostWindowTimings window;
  ForwardOptions handOver;
  // How long the teardown after the event loop may take before the process
  // ends anyway.
  std::chrono::milliseconds exitWatchdog{5000};
};

// The test-only variable: comma-separated name=milliseconds pairs, e.g.
// "firstReveal=2000,placedReveal=500,sessionEndPump=1500,retryDelay=25,exitWatchdog=800".
inline constexpr char kTestTimingsVariable[] = "VN_HOST_TEST_TIMINGS";

// The defaults with the pairs of spec applied; unknown names, and values that
// are not whole non-negative numbers, leave their default.
HostTimings hostTimingsFrom(const QString& spec);

// hostTimingsFrom() of the test-only variable; the defaults when it is unset.
HostTimings hostTimings();

}  // namespace vn::host
