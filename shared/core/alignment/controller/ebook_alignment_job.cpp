// The published alignment progress records.
#include "shared/core/alignment/controller/ebook_alignment_job.h"

namespace vn::alignmentcontroller {

// Maps a job row's status text to a stage and derives changed copies of the published records.
// copyWith makes the next record of one book, and put stores it in a copy of the whole state, so
// the state it was called on stays as it was.
EbookAlignmentJobStage ebookAlignmentStageOf(const QString& status) {
  if (status == QLatin1String("queued")) return EbookAlignmentJobStage::queued;
  if (status == QLatin1String("running")) return EbookAlignmentJobStage::running;
  if (status == QLatin1String("ready")) return EbookAlignmentJobStage::complete;
  if (status == QLatin1String("paused")) return EbookAlignmentJobStage::paused;
  if (status == QLatin1String("cancelled")) return EbookAlignmentJobStage::cancelled;
  if (status == QLatin1String("needs_attention")) return EbookAlignmentJobStage::needsAttention;
  // The text "failed" ends here too. No text gives waitingForModel, so that stage has to be set by
  // other means.
  return EbookAlignmentJobStage::failed;
}

EbookAlignmentJob EbookAlignmentJob::copyWith(QString newDetail, EbookAlignmentJobStage newStage, double newProgress,
                                              std::optional<QDateTime> newRateStartedAt,
                                              std::optional<double> newRateStartedProgress) const {
  EbookAlignmentJob next = *this;
  next.detail = std::move(newDetail);
  next.stage = newStage;
  next.progress = newProgress;
  // An absent argument means keep, so a rate start cannot be cleared through this call.
  if (newRateStartedAt) next.rateStartedAt = newRateStartedAt;
  if (newRateStartedProgress) next.rateStartedProgress = *newRateStartedProgress;
  // The copied code belongs to the earlier stage; a caller reporting an error sets it on the
  // result.
  next.errorCode.reset();
  return next;
}

EbookAlignmentJobsState EbookAlignmentJobsState::put(EbookAlignmentJob job) const {
  EbookAlignmentJobsState next = *this;
  // The key is copied out before job is moved from. A job already stored under it is replaced.
  const QString id = job.bookId;
  next.jobs[id] = std::move(job);
  return next;
}

}  // namespace vn::alignmentcontroller
