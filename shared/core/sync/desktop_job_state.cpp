// Desktop job state names.
#include "shared/core/sync/desktop_job_state.h"

namespace vn::sync {

// Keeps the state names in one list, from which the SQL text is built too.
QStringList DesktopJobState::terminalStates() {
  return {QStringLiteral("done"), QStringLiteral("failed"), QStringLiteral("cancelled"), QStringLiteral("stale")};
}

QString DesktopJobState::triggerExemptSqlList() {
  QStringList quotedStates;
  for (const QString& s : terminalStates() + QStringList{QStringLiteral("waiting_for_audio"), QStringLiteral("importing")}) {
    // Quotes are added without escaping, which works because no state name contains one.
    quotedStates << QLatin1Char('\'') + s + QLatin1Char('\'');
  }
  return QLatin1Char('(') + quotedStates.join(QLatin1Char(',')) + QLatin1Char(')');
}

}  // namespace vn::sync
