// Creating phone jobs and matching phone books: the refusals in their order,
// replays and joins, the matched book's path (ready at once when every
// chapter is transcribed) and the upload path with deduplicated files and
// the space check. A matched job goes to the running step, one whose files
// are all held to the uploads step, both below it.
#pragma once

#include "desktop/data/phone/jobs/phone_job.h"
#include "shared/core/util/async/keyed_serial_chain.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace vn::phoneengine {

class PhoneJobCore;
class PhoneJobRedo;
class PhoneJobRunning;
class PhoneJobUploads;
struct JobCreated;
struct MatchHit;

class PhoneJobCreation {
 public:
  static constexpr int kMaxSources = 500;
  static constexpr qint64 kMaxFileBytes = 17'179'869'184;
  static constexpr int kMaxChapters = 2'000;
  static constexpr qint64 kMaxUploadChunks = 8'192;
  static constexpr qint64 kMaxAnswerBytes = 1'048'576;

  PhoneJobCreation(PhoneJobCore& core, PhoneJobRunning& running, PhoneJobRedo& redo, PhoneJobUploads& uploads);
  PhoneJobCreation(const PhoneJobCreation&) = delete;
  PhoneJobCreation& operator=(const PhoneJobCreation&) = delete;

  // One phone's creates run one after another; refusals are thrown as
  // phonelink::ProtocolRefusal.
  QCoro::Task<JobCreated> createJob(QString phoneId, sync::JobCreateRequest request);
  QCoro::Task<sync::MatchResponse> match(QString phoneId, sync::MatchRequest request);
  // Whether the job's uploads are being made now (it is not stored yet).
  bool isCreating(const QString& jobId) const { return creating_.count(jobId) > 0; }
  // Completes once no create of the phone runs or waits.
  QCoro::Task<void> waitForCreates(QString phoneId);

 private:
  QCoro::Task<JobCreated> runCreate(QString phoneId, sync::JobCreateRequest request);
  void checkShape(const sync::JobCreateRequest& request) const;
  std::shared_ptr<PhoneJob> liveJobFor(const QString& phoneId, const sync::JobCreateRequest& request) const;
  std::shared_ptr<PhoneJob> newJob(const QString& phoneId, const sync::JobCreateRequest& request) const;
  QCoro::Task<JobCreated> createFound(std::shared_ptr<PhoneJob> job);
  QCoro::Task<JobCreated> createNotFound(std::shared_ptr<PhoneJob> job);
  QCoro::Task<std::optional<MatchHit>> bookOfHeldFiles(const sync::JobCreateRequest& request);
  qint64 owedByOpenUploads() const;
  qint64 owedByPendingCopies() const;
  sync::JobCreateResponse answer(const std::shared_ptr<PhoneJob>& job,
                                 const std::optional<QString>& clientJobId = std::nullopt);
  sync::UploadSlot slot(const PhoneJob& job, const sync::JobSource& source,
                        const std::vector<std::shared_ptr<PhoneTransfer>>& current) const;
  std::optional<sync::JobSummary> summaryFor(const QString& phoneId, const QString& desktopBookId) const;

  PhoneJobCore& core_;
  PhoneJobRunning& running_;
  PhoneJobRedo& redo_;
  PhoneJobUploads& uploads_;
  async::KeyedSerialChain<QString> createChains_;
  std::set<QString> creating_;
  bool scopeNoted_ = false;
};

}  // namespace vn::phoneengine
