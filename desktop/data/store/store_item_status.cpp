// Item status, the owned-books map, the detail lookup and the request gate.
#include "desktop/data/store/store_item_status.h"

#include "desktop/data/library/watch_deduped.h"
#include "desktop/data/store/store_book_queries.h"
#include "desktop/data/store/store_environment.h"
#include "shared/core/db/app_database.h"
#include "shared/core/db/change_rules.h"
#include "shared/core/storage/async_queue.h"

#include <QPointer>
#include <QTimer>

namespace vn::desktopstore {

using services::Ref;
using store::StoreItemRef;

// Works out one status for a catalogue book from two sources that change at different times: the
// download queue and the map of owned books. itemStatusOf holds the rules and touches no provider
// or clock; storeItemStatusProvider feeds it the current values and sets a timer when the answer
// will expire by itself. The two book lists are streams read again after writes to the books
// table. The request gate stands apart from this: it counts running tasks and passes a freed slot
// straight to the first waiter.
QString valueName(StoreItemState state) {
  switch (state) {
    case StoreItemState::available: return QStringLiteral("available");
    case StoreItemState::queued: return QStringLiteral("queued");
    case StoreItemState::downloading: return QStringLiteral("downloading");
    case StoreItemState::processing: return QStringLiteral("processing");
    case StoreItemState::paused: return QStringLiteral("paused");
    case StoreItemState::interrupted: return QStringLiteral("interrupted");
    case StoreItemState::failed: return QStringLiteral("failed");
    case StoreItemState::inLibrary: return QStringLiteral("inLibrary");
  }
  return {};
}

// One shared object that lives until the program ends, so the returned reference stays valid.
const StoreItemStatus& StoreItemStatus::available() {
  static const StoreItemStatus plain;
  return plain;
}

// The order of the tests sets the priority: a download under way, then the library, then a
// download that has stopped or finished. So a book in the library that is being downloaded again
// shows its progress, while one whose new download failed still shows as in the library.
StoreItemVerdict itemStatusOf(const std::optional<StoreDownload>& download, const std::optional<QString>& owned,
                              bool ownedMapKnown, qint64 nowMs, std::chrono::milliseconds grace) {
  using S = StoreDownloadStatus;
  if (download) {
    switch (download->status) {
      case S::queued: return {{StoreItemState::queued, download->fraction, std::nullopt, download}, std::nullopt};
      case S::processing:
        return {{StoreItemState::processing, download->fraction, std::nullopt, download}, std::nullopt};
      case S::preparing:
      case S::downloading:
        return {{StoreItemState::downloading, download->fraction, std::nullopt, download}, std::nullopt};
      // The stopped and finished states wait until ownership has been checked below.
      default: break;
    }
  }
  if (owned) return {{StoreItemState::inLibrary, 1, owned, download}, std::nullopt};
  if (!download) return {StoreItemStatus::available(), std::nullopt};
  switch (download->status) {
    case S::done: {
      const StoreItemStatus inLibrary{StoreItemState::inLibrary, 1, download->bookId, download};
      // Without the owned map there is nothing to contradict the finished download, so it counts
      // as in the library. No recheck is needed, since the map's arrival rebuilds the status. A
      // record without a finish time gets no time limit either.
      if (!ownedMapKnown || !download->finishedAtMs) return {inLibrary, std::nullopt};
      const std::chrono::milliseconds elapsed(nowMs - *download->finishedAtMs);
      // The map is known, does not list the book and has had its time to catch up, so the book is
      // not in the library, for example because it was removed, and can be downloaded again.
      if (elapsed > grace) return {StoreItemStatus::available(), std::nullopt};
      // Finished at 10000 and asked at 12000 with a grace of 5000, 2000 ms have passed and the
      // recheck comes in 3050 ms. By then 5050 have passed, which is over the grace; without the
      // extra 50 the recheck could land exactly on the limit and need another round.
      return {inLibrary, grace - elapsed + std::chrono::milliseconds(50)};
    }
    case S::paused: return {{StoreItemState::paused, download->fraction, std::nullopt, download}, std::nullopt};
    case S::interrupted:
      return {{StoreItemState::interrupted, download->fraction, std::nullopt, download}, std::nullopt};
    default: return {{StoreItemState::failed, download->fraction, std::nullopt, download}, std::nullopt};
  }
}

namespace {

// Every write to the books table is one trigger event.
desktoplibrary::Triggers bookWrites(std::shared_ptr<db::AppDatabase> database) {
  return [database](std::function<void()> onEvent) -> desktoplibrary::TriggerHold {
    const QStringList tables{QStringLiteral("books")};
    const int token = database->changes().subscribe([onEvent, tables](const db::TableUpdates& updates) {
      if (db::touchesAny(updates, tables)) onEvent();
    });
    // The deleter holds its own share of the database, so the change source still exists when the
    // subscription is undone.
    return desktoplibrary::TriggerHold(nullptr, [database, token](void*) { database->changes().unsubscribe(token); });
  };
}

// A coroutine of its own, so that its frame keeps both the database and the local queries object
// alive until the read ends. Returning the inner task directly would destroy queries while the
// read may still be using it.
QCoro::Task<StoreOwnedBooks> ownedOf(std::shared_ptr<db::AppDatabase> database) {
  StoreBookQueries queries(*database);
  auto reading = queries.ownedStoreBooks();
  co_return co_await std::move(reading);
}

QCoro::Task<std::vector<StoreDownloadedBook>> downloadedOf(std::shared_ptr<db::AppDatabase> database) {
  StoreBookQueries queries(*database);
  auto reading = queries.downloadedStoreBooks();
  co_return co_await std::move(reading);
}

// Holds the catalogue by value for the same reason: it must outlive the lookup, even if the
// provider is rebuilt meanwhile.
QCoro::Task<StoreDetailResult> detailOf(std::shared_ptr<StoreCatalog> catalog, StoreItemRef ref) {
  auto looking = catalog->detail(std::move(ref));
  co_return co_await std::move(looking);
}

}  // namespace

const services::NotifierProvider<services::StreamNotifier<StoreOwnedBooks>> storeOwnedBooksProvider{
    "storeOwnedBooksProvider", [](Ref& ref) {
      std::shared_ptr<db::AppDatabase> database = ref.watch(storeEnvironmentProvider)->database;
      constexpr std::chrono::milliseconds kSettle{150};
      auto stream = desktoplibrary::watchDeduped<StoreOwnedBooks>([database] { return ownedOf(database); }, kSettle,
                                                                  bookWrites(database));
      return std::make_shared<services::StreamNotifier<StoreOwnedBooks>>(std::move(stream));
    }};

const services::NotifierProvider<services::StreamNotifier<std::vector<StoreDownloadedBook>>>
    storeDownloadedBooksProvider{"storeDownloadedBooksProvider", [](Ref& ref) {
      std::shared_ptr<db::AppDatabase> database = ref.watch(storeEnvironmentProvider)->database;
      constexpr std::chrono::milliseconds kSettle{150};
      auto stream = desktoplibrary::watchDeduped<std::vector<StoreDownloadedBook>>(
          [database] { return downloadedOf(database); }, kSettle, bookWrites(database));
      return std::make_shared<services::StreamNotifier<std::vector<StoreDownloadedBook>>>(std::move(stream));
    }};

// Bridges the gap between a download finishing and the owned map listing its book. It has to stay
// well above the map's 150 ms settle time plus the read, or a finished book would flash as
// available.
const services::Provider<std::chrono::milliseconds> storeOwnershipGraceProvider{
    "storeOwnershipGraceProvider", [](Ref&) { return std::chrono::milliseconds(5000); }};

const services::ProviderFamily<std::optional<StoreDownload>, StoreItemRef> storeDownloadProvider{
    "storeDownloadProvider",
    [](Ref& ref, const StoreItemRef& item) { return ref.watch(storeDownloadsProvider).of(item); },
    services::Lifetime::autoDispose};

const services::ProviderFamily<StoreItemStatus, StoreItemRef> storeItemStatusProvider{
    "storeItemStatusProvider",
    [](Ref& ref, const StoreItemRef& item) {
      const std::optional<StoreDownload> download = ref.watch(storeDownloadProvider(item));
      const services::AsyncValue<StoreOwnedBooks> owned = ref.watch(storeOwnedBooksProvider);
      std::optional<QString> bookId;
      if (owned.value) {
        const auto found = owned.value->find(item.key());
        if (found != owned.value->end()) bookId = found->second;
      }
      // The clock and the grace are only read, as a change in them is no reason to build the
      // status again; the timer below covers the passing of time.
      const std::shared_ptr<clock::Clock> clock = ref.read(storeClockProvider);
      StoreItemVerdict verdict = itemStatusOf(download, bookId, owned.value.has_value(), clock->nowMs(),
                                              ref.read(storeOwnershipGraceProvider));
      if (verdict.recheckIn) {
        std::shared_ptr<clock::ClockTimer> timer = clock->createTimer();
        services::Registry* registry = &ref.registry();
        // The timer goes with the cell, so the cell is dropped only after its shot.
        QPointer<services::Registry> guarded(registry);
        timer->start(*verdict.recheckIn, [guarded, item] {
          QTimer::singleShot(0, guarded, [guarded, item] {
            // The registry may be gone by the time the timer fires or the posted call runs. The
            // guarded pointer is null then and nothing is invalidated.
            if (guarded) guarded->invalidate(storeItemStatusProvider(item));
          });
        });
        // Also keeps the timer alive after this function returns. Stopping it matters because each
        // rebuild sets its own recheck, and an old timer would invalidate the newer cell too
        // early.
        ref.onDispose([timer] { timer->stop(); });
      }
      return verdict.status;
    },
    services::Lifetime::autoDispose};

// Asks the catalogue directly, without queueing at the request gate, so the opened book does not
// wait behind lookups made for other recordings.
const services::NotifierProviderFamily<services::FutureNotifier<StoreDetailResult>, StoreItemRef> storeDetailProvider{
    "storeDetailProvider",
    [](Ref& ref, const StoreItemRef& item) {
      return std::make_shared<services::FutureNotifier<StoreDetailResult>>(
          detailOf(ref.watch(storeCatalogProvider), item));
    },
    services::Lifetime::autoDispose};

// Takes a free slot or waits for one. A waiter does not raise running_ when it resumes, because
// leave() hands it a slot that is already counted. With a limit of 3 and a fourth task waiting,
// the count stays 3 throughout the handover. There is no lock, so all calls must come from one
// thread.
QCoro::Task<void> StoreRequestGate::enter() {
  if (running_ < limit_) {
    ++running_;
    co_return;
  }
  auto latch = std::make_shared<storage::Latch>();
  waiters_.push_back(latch);
  auto waiting = latch->wait();
  co_await std::move(waiting);
}

void StoreRequestGate::leave() {
  if (waiters_.empty()) {
    --running_;
    return;
  }
  // The first waiter takes over this slot; the count stays.
  std::shared_ptr<storage::Latch> next = waiters_.front();
  // Removed before it is opened: if opening resumes the waiter at once, that task may reach
  // leave() itself and must not find its own latch still in the queue.
  waiters_.pop_front();
  next->open();
}

// The limit counts only tasks that share a gate, so catalogue work should take it from here and
// not create its own.
const services::Provider<std::shared_ptr<StoreRequestGate>> storeRequestGateProvider{
    "storeRequestGateProvider", [](Ref&) { return std::make_shared<StoreRequestGate>(); }};

}  // namespace vn::desktopstore
