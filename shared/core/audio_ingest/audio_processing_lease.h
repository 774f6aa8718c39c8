// AudioProcessingLease: the first-in, first-out lease that every piece of
// heavy audio work (FFprobe and FFmpeg runs, decoding, model inference over
// audio) runs inside, one piece at a time, in the order the pieces asked.
// There is one lease per service registry, handed to every service the
// registry builds (the app has one registry, so all of its audio work shares
// one queue); a registry made for a test or a second data folder has a queue
// of its own that nothing else waits on.
//
// Nested work: the work is handed a LeaseHold while it holds the lease. Work
// that needs the lease again (probing from inside decoding) passes that hold
// on, and runs at once instead of queueing behind itself. Coroutines have no
// inherited context, and a shared "held" flag would let unrelated work on the
// same event loop skip the queue while the holder waits, so the proof of
// holding travels explicitly. A hold ends with the work it was given to; a
// hold kept past that point no longer skips the queue. A hold also names the
// lease it was given by: holding one lease proves nothing about another, so
// work passing a hold to another registry's service still queues there.
//
// Work that runs or waits keeps its lease alive: the registry that owns the
// lease may go while audio work is under way, and the waiting work still gets
// its turn, in order, before the queue is freed.
//
// All callers are on the main event loop; this orders asynchronous work and is
// not a thread lock. Work that runs on other threads counts as held until the
// task the caller awaits completes.
#pragma once

#include "shared/core/storage/async_queue.h"
#include "shared/core/util/async/async_gate.h"
#include "shared/core/util/async/wait_any.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace vn::audioingest {

class AudioProcessingLease;

// Proof that the work holding it holds one lease; the default hold proves
// nothing.
class LeaseHold {
 public:
  LeaseHold() = default;
  bool isHeld() const { return active_ && *active_; }
  // Held, and given by `lease`. While a hold is held its lease is alive (the
  // work holding it keeps it so), so the identity cannot name a freed lease.
  bool holds(const AudioProcessingLease& lease) const { return isHeld() && lease_ == &lease; }

 private:
  friend class AudioProcessingLease;
  static LeaseHold begin(const AudioProcessingLease& lease) {
    LeaseHold hold;
    hold.lease_ = &lease;
    hold.active_ = std::make_shared<bool>(true);
    return hold;
  }
  void end() const {
    if (active_) *active_ = false;
  }
  // Only an identity: a hold never keeps its lease alive.
  const AudioProcessingLease* lease_ = nullptr;
  std::shared_ptr<bool> active_;
};

// Always made with std::make_shared: running work takes a share of it.
class AudioProcessingLease : public std::enable_shared_from_this<AudioProcessingLease> {
 public:
  template <class T>
  using Work = std::function<QCoro::Task<T>(LeaseHold)>;

  // Runs `work` when every earlier caller's work has ended, successfully or
  // not, and hands back its result or rethrows its error; the lease passes on
  // either way. With a hold of this lease that is still held, `work` runs at
  // once.
  template <class T>
  QCoro::Task<T> run(Work<T> work, LeaseHold held = {});

  // Like run, but the caller may give up: when `cancelled` opens while the
  // entry still waits, the answer is none at once, and the entry keeps its
  // place but passes the lease on without running `work`. When it opens
  // while `work` runs, the answer waits for `work` and is its result.
  template <class T>
  QCoro::Task<std::optional<T>> runCancellable(Work<T> work, std::shared_ptr<async::AsyncGate> cancelled,
                                               LeaseHold held = {});

  // True while no work holds or waits for the lease.
  bool idle() const { return queue_.idle(); }

 private:
  template <class T>
  QCoro::Task<T> holding(Work<T> work);

  storage::AsyncQueue queue_;
};

