// The published progress of read-along alignment: one EbookAlignmentJob per
// book in an immutable EbookAlignmentJobsState.
#pragma once

#include <QDateTime>
#include <QString>

#include <map>
#include <optional>

namespace vn::alignmentcontroller {

enum class EbookAlignmentJobStage { queued, waitingForModel, running, paused, needsAttention, complete, cancelled, failed };

// A job row's status as a stage: "ready" is complete, unknown texts failed.
EbookAlignmentJobStage ebookAlignmentStageOf(const QString& status);

struct EbookAlignmentJob {
  QString bookId;
  EbookAlignmentJobStage stage = EbookAlignmentJobStage::queued;
  double progress = 0;
  std::optional<QString> errorCode;
  QString detail;  // "queued", "waiting_for_model", "preparing_model", "analysing" or a pipeline stage
  qint64 processedMs = 0;
  qint64 totalMs = 0;
  std::optional<qint64> chapter;
  std::optional<QDateTime> rateStartedAt;
  double rateStartedProgress = 0;

  // Keeps book, times and chapter; takes detail, stage and progress; keeps
  // the rate start unless given; clears the error code.
  EbookAlignmentJob copyWith(QString detail, EbookAlignmentJobStage stage, double progress,
                             std::optional<QDateTime> rateStartedAt = std::nullopt,
                             std::optional<double> rateStartedProgress = std::nullopt) const;
  bool operator==(const EbookAlignmentJob&) const = default;
};

struct EbookAlignmentJobsState {
  std::map<QString, EbookAlignmentJob> jobs;
  // A copy with the job stored under its book id.
  EbookAlignmentJobsState put(EbookAlignmentJob job) const;
  bool operator==(const EbookAlignmentJobsState&) const = default;
};

}  // namespace vn::alignmentcontroller
