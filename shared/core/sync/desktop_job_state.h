// The phone-side states of a job handed to a paired desktop, as stored in
// desktop_jobs.state, and the states the stale-marking triggers leave alone.
#pragma once

#include <QString>
#include <QStringList>

namespace vn::sync {

struct DesktopJobState {
  // A job in none of these is live.
  static QStringList terminalStates();
  // The terminal states, then waiting_for_audio and importing, as an SQL list:
  // ('done','failed','cancelled','stale','waiting_for_audio','importing').
  static QString triggerExemptSqlList();
};

}  // namespace vn::sync