// A single-listener stream whose source runs inside the lease, and only once
// someone listens: a stream that is never listened to never takes the lease.
// The source is an operation that pushes its events into a Sink and completes
// when it ends (a throw is the stream's error).
template <class T>
class LeasedStream : public std::enable_shared_from_this<LeasedStream<T>> {
 public:
  struct Sink {
    std::function<void(T)> add;
    // The stream's hold on the lease, for the source's own audio work.
    LeaseHold hold;
  };
  using Open = std::function<QCoro::Task<void>(Sink)>;
  struct Listener {
    std::function<void(const T&)> onData;
    std::function<void(std::exception_ptr)> onError;
    std::function<void()> onDone;
  };

  // The source runs in `lease`. `onCancel` runs once when the listener
  // cancels (transcription passes its cancel token's cancel, which ends the
  // source). Throws std::invalid_argument without a lease.
  static std::shared_ptr<LeasedStream> create(std::shared_ptr<AudioProcessingLease> lease, Open open,
                                              std::function<void()> onCancel, LeaseHold held = {}) {
    if (!lease) throw std::invalid_argument("A leased stream needs the lease it runs in.");
    return std::shared_ptr<LeasedStream>(
        new LeasedStream(std::move(lease), std::move(open), std::move(onCancel), std::move(held)));
  }

  // Starts the source's turn in the lease; only the first call listens.
  void listen(Listener listener);
  // Stops forwarding events, calls onCancel once, and completes when the
  // source has ended and released the lease.
  QCoro::Task<void> cancel();

  bool listened() const { return listened_; }

 private:
  LeasedStream(std::shared_ptr<AudioProcessingLease> lease, Open open, std::function<void()> onCancel, LeaseHold held)
      : lease_(std::move(lease)), open_(std::move(open)), onCancel_(std::move(onCancel)), held_(std::move(held)) {}

  static QCoro::Task<bool> pump(std::shared_ptr<LeasedStream> self, LeaseHold hold);
  static QCoro::Task<void> drive(std::shared_ptr<LeasedStream> self);

  std::shared_ptr<AudioProcessingLease> lease_;
  Open open_;
  std::function<void()> onCancel_;
  LeaseHold held_;
  Listener listener_;
  bool listened_ = false;
  bool cancelled_ = false;
  std::shared_ptr<async::AsyncGate> cancelGate_ = std::make_shared<async::AsyncGate>();
  async::AsyncGate finished_;
};

// ---- implementation ----
// Tasks are built as named locals before they are awaited: GCC 12 destroys
// temporaries made inside a co_await expression twice.

template <class T>
QCoro::Task<T> AudioProcessingLease::holding(Work<T> work) {
  auto self = shared_from_this();
  const LeaseHold hold = LeaseHold::begin(*this);
  std::exception_ptr failure;
  if constexpr (std::is_void_v<T>) {
    try {
      QCoro::Task<void> task = work(hold);
      co_await std::move(task);
    } catch (...) {
      failure = std::current_exception();
    }
    hold.end();
    if (failure) std::rethrow_exception(failure);
  } else {
    std::optional<T> result;
    try {
      QCoro::Task<T> task = work(hold);
      result.emplace(co_await std::move(task));
    } catch (...) {
      failure = std::current_exception();
    }
    hold.end();
    if (failure) std::rethrow_exception(failure);
    co_return std::move(*result);
  }
}

template <class T>
QCoro::Task<T> AudioProcessingLease::run(Work<T> work, LeaseHold held) {
  auto self = shared_from_this();
  if (held.holds(*this)) {
    QCoro::Task<T> task = work(held);
    co_return co_await std::move(task);
  }
  // The queue takes this caller's place before anything is awaited, so the
  // order of service is the order of the calls.
  std::function<QCoro::Task<T>()> action = [self, work = std::move(work)] { return self->holding<T>(work); };
  QCoro::Task<T> task = queue_.run<T>(std::move(action));
  co_return co_await std::move(task);
}

