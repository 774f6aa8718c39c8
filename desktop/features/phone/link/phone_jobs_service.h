// What the phone link holds of the phone job side: made once by the jobs
// setup, started once, and flushed when the link shuts down.
#pragma once

#include <QCoro/QCoroTask>

namespace vn::phonelink {

class PhoneJobsService {
 public:
  virtual ~PhoneJobsService() = default;
  // Loads what is kept and finishes what a crash cut short. Every call
  // shares the one run; a failed run fails every caller.
  virtual QCoro::Task<void> start() = 0;
  // Writes what is still unwritten and stops taking work.
  virtual QCoro::Task<void> dispose() = 0;
  // Every waiting long poll answers now; later ones do not wait.
  virtual void endLongPolls() {}
};

}  // namespace vn::phonelink
