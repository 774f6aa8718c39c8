// Choosing the phone side and reading the board.
#include "desktop/services/bundle/bundle_phone_side.h"

#include "desktop/data/phone/jobs/book_matcher.h"
#include "desktop/data/phone/jobs/phone_failure_log.h"
#include "desktop/data/phone/jobs/phone_job_cells.h"
#include "desktop/data/phone/jobs/phone_job_store.h"
#include "desktop/data/phone/jobs/uploaded_book_importer.h"
#include "desktop/services/bundle/stored_phone_jobs.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/util/async/timeout_exception.h"

#include <QCoro/QCoroSignal>

namespace vn::bundle {

namespace {

// Builds a store, matcher and importer that belong to this import alone. The matcher and the
// importer must share the one store, since that is where the aliases are put. From the stored jobs
// only the aliases are taken here; whether a job is live is read later.
BundlePhoneSide onDisk(const PhoneSideSources& sources, const StoredPhoneJobs& stored) {
  const QString folder = sources.phoneFolder();
  auto store = std::make_shared<phoneengine::PhoneJobStore>(folder, phone::phoneJobsLog<phoneengine::PhoneStoreFailure>());
  for (const IdentityAlias& alias : stored.aliases) store->putAlias({alias.scheme, alias.value, alias.desktopBookId});
  const std::shared_ptr<storage::AppPaths>& paths = sources.paths;
  auto matcher =
      std::make_shared<phoneengine::BookMatcher>(sources.dao, paths, store, phone::phoneJobsLog<phoneengine::BookMatcherFailure>());
  BundlePhoneSide side;
  side.importer = phone::composeUploadedBookImporter(sources.dao, paths, store, matcher, sources.locks, sources.probe);
  // Moved only after the importer has been composed with it; the other order would hand the
  // importer a null matcher.
  side.matcher = std::move(matcher);
  // The folder is captured by value because the sources are gone once phoneSideFor returns. The
  // jobs file is read on each call, so a job that began or ended since the import started is seen.
  side.phoneJobLive = [folder](QString bookId) -> QCoro::Task<bool> {
    QCoro::Task<StoredPhoneJobs> reading = readStoredPhoneJobs(folder);
    const StoredPhoneJobs now = co_await std::move(reading);
    co_return now.liveBookIds.contains(bookId);
  };
  return side;
}

using repositories::TranscriptStatus;
using BoardJob = std::optional<repositories::TranscriptionJob>;

// The first value of the book's board watch within `limit`; none when the
// watch gives nothing in time or fails.
QCoro::Task<std::optional<BoardJob>> firstBoardJob(std::shared_ptr<repositories::TranscriptionService> service,
                                                    QString bookId, std::chrono::milliseconds limit) {
  try {
    const auto stream = service->watch(bookId);
    // Waits only when no value has come yet. The result of the wait is ignored: after an update or
    // a timeout alike, the latest value is looked at again below.
    if (stream->latest().isLoading()) co_await qCoro(stream.get(), &services::StreamSignals::updated, limit);
    const auto& latest = stream->latest();
    // Still loading and failed both end here as no answer.
    if (latest.kind != services::AsyncValue<BoardJob>::Kind::data) co_return std::nullopt;
    // The outer optional says whether the board answered, the inner one whether it has a job. The
    // callers need both: no answer counts as held, an answer without a job as idle.
    co_return *latest.value;
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}

// The board shows a job without a status, or one partial or synced, as idle;
// queued and running ones, whatever their step, as working.
bool boardIdle(const BoardJob& job) {
  return !job || job->status == TranscriptStatus::none || job->status == TranscriptStatus::partial ||
         job->status == TranscriptStatus::synced;
}
// Not the opposite of boardIdle: a status in neither list leaves boardActive false and boardLive
// true.
bool boardWorking(const BoardJob& job) {
  return job && (job->status == TranscriptStatus::queued || job->status == TranscriptStatus::running);
}

// The cells' side, once their store has loaded within the limit.
QCoro::Task<BundlePhoneSide> liveSide(services::Registry& registry, std::chrono::milliseconds limit) {
  QCoro::Task<bool> waiting = phone::phoneJobStoreLoaded(registry, limit);
  // phoneSideFor catches this and turns to the disk, so a slow store delays the import but does
  // not end it.
  if (!co_await std::move(waiting)) throw async::TimeoutException(QStringLiteral("The phone job store"), limit);
  BundlePhoneSide side;
  side.importer = registry.read(phone::uploadedBookImporterProvider);
  side.matcher = registry.read(phone::phoneBookMatcherProvider);
  // Asks the live store at each call. One job in a state that is not terminal is enough; a book
  // without jobs gives false.
  side.phoneJobLive = [store = registry.read(phone::phoneJobStoreProvider)](QString bookId) -> QCoro::Task<bool> {
    for (const auto& job : store->jobsForBook(bookId)) {
      if (!phoneengine::isTerminal(job->state)) co_return true;
    }
    co_return false;
  };
  co_return side;
}

}  // namespace

QCoro::Task<BundlePhoneSide> phoneSideFor(PhoneSideSources sources) {
  if (sources.registry) {
    try {
      QCoro::Task<BundlePhoneSide> asking = liveSide(*sources.registry, sources.readyLimit);
      // Awaited inside the try, because an exception from the coroutine surfaces at the await; a
      // task handed back unawaited would carry it past the catch.
      co_return co_await std::move(asking);
    } catch (...) {
      // Only the error's type name is logged. A handler cannot contain an await, so the disk is
      // read after the block, on the path that a null registry takes too.
      diagnostics::AppLog::breadcrumb(QStringLiteral("bundle import: phone side from disk (") +
                                      diagnostics::AppLog::errorTypeName(std::current_exception()) + QLatin1Char(')'));
    }
  }
  QCoro::Task<StoredPhoneJobs> reading = readStoredPhoneJobs(sources.phoneFolder());
  const StoredPhoneJobs stored = co_await std::move(reading);
  co_return onDisk(sources, stored);
}

QCoro::Task<bool> boardActive(std::shared_ptr<repositories::TranscriptionService> service, QString bookId,
                              std::chrono::milliseconds limit) {
  QCoro::Task<std::optional<BoardJob>> reading = firstBoardJob(std::move(service), std::move(bookId), limit);
  const std::optional<BoardJob> job = co_await std::move(reading);
  // No answer gives true, a queued or running job true, no job or a failed one false.
  co_return !job || boardWorking(*job);
}

QCoro::Task<bool> boardLive(std::shared_ptr<repositories::TranscriptionService> service, QString bookId,
                            std::chrono::milliseconds limit) {
  QCoro::Task<std::optional<BoardJob>> reading = firstBoardJob(std::move(service), std::move(bookId), limit);
  const std::optional<BoardJob> job = co_await std::move(reading);
  // Differs from boardActive for a job that is neither idle nor working: a failed one is false
  // there and true here.
  co_return !job || !boardIdle(*job);
}

}  // namespace vn::bundle
