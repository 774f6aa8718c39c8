// The phone lock on chapter edits.
#include "desktop/features/book/manage/live_phone_job_check.h"

#include "desktop/services/bundle/stored_phone_jobs.h"
#include "desktop/data/phone/jobs/phone_paths.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/util/async/timeout_exception.h"

#include <QCoro/QCoroSignal>

#include <exception>
#include <stdexcept>
#include <variant>

namespace vn::bookmanage {

namespace {

using diagnostics::AppLog;

// Answers whether a book has an unfinished phone job, asking the live job store first and the
// stored jobs file second. check() picks the source: it uses the store when the phone parts are
// completed, and goes on to the file when they are not or when the store throws. The public
// functions wrap check() in a callable that decides afresh on each call.
QCoro::Task<bool> storeHasLiveJob(bundle::PhoneJobParts parts, QString bookId, std::chrono::milliseconds limit) {
  const std::shared_ptr<async::AsyncGate> ready = parts.ready.gate();
  if (!ready->isOpen()) co_await qCoro(ready.get(), &async::AsyncGate::done, limit);
  // The wait also ends at the limit, so the gate is asked again to tell opening from timing out.
  if (!ready->isOpen()) throw async::TimeoutException(QStringLiteral("The phone job store"), limit);
  if (!parts.store) throw std::logic_error("The phone side has no job store");
  for (const auto& job : parts.store->jobsForBook(bookId)) {
    if (!phoneengine::isTerminal(job->state)) co_return true;
  }
  co_return false;
}

QCoro::Task<bool> check(bundle::PhoneJobPartsCompleter parts, std::function<QString()> phoneFolder,
                        std::chrono::milliseconds limit, QString bookId) {
  if (parts.isCompleted()) {
    std::exception_ptr failure;
    try {
      QCoro::Task<bool> asking = storeHasLiveJob(parts.value(), bookId, limit);
      const bool live = co_await std::move(asking);
      co_return live;
    } catch (...) {
      // The failure is kept rather than rethrown: a timeout or an absent store is logged by type,
      // then the file decides.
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

PhoneJobLive livePhoneJobCheck(bundle::PhoneJobPartsCompleter parts, std::function<QString()> phoneFolder,
                               std::chrono::milliseconds readyLimit) {
  return [parts, phoneFolder = std::move(phoneFolder), readyLimit](QString bookId) {
    // The captures are copied into the coroutine's parameters, so a running check does not depend
    // on this callable staying alive.
    return check(parts, phoneFolder, readyLimit, std::move(bookId));
  };
}

PhoneJobLive livePhoneJobCheck(services::Registry& registry) {
  return livePhoneJobCheck(registry.read(bundle::phoneJobPartsProvider), [folder = phone::phoneJobsDir(registry)] { return folder; });
}

}  // namespace vn::bookmanage
