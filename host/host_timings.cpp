// The host's waits and their test-only shortening.
#include "host/host_timings.h"

#include <QStringList>

namespace vn::host {

// Starts from the default waits and overwrites those named in a comma-separated text, skipping a
// pair it cannot use without giving up on the rest.
HostTimings hostTimingsFrom(const QString& spec) {
  HostTimings timings;
  // Each name points into the local timings, so a match writes straight to the result.
  const std::pair<const char*, std::chrono::milliseconds*> fields[] = {
      {"firstReveal", &timings.window.firstReveal},
      {"placedReveal", &timings.window.placedReveal},
      {"sessionEndPump", &timings.window.sessionEndPump},
      {"retryDelay", &timings.handOver.retryDelay},
      {"handOverLimit", &timings.handOver.giveUpAfter},
      {"exitWatchdog", &timings.exitWatchdog},
  };
  for (const QString& pair : spec.split(u',', Qt::SkipEmptyParts)) {
    const QStringList parts = pair.trimmed().split(u'=');
    if (parts.size() != 2) continue;
    bool ok = false;
    const qlonglong ms = parts[1].trimmed().toLongLong(&ok);
    // Zero is accepted; "25.5" and "-1" are skipped.
    if (!ok || ms < 0) continue;
    for (auto [name, field] : fields) {
      // Names match case-sensitively, and when one is repeated the last valid pair wins.
      if (parts[0].trimmed() == QLatin1String(name)) *field = std::chrono::milliseconds(ms);
    }
  }
  return timings;
}

HostTimings hostTimings() { return hostTimingsFrom(qEnvironmentVariable(kTestTimingsVariable)); }

}  // namespace vn::host
