// What the phone link holds of the phone job side: made once by the jobs
// setup, started once, and flushed when the link shuts down; and the jobs
// setup the application hands the link.
#pragma once

#include "desktop/data/phone/link/phone_job_view_record.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QSet>
#include <QString>

#include <exception>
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

  // The desktop books inserted for jobs that are not failed, cancelled or
  // expired (and not waiting to be inserted): the link tells the job side
  // when one of them is no longer in the library.
  virtual QSet<QString> insertedBookIds() const { return {}; }
  // The book left the library: its jobs fail and what they uploaded goes.
  virtual QCoro::Task<void> bookDeleted(QString bookId) {
    Q_UNUSED(bookId);
    co_return;
  }
  // Every job of the phone that is not failed, cancelled or expired is
  // cancelled.
  virtual QCoro::Task<void> forgetPhone(QString phoneId) {
    Q_UNUSED(phoneId);
    co_return;
  }
  // The phones of jobs that are not failed, cancelled or expired, in job
  // order, each once.
  virtual std::vector<QString> phonesWithLiveJobs() const { return {}; }
};

// The link's job inputs, built by the application.
struct PhoneJobsSetup {
  // Builds the job side; called once, when the link starts.
  std::function<QCoro::Task<std::shared_ptr<PhoneJobsService>>()> create;
  // The languages the desktop transcribes, told to phones.
  std::function<QStringList()> jobLanguages;
  // Free bytes for uploads; none while unknown.
  std::function<std::optional<qint64>()> freeBytes;
  // Calls `ids` with the ids of every live book at once and after each
  // change of the library, and `failed` with an error of the stream, until
  // the answer is released.
  std::function<std::shared_ptr<void>(std::function<void(QStringList ids)> ids,
                                      std::function<void(std::exception_ptr)> failed)>
      liveBookIds;
};

}  // namespace vn::phonelink
