// Keeping linked books' listening positions in step with Audiobookshelf.
#include "shared/core/audiobookshelf/audiobookshelf_progress_sync.h"

#include "shared/core/db/app_database.h"
#include "shared/core/db/daos/audiobookshelf_dao.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/prefs/preference_store.h"
#include "shared/core/util/clock/clock_delay.h"

#include <QTimer>

#include <cmath>
#include <cstdlib>
#include <set>

namespace vn::audiobookshelf {

namespace {

// Runs two flows that share one chain of turns per book. A saved place enters at queueUpload, is
// marked pending in the database, waits on a timer or goes straight on, and reaches the server
// through uploadNow and upload. The pass started by schedulePass takes the enabled links in turn
// through reconcileOnOpen and reconcile to reconcileWith, which lets AbsProgressReconciler choose
// a side and then uploads, moves the book or records a conflict. An exchange that succeeds ends in
// commitRemoteResult, and one that fails ends in a status from statusForFailure.
const AbsOpenProgressResult kNoChange{};

// Closes the operation's client however the operation ends.
struct ClientScope {
  std::unique_ptr<AudiobookshelfApiClient> client;
  ~ClientScope() {
    if (client) client->close();
  }
};

qint64 roundedMs(double seconds) { return static_cast<qint64>(std::llround(seconds * 1000.0)); }

}  // namespace

// Values out of range give a conflict, so a bad number never moves either side. With base 60000,
// local 61500 and remote 61000, neither side moved by more than 2000, and the answer is unchanged
// at 60000.
AbsProgressDecision AbsProgressReconciler::reconcile(qint64 base, qint64 duration, qint64 local, qint64 remote) const {
  const AbsProgressDecision conflict{AbsProgressChoice::conflict, std::nullopt};
  if (duration <= 0 || local < 0) return conflict;
  // Either position may lie up to 5 s past the stored duration before it counts as invalid.
  const qint64 limit = duration + 5000;
  if (local > limit || remote < 0 || remote > limit || base < 0 || base > limit) return conflict;
  // The comparison is strict: a difference of exactly moveThresholdMs still counts as not moved.
  const bool localMoved = std::llabs(local - base) > moveThresholdMs;
  const bool remoteMoved = std::llabs(remote - base) > moveThresholdMs;
  if (!localMoved && !remoteMoved) return {AbsProgressChoice::unchanged, base};
  if (localMoved && !remoteMoved) return {AbsProgressChoice::local, local};
  if (remoteMoved && !localMoved) return {AbsProgressChoice::remote, remote};
  // Both sides moved. With base 60000 and local 100000, a remote of 120000 is 20000 away and wins
  // as the furthest, while a remote of 140000 is 40000 away and gives a conflict.
  if (std::llabs(local - remote) > agreementWindowMs) return conflict;
  if (remote > local) return {AbsProgressChoice::remote, remote};
  return {AbsProgressChoice::local, local};
}

// If 90000 was sent and 95000 was saved meanwhile, 95000 stays pending. Two empty values compare
// equal as well, so a link with nothing waiting becomes idle.
AbsPendingCommit absPendingAfterRemoteResult(std::optional<qint64> currentPending, std::optional<qint64> sent) {
  if (currentPending == sent) return {std::nullopt, status::idle};
  return {currentPending, status::pending};
}

// Negative seconds come through as negative milliseconds, which the reconciler answers with a
// conflict.
qint64 absRemotePositionMs(std::optional<double> seconds) {
  if (!seconds || !std::isfinite(*seconds)) return 0;
  return roundedMs(*seconds);
}

// Rethrows the stored exception to sort it by type. Anything other than a 401 or 404 answer reads
// as offline, a failed database write included.
QString statusForFailure(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const AudiobookshelfApiException& e) {
    if (e.statusCode() == 401) return status::needsSignIn;
    if (e.statusCode() == 404) return status::remoteMissing;
    return status::offline;
  } catch (...) {
    return status::offline;
  }
}

AbsProgressSyncCoordinator::AbsProgressSyncCoordinator(std::shared_ptr<AudiobookshelfConnections> connections,
                                                       std::shared_ptr<clock::Clock> clock,
                                                       AbsProgressSyncTimings timings)
    : connections_(std::move(connections)), clock_(std::move(clock)), timings_(timings) {}

bool AbsProgressSyncCoordinator::enabled() const {
  const auto& prefs = connections_->preferences();
  if (!prefs) return true;
  return prefs->getBool(kProgressSyncEnabledKey).value_or(true);
}

// Clearing the timers does not lose the places they held: queueUpload has already marked them
// pending in the database. The flag also ends a running pass before its next link.
void AbsProgressSyncCoordinator::dispose() {
  disposed_ = true;
  for (auto& [bookId, timer] : timers_) timer->stop();
  timers_.clear();
}

