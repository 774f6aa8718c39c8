// Choosing the phone side and reading the board.
#include "desktop/features/bundle/bundle_phone_side.h"

#include "desktop/features/bundle/stored_phone_jobs.h"
#include "desktop/data/phone/jobs/book_matcher.h"
#include "desktop/data/phone/jobs/phone_job_store.h"
#include "desktop/data/phone/jobs/uploaded_book_importer.h"
#include "desktop/features/phone/phone_failure_log.h"
#include "desktop/features/phone/phone_jobs_wiring.h"
#include "desktop/features/transcription/board_state.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/util/async/timeout_exception.h"

#include <QCoro/QCoroSignal>

namespace vn::bundle {

namespace {

// Picks the phone side that a bundle import works with. phoneSideFor first waits for the running
// phone parts; if they fail or come too late, it builds a set of its own from what is stored in
// the phone folder. Either way the caller gets an importer, a matcher and a way to ask whether a
// book has a live phone job. The two board questions stand apart: both rest on the first phase
// read from the transcription service, and both answer yes when it cannot be read.
QCoro::Task<PhoneJobParts> readyParts(PhoneJobPartsCompleter parts, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  const auto left = [deadline] {
    // Both waits share one deadline: with a limit of 5000 ms, a first wait of 3000 leaves 2000 for
    // the second. Once the deadline has passed this gives 0, not a negative time.
    return std::max(std::chrono::milliseconds(0),
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
  };
  const std::shared_ptr<async::AsyncGate> completed = parts.gate();
  if (!completed->isOpen()) co_await qCoro(completed.get(), &async::AsyncGate::done, left());
  // The wait also returns when its time runs out, so the gate is asked again to tell an opening
  // from a timeout.
  if (!completed->isOpen()) throw async::TimeoutException(QStringLiteral("The phone side"), limit);
  PhoneJobParts value = parts.value();
  const std::shared_ptr<async::AsyncGate> ready = value.ready.gate();
  if (!ready->isOpen()) co_await qCoro(ready.get(), &async::AsyncGate::done, left());
  if (!ready->isOpen()) throw async::TimeoutException(QStringLiteral("The phone job store"), limit);
  // This throw, like the timeouts, is caught in phoneSideFor and leads to the set built from disk.
  if (!value.store || !value.importer || !value.matcher) throw std::logic_error("The phone side is incomplete");
  co_return value;
}

BundlePhoneSide onDisk(const PhoneSideSources& sources, const StoredPhoneJobs& stored) {
  const QString folder = sources.phoneFolder();
  auto store = std::make_shared<phoneengine::PhoneJobStore>(
      folder, [](const QString& tag, const phoneengine::PhoneStoreFailure& f) { phone::logPhoneJobsFailure(tag, f); });
  // The stored aliases go in before the matcher and the importer are given this store.
  for (const IdentityAlias& alias : stored.aliases) store->putAlias({alias.scheme, alias.value, alias.desktopBookId});
  const std::shared_ptr<storage::AppPaths>& paths = sources.paths;
  auto matcher = std::make_shared<phoneengine::BookMatcher>(
      sources.dao, paths, store, [](const QString& tag, const phoneengine::BookMatcherFailure& f) { phone::logPhoneJobsFailure(tag, f); });
  BundlePhoneSide side;
  side.importer = phone::composeUploadedBookImporter(sources.dao, paths, store, matcher, sources.probe);
  side.matcher = std::move(matcher);
  side.phoneJobLive = [folder](QString bookId) -> QCoro::Task<bool> {
    // The folder is read anew for each question, since jobs may have changed after `stored` was
    // read.
    QCoro::Task<StoredPhoneJobs> reading = readStoredPhoneJobs(folder);
    const StoredPhoneJobs now = co_await std::move(reading);
    co_return now.liveBookIds.contains(bookId);
  };
  return side;
}

QCoro::Task<std::optional<transcription::TranscriptionBoardPhase>> firstPhase(
    std::shared_ptr<repositories::TranscriptionService> service, QString bookId, std::chrono::milliseconds limit) {
  try {
    const auto stream = service->watch(bookId);
    if (stream->latest().isLoading()) co_await qCoro(stream.get(), &services::StreamSignals::updated, limit);
    const auto& latest = stream->latest();
    // After a timeout the stream is still loading, so it ends here as none. A loaded value that
    // holds no job goes on to boardPhaseOf and is not taken for an unreadable board.
    if (latest.kind != services::AsyncValue<std::optional<repositories::TranscriptionJob>>::Kind::data) co_return std::nullopt;
    co_return transcription::boardPhaseOf(*latest.value);
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}

}  // namespace

QCoro::Task<BundlePhoneSide> phoneSideFor(PhoneSideSources sources) {
  try {
    QCoro::Task<PhoneJobParts> waiting = readyParts(sources.parts, sources.readyLimit);
    const PhoneJobParts parts = co_await std::move(waiting);
    BundlePhoneSide side;
    side.importer = parts.importer;
    side.matcher = parts.matcher;
    side.phoneJobLive = [store = parts.store](QString bookId) -> QCoro::Task<bool> {
      for (const auto& job : store->jobsForBook(bookId)) {
        // One job in a non-terminal state is enough; a book without jobs gives false.
        if (!phoneengine::isTerminal(job->state)) co_return true;
      }
      co_return false;
    };
    co_return side;
  } catch (...) {
    diagnostics::AppLog::breadcrumb(QStringLiteral("bundle import: phone side from disk (") +
                                    diagnostics::AppLog::errorTypeName(std::current_exception()) + QLatin1Char(')'));
  }
  // A handler cannot contain co_await, so the catch only logs and the disk is read after it.
  QCoro::Task<StoredPhoneJobs> reading = readStoredPhoneJobs(sources.phoneFolder());
  const StoredPhoneJobs stored = co_await std::move(reading);
  co_return onDisk(sources, stored);
}

QCoro::Task<bool> boardActive(std::shared_ptr<repositories::TranscriptionService> service, QString bookId,
                              std::chrono::milliseconds limit) {
  using Phase = transcription::TranscriptionBoardPhase;
  QCoro::Task<std::optional<Phase>> reading = firstPhase(std::move(service), std::move(bookId), limit);
  const std::optional<Phase> phase = co_await std::move(reading);
  // A paused or failed board is not active here, yet boardLive below answers true for both.
  co_return !phase || (*phase != Phase::idle && *phase != Phase::paused && *phase != Phase::failed);
}

QCoro::Task<bool> boardLive(std::shared_ptr<repositories::TranscriptionService> service, QString bookId,
                            std::chrono::milliseconds limit) {
  using Phase = transcription::TranscriptionBoardPhase;
  QCoro::Task<std::optional<Phase>> reading = firstPhase(std::move(service), std::move(bookId), limit);
  const std::optional<Phase> phase = co_await std::move(reading);
  co_return !phase || *phase != Phase::idle;
}

}  // namespace vn::bundle
