// The place exchange with the paired phone: for each desktop book the phone
// holds, whose listening place is newer, what the desktop does with a newer
// phone place (write it, hold it for the listener, or ignore it while the
// book plays near it), the merged finished time, and the listening sessions
// each side lacks. Exchanges and forgets run one at a time, in call order.
#pragma once

#include "desktop/data/phone/jobs/phone_progress_service.h"
#include "desktop/data/phone/jobs/place_store.h"
#include "desktop/data/phone/link/link_services.h"
#include "shared/core/storage/async_queue.h"
#include "shared/core/util/clock/clock.h"
#include "shared/core/util/clock/hybrid_clock.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace vn::storage {
class AppPaths;
}

namespace vn::db {
class AppDatabase;
}

namespace vn::phoneengine {

struct PhoneProgressParts {
  std::shared_ptr<db::AppDatabase> database;
  // The data folder the library's stored paths are re-rooted on.
  std::shared_ptr<const storage::AppPaths> paths;
  std::shared_ptr<PlaceStore> store;
  // The application's stamp clock; must outlive the service.
  sync::HybridClock* stamps = nullptr;
  // The player session holds the book, or its transport is on it.
  std::function<bool(const QString& bookId)> isInPlayer;
  // The playback position while the player has the book loaded and the
  // playback snapshot shows it; none otherwise.
  std::function<std::optional<qint64>(const QString& bookId)> livePositionMs;
  // The listening session being recorded now; it is not sent.
  std::function<std::optional<QString>()> openSessionId;
  // Runs after phone sessions or finished times were stored.
  std::function<QCoro::Task<void>()> onSessionsApplied;
  std::shared_ptr<clock::Clock> clock = clock::systemClock();
  // By tag; none: the phone link's failure log (the error's type only).
  std::function<void(const QString& tag, std::exception_ptr error)> log;
};

class PhoneProgress : public PhoneProgressService, public phonelink::PlaceExchangeService {
 public:
  // Sessions one answer carries at most, earlier records first.
  static constexpr qint64 kSessionBudget = 500;
  // Sessions already sent are asked for again from this far back.
  static constexpr qint64 kSessionOverlapMs = 86'400'000;

  explicit PhoneProgress(PhoneProgressParts parts);

  // The receive time is taken here, before waiting for earlier operations.
  QCoro::Task<sync::SyncExchangeResponse> exchange(phonelink::PairedPhoneRecord caller, sync::SyncExchangeRequest request,
                                                   QString desktopId, std::function<bool()> stillPaired) override;
  // The phone's held places go at once, and again (then flushed) after an
  // exchange that runs now, so it cannot leave one behind.
  QCoro::Task<void> forgetPhone(QString phoneId) override;
  QCoro::Task<void> forgetPhonesExcept(std::set<QString> keep) override;

  struct Plan;

 private:
  QCoro::Task<sync::SyncExchangeResponse> run(phonelink::PairedPhoneRecord caller, sync::SyncExchangeRequest request,
                                              QString desktopId, std::function<bool()> stillPaired, qint64 nowMs);
  QCoro::Task<Plan> decide(sync::ProgressRecord record, QString phoneDeviceId, QString desktopId, qint64 nowMs,
                           qint64 offset);
  QCoro::Task<bool> applyInDatabase(std::vector<Plan>& plans, const QString& phoneId);
  void applyToStore(const std::vector<Plan>& plans, const phonelink::PairedPhoneRecord& caller);
  bool inPlayer(const QString& bookId) const;

  PhoneProgressParts parts_;
  storage::AsyncQueue chain_;
};

}  // namespace vn::phoneengine