void AbsProgressSyncCoordinator::schedulePass() {
  // A weak pointer, so the queued call does not keep the coordinator alive. It is empty until a
  // shared_ptr owns the object, so this can't be called from the constructor.
  std::weak_ptr<AbsProgressSyncCoordinator> weak = weak_from_this();
  QTimer::singleShot(0, [weak] {
    if (auto self = weak.lock()) diagnostics::runDetached(self->reconcileEligibleGradually());
  });
}

// Chains are made on first use and stay for the coordinator's life. The map holds them by pointer.
async::SerialChain& AbsProgressSyncCoordinator::chainFor(const QString& bookId) {
  auto& chain = chains_[bookId];
  if (!chain) chain = std::make_unique<async::SerialChain>();
  return *chain;
}

QCoro::Task<void> AbsProgressSyncCoordinator::queueUpload(QString bookId, qint64 positionMs, qint64 durationMs,
                                                          bool isFinished, bool immediately) {
  // Holds the coordinator alive while the coroutine is suspended, even if its owner lets go.
  auto self = shared_from_this();
  if (!enabled()) co_return;
  db::AudiobookshelfDao dao(connections_->database());
  // Marking finds the enabled link; the upload reads it once it runs.
  auto marking = dao.markPending(bookId, positionMs);
  if (co_await std::move(marking) == 0) co_return;
  // A newer save replaces the waiting upload, so the delay counts from the last one: with 10 s,
  // saves at 0, 4 and 8 s lead to one upload at 18 s carrying the third position.
  if (auto found = timers_.find(bookId); found != timers_.end()) {
    found->second->stop();
    timers_.erase(found);
  }
  // Checked after the wait, since dispose may have run while the link was being marked, and a
  // timer added now would no longer be stopped by it.
  if (disposed_) co_return;
  if (immediately) {
    // Detached, so the caller waits for the pending mark but not for the network.
    diagnostics::runDetached(uploadNow(bookId, positionMs, durationMs, isFinished));
    co_return;
  }
  auto timer = clock_->createTimer();
  std::weak_ptr<AbsProgressSyncCoordinator> weak = weak_from_this();
  timer->start(timings_.uploadDebounce, [weak, bookId, positionMs, durationMs, isFinished] {
    auto coordinator = weak.lock();
    if (!coordinator) return;
    // The timer is still running its callback: let it go on the next turn.
    if (auto found = coordinator->timers_.find(bookId); found != coordinator->timers_.end()) {
      QTimer::singleShot(0, [spent = std::shared_ptr<clock::ClockTimer>(std::move(found->second))] {});
      // The entry now holds a null pointer. Left in place, it would be found by the next
      // queueUpload, which would call stop on it.
      coordinator->timers_.erase(found);
    }
    diagnostics::runDetached(coordinator->uploadNow(bookId, positionMs, durationMs, isFinished));
  });
  timers_[bookId] = std::move(timer);
}

QCoro::Task<void> AbsProgressSyncCoordinator::uploadNow(QString bookId, qint64 positionMs, qint64 durationMs,
                                                        bool isFinished) {
  auto self = shared_from_this();
  // The turn is taken before the first wait, so operations on a book run in the order they were
  // called. It is a local of this coroutine and lasts until the upload has ended.
  auto turn = chainFor(bookId).take();
  co_await turn->wait();
  auto uploading = upload(bookId, positionMs, durationMs, isFinished);
  co_await std::move(uploading);
}

// Uses the same chain as uploadNow, so a book is never compared while its own upload is running.
// An error from making the client passes through to the caller.
QCoro::Task<AbsOpenProgressResult> AbsProgressSyncCoordinator::reconcileOnOpen(QString bookId) {
  auto self = shared_from_this();
  auto turn = chainFor(bookId).take();
  co_await turn->wait();
  auto reconciling = reconcile(bookId);
  co_return co_await std::move(reconciling);
}

QCoro::Task<std::unique_ptr<AudiobookshelfApiClient>> AbsProgressSyncCoordinator::clientFor(QString serverId) {
  auto finding = connections_->server(serverId);
  const auto server = co_await std::move(finding);
  // A server that is no longer stored gives a null client, which the callers turn into the sign-in
  // status.
  if (!server) co_return std::unique_ptr<AudiobookshelfApiClient>{};
  const AudiobookshelfServerAddress address = AudiobookshelfServerAddress::parse(server->baseUrl);
  co_return connections_->clientFactory()(address);
}

QCoro::Task<void> AbsProgressSyncCoordinator::setStatus(QString bookId, QString value) {
  db::AudiobookshelfDao dao(connections_->database());
  auto writing = dao.setStatus(std::move(bookId), std::move(value));
  co_await std::move(writing);
}

