// Job views and engine events.
#include "desktop/data/phone/jobs/phone_job_view.h"

#include <QDateTime>

#include <cmath>

namespace vn::phoneengine {

// Turns a job record into a detached view for the desktop and gives views and events a short text
// form; nothing here changes the job or keeps state.
PhoneJobView phoneJobViewOf(const PhoneJob& job) {
  PhoneJobView view;
  view.jobId = job.jobId;
  view.title = job.book.title;
  view.state = wireState(job.state);
  view.pct = int(std::lround(job.wirePct()));
  view.stage = job.stage;
  view.etaSec = job.etaSec;
  view.acked = job.acked;
  if (job.terminalAtMs) view.terminalAt = QDateTime::fromMSecsSinceEpoch(*job.terminalAtMs);
  if (job.error) view.error = job.error->code;
  view.desktopBookId = job.desktopBookId;
  return view;
}

QString toString(const PhoneJobView& view) {
  // The last percent sign in the pattern is literal: a pct of 42 is written as 42%.
  QString text = QStringLiteral("PhoneJobView(%1, %2%").arg(sync::wireName(view.state)).arg(view.pct);
  if (view.stage) text += QStringLiteral(", ") + *view.stage;
  return text + u')';
}

QString toString(const PhoneJobEvent& event) {
  // The variant has two alternatives, so whatever is not a failure is a ready event.
  if (const auto* failed = std::get_if<EngineJobFailed>(&event)) {
    return QStringLiteral("EngineJobFailed(") + sync::wireName(failed->code) + u')';
  }
  return QStringLiteral("EngineJobReady");
}

}  // namespace vn::phoneengine
