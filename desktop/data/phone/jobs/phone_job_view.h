// How the phone job engine tells the desktop what its jobs do: one view per
// job (the screens, the tray and the quit prompt show them) and an event
// when a job becomes ready or fails.
#pragma once

#include "desktop/data/phone/jobs/phone_job.h"
#include "desktop/data/phone/link/phone_job_view_record.h"

#include <QString>

#include <variant>

namespace vn::phoneengine {

using phonelink::PhoneJobView;

// The job as a view: its wire percentage taken to the nearest whole number
// (halves away from zero), its error's code, its terminal time as local time.
PhoneJobView phoneJobViewOf(const PhoneJob& job);
// "PhoneJobView(<state>, <pct>%[, <stage>])".
QString toString(const PhoneJobView& view);

struct EngineJobReady {
  QString jobId;
  QString title;
  bool operator==(const EngineJobReady&) const = default;
};

struct EngineJobFailed {
  QString jobId;
  QString title;
  sync::WireJobErrorCode code = sync::WireJobErrorCode::engineFailed;
  bool operator==(const EngineJobFailed&) const = default;
};

using PhoneJobEvent = std::variant<EngineJobReady, EngineJobFailed>;
// "EngineJobReady"; "EngineJobFailed(<code's wire name>)".
QString toString(const PhoneJobEvent& event);

}  // namespace vn::phoneengine

Q_DECLARE_METATYPE(vn::phoneengine::PhoneJobEvent)