QCoro::Task<void> AbsProgressSyncCoordinator::commitRemoteResult(qint64 remotePositionMs, QString bookId,
                                                                 std::optional<qint64> sent,
                                                                 std::optional<QDateTime> remoteUpdatedAt) {
  db::AudiobookshelfDao dao(connections_->database());
  const QDateTime now = QDateTime::fromMSecsSinceEpoch(clock_->nowMs(), Qt::UTC);
  // The callback decides from the pending value it is handed, not from one read before the
  // exchange, so a place saved during the exchange stays pending.
  auto committing = dao.commitRemoteResult(std::move(bookId), remotePositionMs, std::move(remoteUpdatedAt), now,
                                           [sent](std::optional<qint64> pending) {
                                             const AbsPendingCommit commit = absPendingAfterRemoteResult(pending, sent);
                                             return std::make_pair(commit.pendingPositionMs, commit.status);
                                           });
  co_await std::move(committing);
}

QCoro::Task<void> AbsProgressSyncCoordinator::upload(QString bookId, qint64 positionMs, qint64 durationMs,
                                                     bool isFinished) {
  // Setting and link are checked again here, because either may have changed while the upload
  // waited for its timer or its turn.
  if (!enabled()) co_return;
  db::AudiobookshelfDao dao(connections_->database());
  auto finding = dao.findLink(bookId);
  const auto row = co_await std::move(finding);
  if (!row || !row->enabled) co_return;
  // Errors up to here, and reading the token, end the operation: nothing was exchanged.
  auto making = clientFor(row->serverId);
  ClientScope scope;
  scope.client = co_await std::move(making);
  auto reading = connections_->token(row->serverId);
  const std::optional<QString> token = co_await std::move(reading);
  if (!scope.client || !token || token->isEmpty()) {
    auto marking = setStatus(bookId, status::needsSignIn);
    co_await std::move(marking);
    co_return;
  }
  // The exception is kept for later because C++ does not allow co_await inside a catch block, and
  // writing the status needs one.
  std::exception_ptr failure;
  std::optional<AudiobookshelfMediaProgress> answer;
  try {
    auto sending = scope.client->updateMediaProgress(row->itemId, *token, static_cast<double>(positionMs) / 1000.0,
                                                     static_cast<double>(durationMs) / 1000.0, isFinished);
    answer = co_await std::move(sending);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) {
    // Keeps the server's answer within the book: with a duration of 3600000, an answer of 3600.4 s
    // becomes 3600000.
    const qint64 remote = std::max<qint64>(0, std::min<qint64>(roundedMs(answer->currentTime), durationMs));
    try {
      // Passes the position that was sent, not the one answered. The pending mark holds the sent
      // value, and a rounded or clamped answer might not equal it.
      auto committing = commitRemoteResult(remote, bookId, positionMs, answer->updatedAt);
      co_await std::move(committing);
    } catch (...) {
      failure = std::current_exception();
    }
  }
  if (failure) {
    auto marking = setStatus(bookId, statusForFailure(failure));
    co_await std::move(marking);
  }
}

