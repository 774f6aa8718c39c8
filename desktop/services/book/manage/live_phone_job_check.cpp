// The phone lock on chapter edits.
#include "desktop/services/book/manage/live_phone_job_check.h"

#include "desktop/data/phone/jobs/phone_job_cells.h"
#include "desktop/data/phone/jobs/phone_job_store.h"
#include "desktop/data/phone/jobs/phone_paths.h"
#include "desktop/services/bundle/stored_phone_jobs.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/util/async/timeout_exception.h"

#include <exception>
#include <stdexcept>

namespace vn::bookmanage {

namespace {

using diagnostics::AppLog;

// Answers whether a phone job still holds a book, from the live job store when one is in use and
// otherwise from the stored jobs file. check picks the source: it asks storeHasLiveJob first, and
// a timeout or any other error there leads to the file instead of reaching the caller.
// livePhoneJobCheck wraps check as the function the chapter editor calls.
QCoro::Task<bool> storeHasLiveJob(services::Registry& registry, QString bookId, std::chrono::milliseconds limit) {
  QCoro::Task<bool> waiting = phone::phoneJobStoreLoaded(registry, limit);
  if (!co_await std::move(waiting)) throw async::TimeoutException(QStringLiteral("The phone job store"), limit);
  for (const auto& job : registry.read(phone::phoneJobStoreProvider)->jobsForBook(bookId)) {
    if (!phoneengine::isTerminal(job->state)) co_return true;
  }
  co_return false;
}

QCoro::Task<bool> check(services::Registry* registry, std::function<QString()> phoneFolder,
                        std::chrono::milliseconds limit, QString bookId) {
  // An unused store is not waited for, which would only spend the time limit; the file is read at
  // once.
  if (registry->read(phone::phoneJobStorePhaseProvider) != phone::PhoneJobStorePhase::unused) {
    std::exception_ptr failure;
    try {
      QCoro::Task<bool> asking = storeHasLiveJob(*registry, bookId, limit);
      const bool live = co_await std::move(asking);
      co_return live;
    } catch (...) {
      failure = std::current_exception();
    }
    AppLog::breadcrumb(QStringLiteral("chapter edit lock: stored jobs read (") + AppLog::errorTypeName(failure) +
                       QLatin1Char(')'));
  }
  QCoro::Task<bundle::StoredPhoneJobs> reading = bundle::readStoredPhoneJobs(phoneFolder());
  const bundle::StoredPhoneJobs stored = co_await std::move(reading);
  co_return stored.liveBookIds.contains(bookId);
}

}  // namespace

PhoneJobLive livePhoneJobCheck(services::Registry& registry, std::function<QString()> phoneFolder,
                               std::chrono::milliseconds readyLimit) {
  // Keeps a pointer to the registry, which must outlive the returned function. The folder function
  // is copied into each check, so a running check does not depend on this closure.
  return [registry = &registry, phoneFolder = std::move(phoneFolder), readyLimit](QString bookId) {
    return check(registry, phoneFolder, readyLimit, std::move(bookId));
  };
}

PhoneJobLive livePhoneJobCheck(services::Registry& registry) {
  // The folder is looked up once, when the check is built, and reused for each call.
  return livePhoneJobCheck(registry, [folder = phone::phoneJobsDir(registry)] { return folder; });
}

}  // namespace vn::bookmanage