namespace detail {

template <class T>
struct CancellableEntry {
  bool started = false;
  bool cancelled = false;
  std::optional<T> value;
  std::exception_ptr error;
  async::AsyncGate settled;
};

template <class T>
QCoro::Task<std::optional<T>> cancellableTurn(std::shared_ptr<CancellableEntry<T>> entry,
                                              AudioProcessingLease::Work<T> work, LeaseHold hold) {
  if (entry->cancelled) co_return std::nullopt;
  entry->started = true;
  QCoro::Task<T> task = work(hold);
  T value = co_await std::move(task);
  co_return std::optional<T>(std::move(value));
}

template <class T>
QCoro::Task<void> settleEntry(std::shared_ptr<CancellableEntry<T>> entry, QCoro::Task<std::optional<T>> task) {
  try {
    std::optional<T> value = co_await std::move(task);
    entry->value = std::move(value);
  } catch (...) {
    entry->error = std::current_exception();
  }
  entry->settled.open();
}

}  // namespace detail

template <class T>
QCoro::Task<std::optional<T>> AudioProcessingLease::runCancellable(Work<T> work,
                                                                   std::shared_ptr<async::AsyncGate> cancelled,
                                                                   LeaseHold held) {
  auto self = shared_from_this();
  auto entry = std::make_shared<detail::CancellableEntry<T>>();
  Work<std::optional<T>> turn = [entry, work = std::move(work)](LeaseHold hold) {
    return detail::cancellableTurn<T>(entry, work, std::move(hold));
  };
  QCoro::Task<std::optional<T>> queued = run<std::optional<T>>(std::move(turn), std::move(held));
  detail::settleEntry<T>(entry, std::move(queued));
  std::vector<async::AsyncGate*> gates{&entry->settled, cancelled.get()};
  QCoro::Task<bool> waiting = async::waitForAny(std::move(gates));
  const bool any = co_await std::move(waiting);
  (void)any;
  if (!entry->settled.isOpen()) {
    entry->cancelled = true;
    if (!entry->started) co_return std::nullopt;
    co_await qCoro(&entry->settled, &async::AsyncGate::done);
  }
  if (entry->error) std::rethrow_exception(entry->error);
  co_return std::move(entry->value);
}

template <class T>
void LeasedStream<T>::listen(Listener listener) {
  if (listened_) return;
  listened_ = true;
  listener_ = std::move(listener);
  drive(this->shared_from_this());
}

template <class T>
QCoro::Task<bool> LeasedStream<T>::pump(std::shared_ptr<LeasedStream> self, LeaseHold hold) {
  if (self->cancelled_) co_return false;
  Sink sink{[weak = std::weak_ptr<LeasedStream>(self)](T event) {
    auto stream = weak.lock();
    // Events after a cancel are drained and dropped.
    if (!stream || stream->cancelled_) return;
    if (stream->listener_.onData) stream->listener_.onData(event);
  }, std::move(hold)};
  std::exception_ptr failure;
  try {
    QCoro::Task<void> source = self->open_(std::move(sink));
    co_await std::move(source);
  } catch (...) {
    failure = std::current_exception();
  }
  if (self->cancelled_) co_return false;
  if (failure && self->listener_.onError) self->listener_.onError(failure);
  if (self->listener_.onDone) self->listener_.onDone();
  co_return true;
}

template <class T>
QCoro::Task<void> LeasedStream<T>::drive(std::shared_ptr<LeasedStream> self) {
  AudioProcessingLease::Work<bool> work = [self](LeaseHold hold) { return pump(self, std::move(hold)); };
  try {
    QCoro::Task<std::optional<bool>> turn =
        self->lease_->template runCancellable<bool>(std::move(work), self->cancelGate_, self->held_);
    const std::optional<bool> ran = co_await std::move(turn);
    (void)ran;
  } catch (...) {
    // pump catches the source's errors; nothing else can fail here.
  }
  self->finished_.open();
}

template <class T>
QCoro::Task<void> LeasedStream<T>::cancel() {
  auto self = this->shared_from_this();
  if (!self->cancelled_) {
    self->cancelled_ = true;
    self->cancelGate_->open();
    if (self->onCancel_) self->onCancel_();
  }
  if (self->listened_ && !self->finished_.isOpen()) co_await qCoro(&self->finished_, &async::AsyncGate::done);
}

}  // namespace vn::audioingest