QCoro::Task<AbsOpenProgressResult> AbsProgressSyncCoordinator::reconcile(QString bookId) {
  if (!enabled()) co_return kNoChange;
  db::AudiobookshelfDao dao(connections_->database());
  auto finding = dao.findLink(bookId);
  const auto row = co_await std::move(finding);
  if (!row || !row->enabled) co_return kNoChange;
  auto findingBook = connections_->database().bookDao().findById(bookId);
  const auto book = co_await std::move(findingBook);
  // Without a known duration the positions can't be checked, so the link is left as it is.
  if (!book || book->durationMs <= 0) co_return kNoChange;
  auto making = clientFor(row->serverId);
  ClientScope scope;
  // Stands outside the try block on purpose: an unusable server address must reach the pass, which
  // then skips that server's other links.
  scope.client = co_await std::move(making);
  if (!scope.client) {
    auto marking = setStatus(bookId, status::needsSignIn);
    co_await std::move(marking);
    co_return kNoChange;
  }
  std::exception_ptr failure;
  AbsOpenProgressResult result;
  try {
    auto reconciling = reconcileWith(*row, *book, *scope.client);
    result = co_await std::move(reconciling);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return result;
  auto marking = setStatus(bookId, statusForFailure(failure));
  co_await std::move(marking);
  co_return kNoChange;
}

// Row and book are taken by value, so they live in the coroutine's frame. The client is a
// reference and stays valid because reconcile holds its scope while it waits for this call.
QCoro::Task<AbsOpenProgressResult> AbsProgressSyncCoordinator::reconcileWith(db::AudiobookshelfProgressSyncData row,
                                                                             db::Book book,
                                                                             AudiobookshelfApiClient& client) {
  const QString bookId = row.bookId;
  auto reading = connections_->token(row.serverId);
  const std::optional<QString> token = co_await std::move(reading);
  if (!token || token->isEmpty()) {
    auto marking = setStatus(bookId, status::needsSignIn);
    co_await std::move(marking);
    co_return kNoChange;
  }
  const qint64 local = book.lastPositionMs;
  const bool finished = book.finishedAt.has_value();
  auto fetching = client.mediaProgress(row.itemId, *token);
  const auto progress = co_await std::move(fetching);
  if (!progress) {
    // The server has no record of this item for the user: keep our place
    // and send it, rather than reading the silence as a move to the start.
    auto sending = upload(bookId, local, book.durationMs, finished);
    co_await std::move(sending);
    co_return kNoChange;
  }
  const qint64 remote = absRemotePositionMs(progress->currentTime);
  const AbsProgressDecision decision = reconciler_.reconcile(row.basePositionMs, book.durationMs, local, remote);
  if (decision.choice == AbsProgressChoice::conflict) {
    // Neither position is changed. The result carries both, so the caller can offer the choice.
    auto marking = setStatus(bookId, status::conflict);
    co_await std::move(marking);
    co_return AbsOpenProgressResult{std::nullopt, true, local, remote};
  }
  const qint64 position = decision.positionMs.value_or(local);
  if (decision.choice == AbsProgressChoice::local) {
    auto sending = upload(bookId, position, book.durationMs, finished);
    co_await std::move(sending);
    co_return kNoChange;
  }
  if (decision.choice == AbsProgressChoice::remote) {
    // The book is moved before the result is committed, so a failed move is not recorded as
    // agreed.
    auto moving = connections_->database().bookDao().updatePosition(bookId, std::chrono::milliseconds(position));
    co_await std::move(moving);
  }
  // Compares against the pending value read at the start of this operation, so a place saved since
  // then differs from it and stays pending.
  auto committing = commitRemoteResult(position, bookId, row.pendingPositionMs, progress->updatedAt);
  co_await std::move(committing);
  if (decision.choice == AbsProgressChoice::remote) co_return AbsOpenProgressResult{position, false, local, std::nullopt};
  co_return kNoChange;
}

QCoro::Task<void> AbsProgressSyncCoordinator::reconcileEligibleGradually() {
  auto self = shared_from_this();
  if (reconciling_ || !enabled()) co_return;
  // Set before the first wait, so a second call made during the pass returns at once.
  reconciling_ = true;
  struct Clear {
    bool& flag;
    ~Clear() { flag = false; }
  } clear{reconciling_};
  db::AudiobookshelfDao dao(connections_->database());
  auto listing = dao.enabledLinks();
  const auto rows = co_await std::move(listing);
  std::set<QString> unusableServers;
  for (const auto& row : rows) {
    // Checked before each link, since dispose or a change of the setting can come during any of
    // the waits.
    if (disposed_) break;
    const auto& prefs = connections_->preferences();
    if (prefs && prefs->getBool(kProgressSyncEnabledKey) == std::optional<bool>(false)) break;
    if (unusableServers.contains(row.serverId)) continue;
    try {
      auto reconciling = reconcileOnOpen(row.bookId);
      co_await std::move(reconciling);
    } catch (const AudiobookshelfFormatError& e) {
      // One server's stored address is unusable: its links wait, the others go on.
      unusableServers.insert(row.serverId);
      diagnostics::AppLog::error(QStringLiteral("abs.sync"), QStringLiteral("Skipped a server: ") + e.message());
      // Skips the pause too, as the next link of this server is passed over without any request.
      continue;
    }
    // The pause starts when the link's operation has ended, so 100 links at 750 ms take at least
    // 75 s.
    auto pause = clock::sleepFor(clock_, timings_.passSpacing);
    co_await std::move(pause);
  }
}

const services::Provider<AbsProgressSyncSetup> absProgressSyncSetupProvider{
    "absProgressSyncSetupProvider", [](services::Ref&) { return AbsProgressSyncSetup{clock::systemClock(), {}}; }};

const services::Provider<std::shared_ptr<AbsProgressSyncCoordinator>> absProgressSyncCoordinatorProvider{
    "absProgressSyncCoordinatorProvider", [](services::Ref& ref) {
      const AbsProgressSyncSetup setup = ref.read(absProgressSyncSetupProvider);
      auto coordinator = std::make_shared<AbsProgressSyncCoordinator>(ref.read(audiobookshelfConnectionsProvider),
                                                                      setup.clock, setup.timings);
      ref.onDispose([coordinator] { coordinator->dispose(); });
      // Called only once make_shared has returned, because schedulePass needs the weak pointer
      // that the shared owner sets up.
      coordinator->schedulePass();
      return coordinator;
    }};

}  // namespace vn::audiobookshelf
