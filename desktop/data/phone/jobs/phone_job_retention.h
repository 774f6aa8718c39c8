// Cancelling phone jobs, forgetting a phone, a deleted desktop book, and
// the retention that removes what is no longer needed: stale and orphaned
// uploads, jobs 30 days after they ended, transfers without a job and
// result folders of no job. It sits on top: it calls the running, redo and
// creation steps, and none calls it.
#pragma once

#include "desktop/data/phone/jobs/phone_job.h"

#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <vector>

namespace vn::clock {
class ClockTimer;
}

namespace vn::phoneengine {

class PhoneJobCore;
class PhoneJobCreation;
class PhoneJobRedo;
class PhoneJobRunning;

class PhoneJobRetention {
 public:
  static constexpr qint64 kEveryMs = 86'400'000;

  PhoneJobRetention(PhoneJobCore& core, PhoneJobRunning& running, PhoneJobRedo& redo, PhoneJobCreation& creation);
  ~PhoneJobRetention();
  PhoneJobRetention(const PhoneJobRetention&) = delete;
  PhoneJobRetention& operator=(const PhoneJobRetention&) = delete;

  // The daily pass: retention, then the uploaded books that left the
  // library.
  void schedule();
  void stop();
  QCoro::Task<void> retention();
  // The uploaded books no longer in the library are treated as deleted.
  QCoro::Task<void> pruneUploaded();

  QCoro::Task<void> cancel(QString phoneId, QString jobId);
  QCoro::Task<void> cancelJob(QString jobId);
  QCoro::Task<void> forgetPhone(QString phoneId);
  QCoro::Task<void> bookDeleted(QString bookId);
  QSet<QString> insertedBookIds() const;
  std::vector<QString> phonesWithLiveJobs() const;

 private:
  bool cancelJob(const std::shared_ptr<PhoneJob>& job);
  QCoro::Task<void> dailyRun();
  QCoro::Task<bool> removeUploadedFolder(QString bookId);
  bool deleteBookFolder(const QString& bookId);
  QCoro::Task<void> dropJob(std::shared_ptr<PhoneJob> job);
  void deleteTransferFiles(const PhoneTransfer& transfer, bool withStored);

  PhoneJobCore& core_;
  PhoneJobRunning& running_;
  PhoneJobRedo& redo_;
  PhoneJobCreation& creation_;
  std::unique_ptr<clock::ClockTimer> timer_;
};

}  // namespace vn::phoneengine
