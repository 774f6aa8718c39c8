// Keeping the listening position of each library book linked to an
// Audiobookshelf item in step with that item's progress on the server.
//
// Upload: every saved place of a linked book marks its link pending and is
// sent at once when playback is not running, else 10 s after the book's last
// save. Reconcile: once per process, shortly after first use, every enabled
// link is compared with the server 750 ms apart: the side that moved wins,
// two nearby moves merge to the furthest, anything else is a conflict.
//
// Server and network failures end as the link's status text, never as an
// error to the caller. Operations on one book run one after another.
#pragma once

#include "shared/core/audiobookshelf/audiobookshelf_connections.h"
#include "shared/core/db/tables/books.h"
#include "shared/core/services/registry.h"
#include "shared/core/util/async/serial_chain.h"
#include "shared/core/util/clock/clock.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <exception>
#include <map>
#include <memory>
#include <optional>

namespace vn::audiobookshelf {

namespace status {
inline const QString pending = QStringLiteral("pending");
inline const QString idle = QStringLiteral("idle");
inline const QString needsSignIn = QStringLiteral("needs_sign_in");
inline const QString remoteMissing = QStringLiteral("remote_missing");
inline const QString offline = QStringLiteral("offline");
inline const QString conflict = QStringLiteral("conflict");
}  // namespace status

inline const QString kProgressSyncEnabledKey = QStringLiteral("abs_progress_sync_enabled");

enum class AbsProgressChoice { unchanged, local, remote, conflict };

struct AbsProgressDecision {
  AbsProgressChoice choice = AbsProgressChoice::unchanged;
  std::optional<qint64> positionMs;  // none for a conflict
  bool operator==(const AbsProgressDecision&) const = default;
};

struct AbsProgressReconciler {
  qint64 moveThresholdMs = 2000;
  qint64 agreementWindowMs = 30000;

  // All in milliseconds; base is the last position both sides agreed on.
  AbsProgressDecision reconcile(qint64 base, qint64 duration, qint64 local, qint64 remote) const;
};

struct AbsPendingCommit {
  std::optional<qint64> pendingPositionMs;
  QString status;
  bool operator==(const AbsPendingCommit&) const = default;
};

// What stays waiting once the server took `sent`: nothing when it is what
// was waiting, else the waiting position, still pending.
AbsPendingCommit absPendingAfterRemoteResult(std::optional<qint64> currentPending, std::optional<qint64> sent);
// Seconds to whole milliseconds (halves away from zero); none or not finite is 0.
qint64 absRemotePositionMs(std::optional<double> seconds);

struct AbsOpenProgressResult {
  std::optional<qint64> appliedPositionMs;
  bool conflict = false;
  std::optional<qint64> localPositionMs;
  std::optional<qint64> remotePositionMs;
  bool operator==(const AbsOpenProgressResult&) const = default;
};

struct AbsProgressSyncTimings {
  std::chrono::milliseconds uploadDebounce{10000};
  std::chrono::milliseconds passSpacing{750};
};

struct AbsProgressSyncSetup {
  std::shared_ptr<clock::Clock> clock;
  AbsProgressSyncTimings timings;
};

class AbsProgressSyncCoordinator : public std::enable_shared_from_this<AbsProgressSyncCoordinator> {
 public:
  AbsProgressSyncCoordinator(std::shared_ptr<AudiobookshelfConnections> connections,
                             std::shared_ptr<clock::Clock> clock, AbsProgressSyncTimings timings = {});

  // The player session's saved place: global position and duration in
  // milliseconds, whether playback reached the end, and whether to send at
  // once (playback is not running).
  QCoro::Task<void> queueUpload(QString bookId, qint64 positionMs, qint64 durationMs, bool isFinished,
                                bool immediately);
  QCoro::Task<void> uploadNow(QString bookId, qint64 positionMs, qint64 durationMs, bool isFinished);
  QCoro::Task<AbsOpenProgressResult> reconcileOnOpen(QString bookId);
  // One pass over every enabled link, one at a time.
  QCoro::Task<void> reconcileEligibleGradually();
  // Starts that pass once the work under way has finished.
  void schedulePass();

  // The preference, on when it is not stored.
  bool enabled() const;
  // Stops every waiting upload; operations under way go on.
  void dispose();

 private:
  QCoro::Task<void> upload(QString bookId, qint64 positionMs, qint64 durationMs, bool isFinished);
  QCoro::Task<AbsOpenProgressResult> reconcile(QString bookId);
  QCoro::Task<AbsOpenProgressResult> reconcileWith(db::AudiobookshelfProgressSyncData row, db::Book book,
                                                   AudiobookshelfApiClient& client);
  QCoro::Task<void> commitRemoteResult(qint64 remotePositionMs, QString bookId, std::optional<qint64> sent,
                                       std::optional<QDateTime> remoteUpdatedAt);
  QCoro::Task<void> setStatus(QString bookId, QString status);
  QCoro::Task<std::unique_ptr<AudiobookshelfApiClient>> clientFor(QString serverId);
  async::SerialChain& chainFor(const QString& bookId);

  std::shared_ptr<AudiobookshelfConnections> connections_;
  std::shared_ptr<clock::Clock> clock_;
  AbsProgressSyncTimings timings_;
  AbsProgressReconciler reconciler_;
  std::map<QString, std::unique_ptr<clock::ClockTimer>> timers_;
  std::map<QString, std::unique_ptr<async::SerialChain>> chains_;
  bool reconciling_ = false;
  bool disposed_ = false;
};

// The link status an exchange's failure leaves.
QString statusForFailure(const std::exception_ptr& failure);

// The wall clock and the standard delays; tests replace it.
extern const services::Provider<AbsProgressSyncSetup> absProgressSyncSetupProvider;
// Made on first read (the player's first saved place) and kept; its first
// reconcile pass starts then.
extern const services::Provider<std::shared_ptr<AbsProgressSyncCoordinator>> absProgressSyncCoordinatorProvider;

}  // namespace vn::audiobookshelf
