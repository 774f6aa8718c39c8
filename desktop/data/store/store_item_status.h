// Where each catalogue book stands for this user (free, queued, downloading,
// being added, paused, stopped, failed or in the library), worked out from
// the download queue and the map of library books that came from the store;
// the book page's detail lookup; and the gate that lets only a few catalogue
// lookups run at once.
#pragma once

#include "desktop/data/store/store_book_queries.h"
#include "desktop/data/store/store_catalog.h"
#include "desktop/data/store/store_downloads.h"
#include "shared/core/services/async_value.h"
#include "shared/core/services/registry.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace vn::storage {
class Latch;
}

namespace vn::store {
inline std::string familyKey(const StoreItemRef& ref) { return ref.key().toStdString(); }
}  // namespace vn::store

namespace vn::desktopstore {

enum class StoreItemState { available, queued, downloading, processing, paused, interrupted, failed, inLibrary };
QString valueName(StoreItemState state);

struct StoreItemStatus {
  StoreItemState state = StoreItemState::available;
  double progress = 0;
  std::optional<QString> bookId;
  std::optional<StoreDownload> download;

  static const StoreItemStatus& available();
  bool operator==(const StoreItemStatus&) const = default;
};

// A status, and when set, how long until it must be worked out again (the
// grace of a finished download that the owned map does not list yet).
struct StoreItemVerdict {
  StoreItemStatus status;
  std::optional<std::chrono::milliseconds> recheckIn;
};

// `ownedMapKnown` is whether the owned-books map has arrived; `owned` is the
// book id it holds for the item.
StoreItemVerdict itemStatusOf(const std::optional<StoreDownload>& download, const std::optional<QString>& owned,
                              bool ownedMapKnown, qint64 nowMs, std::chrono::milliseconds grace);

// "provider/source" → library book id of every catalogue book the library holds.
using StoreOwnedBooks = std::map<QString, QString>;
extern const services::NotifierProvider<services::StreamNotifier<StoreOwnedBooks>> storeOwnedBooksProvider;
// The latest books downloaded from a catalogue, newest first (at most 24),
// read again 150 ms after writes to the books table; equal lists are dropped.
extern const services::NotifierProvider<services::StreamNotifier<std::vector<StoreDownloadedBook>>>
    storeDownloadedBooksProvider;
// 5 seconds.
extern const services::Provider<std::chrono::milliseconds> storeOwnershipGraceProvider;
// The queue's record of one book, or none.
extern const services::ProviderFamily<std::optional<StoreDownload>, store::StoreItemRef> storeDownloadProvider;
extern const services::ProviderFamily<StoreItemStatus, store::StoreItemRef> storeItemStatusProvider;
extern const services::NotifierProviderFamily<services::FutureNotifier<StoreDetailResult>, store::StoreItemRef>
    storeDetailProvider;

// Runs at most `limit` tasks at once; the rest wait in arrival order. A task
// that ends, well or not, hands its slot to the first waiter.
class StoreRequestGate {
 public:
  static constexpr int kLimit = 3;
  explicit StoreRequestGate(int limit = kLimit) : limit_(limit) {}

  template <class T>
  QCoro::Task<T> run(std::function<QCoro::Task<T>()> task) {
    auto entering = enter();
    co_await std::move(entering);
    std::exception_ptr failure;
    std::optional<T> result;
    try {
      auto running = task();
      result.emplace(co_await std::move(running));
    } catch (...) {
      failure = std::current_exception();
    }
    leave();
    if (failure) std::rethrow_exception(failure);
    co_return std::move(*result);
  }

  int running() const { return running_; }
  int waiting() const { return int(waiters_.size()); }

 private:
  QCoro::Task<void> enter();
  void leave();

  int limit_;
  int running_ = 0;
  std::deque<std::shared_ptr<storage::Latch>> waiters_;
};

extern const services::Provider<std::shared_ptr<StoreRequestGate>> storeRequestGateProvider;

}  // namespace vn::desktopstore
