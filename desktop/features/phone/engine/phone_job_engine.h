// The desktop side of phone transcription jobs. This holds its construction
// over the job store, the transfer receiver, the book matcher and the result
// snapshots, its start (loading what is kept, finishing commits a crash cut
// short, re-indexing the kept results, the daily retention of stale uploads)
// and its dispose; the phone-facing operations are added on top.
#pragma once

#include "desktop/features/phone/engine/book_matcher.h"
#include "desktop/features/phone/engine/phone_job_store.h"
#include "desktop/features/phone/engine/result_snapshots.h"
#include "desktop/features/phone/engine/transfer_receiver.h"
#include "desktop/features/phone/engine/uploaded_book_importer.h"
#include "desktop/features/phone/link/phone_jobs_service.h"
#include "shared/core/util/async/promise.h"
#include "shared/core/util/async/shared_task.h"
#include "shared/core/util/clock/clock.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace vn::phoneengine {

// A failure of the engine's own work, with a fixed note.
struct PhoneJobEngineFailure {
  QString errorType;
  QString note;
};

struct PhoneJobEngineParts {
  std::shared_ptr<PhoneJobStore> store;
  std::shared_ptr<TransferReceiver> receiver;
  std::shared_ptr<BookMatcher> matcher;
  std::shared_ptr<UploadedBookImporter> importer;  // turns a job's committed uploads into a book
  std::shared_ptr<ResultSnapshots> snapshots;  // none: no results are kept
  std::shared_ptr<clock::Clock> clock;         // none: the wall clock
  // Background failures; none: not reported.
  std::function<void(const QString& tag, const PhoneJobEngineFailure&)> onError;
};

class PhoneJobEngine : public phonelink::PhoneJobsService {
 public:
  static constexpr qint64 kRetentionEveryMs = 86'400'000;

  explicit PhoneJobEngine(PhoneJobEngineParts parts);
  ~PhoneJobEngine() override;

  QCoro::Task<void> start() override;
  // Completes when start has finished; fails with its error, or with
  // std::logic_error("disposed") when disposed first.
  QCoro::Task<void> ready();
  QCoro::Task<void> dispose() override;
  QCoro::Task<void> flush();

  const std::shared_ptr<PhoneJobStore>& store() const { return parts_.store; }
  const std::shared_ptr<TransferReceiver>& receiver() const { return parts_.receiver; }
  const std::shared_ptr<BookMatcher>& matcher() const { return parts_.matcher; }
  const std::shared_ptr<UploadedBookImporter>& importer() const { return parts_.importer; }
  const std::shared_ptr<ResultSnapshots>& snapshots() const { return parts_.snapshots; }
  // Opens once the store has loaded (for those that only read it).
  async::Promise<std::monostate> storeLoaded() const { return storeLoaded_; }

  // Expires stale uploads and moves their jobs to expired; what the daily
  // retention runs.
  QCoro::Task<void> retention();

 private:
  QCoro::Task<bool> runStart();
  void scheduleRetention();
  void report(const QString& tag, std::exception_ptr error, const QString& note);

  PhoneJobEngineParts parts_;
  std::optional<async::SharedTask<bool>> started_;
  async::Promise<std::monostate> storeLoaded_;
  std::exception_ptr startError_;
  bool disposed_ = false;
  std::unique_ptr<clock::ClockTimer> retentionTimer_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vn::phoneengine
