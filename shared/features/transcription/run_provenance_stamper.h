// RunProvenanceStamper: follows the job queue's state and, each time a run
// leaves a chapter (moves on, stops, goes away or restarts), writes how the
// transcript was made into that chapter's coverage file, as long as the file
// was written during the run, is complete, carries no provenance yet and has
// not changed since the chapter was left.
#pragma once

#include "shared/core/services/registry.h"
#include "shared/features/transcription/job_state.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

namespace vn::storage {
class BookLifecycleLock;
}  // namespace vn::storage

namespace vn::transcription {

// What is logged when a stamp fails: "RunProvenanceFailure: <error type>".
class RunProvenanceFailure : public std::runtime_error {
 public:
  explicit RunProvenanceFailure(const QString& errorType);
};

// Main thread only. Holds nothing on disk: runs cut short by a restart are
// not stamped later.
class RunProvenanceStamper {
 public:
  static constexpr char kLogTag[] = "transcribe.provenance";

  // `booksFolder` answers none until start-up has prepared the folder; each
  // stamp runs under its book's lock in `locks`.
  RunProvenanceStamper(std::function<std::optional<QString>()> booksFolder, QString appVersion,
                       std::shared_ptr<storage::BookLifecycleLock> locks);
  ~RunProvenanceStamper();

  // Follows one state of the queue; the writing happens later.
  void onJobs(const TranscribeJobsState& state);

  // Completes once every stamp started so far has ended.
  QCoro::Task<void> idle();
  std::size_t stampsInFlight() const;

 private:
  struct Run;
  struct Settled;
  struct Flight;

  void follow(const JobState& job);
  void endRun(const QString& bookId);
  void settle(const QString& bookId, int chapterIndex, const Run& run);
  std::optional<Settled> snapshot(const QString& bookId, int chapterIndex, const Run& run) const;

  std::function<std::optional<QString>()> booksFolder_;
  QString appVersion_;
  std::shared_ptr<storage::BookLifecycleLock> locks_;
  std::map<QString, std::unique_ptr<Run>> runs_;
  std::shared_ptr<Flight> flight_;
};

class TranscribeJobsController;

// Hands the queue's current state to the stamper at once, then every new
// one; the answer holds the subscription (and the stamper).
std::shared_ptr<void> stampRunsOf(std::shared_ptr<TranscribeJobsController> jobs,
                                  std::shared_ptr<RunProvenanceStamper> stamper);

// One stamper for the application, over the cached books folder and the
// version records carry (sync::kDesktopAppVersion).
extern const services::Provider<std::shared_ptr<RunProvenanceStamper>> runProvenanceStamperProvider;

}  // namespace vn::transcription
