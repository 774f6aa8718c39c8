// RealTranscriptionService: the desktop's transcription jobs as the screens
// see them. Every command goes to the job queue; every view is the queue's
// job for the book turned into a TranscriptionJob, or, for a book without an
// active job, what its row and coverage files say. Beside it, RunPaceTracker
// measures how fast a running job moves.
#pragma once

#include "desktop/data/repositories/library_models.h"
#include "shared/core/transcripts/transcript_progress.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace vn::db {
class BookDao;
}
namespace vn::platform {
enum class VnPlatform;
}
namespace vn::whisper {
class ModelDownloadController;
struct ModelDownloadState;
}  // namespace vn::whisper

namespace vn::transcription {

class TranscribeJobsController;
struct JobState;

// The fraction of a book per second over the whole measured stretch of a
// running job; available at the earliest 15 s after the first measure.
class RunPaceTracker {
 public:
  static constexpr qint64 kMinimumMs = 15'000;
  static constexpr double kMinimumGain = 0.002;

  explicit RunPaceTracker(std::function<QDateTime()> now = {});

  std::optional<double> rate(const QString& bookId, bool running, const QString& stage, double progress);
  void drop(const QString& bookId);

 private:
  struct Pace {
    QDateTime startedAt;
    double startProgress = 0;
    double lastProgress = 0;
    std::optional<double> rate;
  };
  std::function<QDateTime()> now_;
  std::map<QString, Pace> paces_;
};

// A book's status and progress from its row and files, when it has no
// active job.
struct StoredTranscriptState {
  repositories::TranscriptStatus status = repositories::TranscriptStatus::none;
  double progress = 0;
  bool operator==(const StoredTranscriptState&) const = default;
};

struct RealTranscriptionServices {
  std::shared_ptr<TranscribeJobsController> jobs;
  std::shared_ptr<whisper::ModelDownloadController> downloads;  // none: no download state
  std::function<std::shared_ptr<db::BookDao>()> books;
  transcripts::TranscriptSidecars sidecars;  // the books' state files, read with `books`
  bool available = true;  // the build can transcribe
  platform::VnPlatform platform{};
  std::function<QDateTime()> now;  // the pace tracker's clock
};

class RealTranscriptionService final : public repositories::TranscriptionService {
 public:
  explicit RealTranscriptionService(RealTranscriptionServices services);
  ~RealTranscriptionService() override;

  bool available() const override;
  std::optional<QString> unavailableReason() const override;
  std::shared_ptr<services::ValueStream<std::optional<repositories::TranscriptionJob>>> watchActive() override;
  std::shared_ptr<services::ValueStream<std::optional<repositories::TranscriptionJob>>> watch(
      const QString& bookId) override;
  QCoro::Task<void> start(QString bookId) override;
  QCoro::Task<void> cancel(QString bookId) override;
  QCoro::Task<void> pause(QString bookId) override;
  QCoro::Task<void> resume(QString bookId) override;

 private:
  struct Core;
  std::shared_ptr<Core> core_;
};

}  // namespace vn::transcription
