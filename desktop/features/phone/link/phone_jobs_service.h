// What the phone link holds of the phone job side: made once by the jobs
// setup, started once, and flushed when the link shuts down.
#pragma once

#include "desktop/features/phone/link/phone_link.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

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
  // A cancel from the desktop of a job that is not failed, cancelled or
  // expired.
  virtual QCoro::Task<void> cancelJob(QString jobId) {
    Q_UNUSED(jobId);
    co_return;
  }

  // What the link relays to the screens once the job side has started: every
  // new list of job views with the uploaded book ids, and each job that
  // became ready (no code) or failed (its code). Releasing the answer ends
  // the relay.
  struct Relay {
    std::function<void(std::vector<PhoneJobView> views, QSet<QString> uploadedBookIds)> views;
    std::function<void(QString bookTitle, bool ready, std::optional<sync::WireJobErrorCode> code)> ended;
  };
  virtual std::shared_ptr<void> relay(Relay relay) {
    Q_UNUSED(relay);
    return nullptr;
  }
};

}  // namespace vn::phonelink
