// Chapter redo: a phone job transcribes again the chapters a weaker model
// made. The desktop's own transcripts are copied aside (flushed) before they
// are wiped; a reconcile drops a copy once a valid new transcript exists and
// puts it back when the redo ended without one; a job that fails after its
// redo began falls back to the put-back transcripts. It sits above the
// running step: it reads the job the running step tracks, and hears from it
// when a job is let go, judging opens, the queue changes or a redo is due.
#pragma once

#include "desktop/data/phone/jobs/phone_job.h"
#include "desktop/data/phone/jobs/phone_job_engine_parts.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <map>
#include <memory>
#include <set>
#include <vector>

namespace vn::phoneengine {

class PhoneJobCore;
class PhoneJobRunning;
class RedoKeeps;

class PhoneJobRedo {
 public:
  PhoneJobRedo(PhoneJobCore& core, PhoneJobRunning& running);
  ~PhoneJobRedo();
  PhoneJobRedo(const PhoneJobRedo&) = delete;
  PhoneJobRedo& operator=(const PhoneJobRedo&) = delete;

  // Reads the copies kept aside before a stop.
  void load();
  // The chapters of the book a job would transcribe again now; none when
  // no redo is wanted or the model is not installed.
  QCoro::Task<std::set<int>> redoPlan(QString bookId);
  // Copies the job's chapters aside and wipes them, under the book's lock.
  QCoro::Task<void> beginRedo(QString jobId);
  void scheduleReconcile(const QString& bookId);
  // The books with copies kept aside.
  std::vector<QString> keptBooks() const;
  // A failing job whose redo began ends on its put-back transcripts when
  // they cover the book; true: the fall-back took the job over.
  bool fallBack(const std::shared_ptr<PhoneJob>& job, sync::WireJobErrorCode code);

 private:
  // Books with copies kept aside, no live job and no running transcription
  // are reconciled.
  void reconcileIdle(const PhoneQueueHooks::States& states);
  QCoro::Task<void> reconcileOnce(QString bookId, bool force);
  void notifyTranscripts(const QString& bookId, const std::set<int>& chapters);

  PhoneJobCore& core_;
  PhoneJobRunning& running_;
  std::unique_ptr<RedoKeeps> keeps_;
  std::map<QString, std::set<int>> kept_;
  std::set<QString> reconciling_, reconcileAgain_;
};

}  // namespace vn::phoneengine
