// Message ports between threads that share no memory. A ReceivePort lives on
// the thread that opened it and hands each message to its listener there, one
// at a time, in the order they were posted. Its MessagePort is the sending
// end: copyable, usable from any thread, and it may itself be sent in a
// message. Posting to a closed port drops the message.
//
// Only plain values should cross: every message is copied (or moved) into
// the receiving thread's event queue.
#pragma once

#include <QObject>
#include <QMetaObject>
#include <QThread>

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace vn::worker {

namespace detail {

// Called on a receiving thread when a listener threw: inside a worker the
// worker ends with that error; elsewhere it is printed and dropped.
void listenerFailed(std::exception_ptr error) noexcept;
// A port opened or closed on the current thread. A worker keeps running
// while it has an open port, and closes the ports still open when it ends
// (`closeNow` marks one closed; `inbox` is deleted with the worker).
void portOpened(const void* key, QObject* inbox, std::function<void()> closeNow);
void portClosed(const void* key);

template <class T>
class PortInbox final : public QObject {
 public:
  std::function<void(T)> listener;
  bool closed = false;

  void deliver(T message) {
    if (closed || !listener) return;
    try {
      listener(std::move(message));
    } catch (...) {
      listenerFailed(std::current_exception());
    }
  }
};

template <class T>
struct PortShared {
  std::mutex mutex;
  bool open = true;
  PortInbox<T>* inbox = nullptr;  // lives on the receiving thread
};

}  // namespace detail

template <class T>
class MessagePort {
 public:
  MessagePort() = default;

  // False when the port is closed (or this is an empty port).
  bool post(T message) const {
    if (!shared_) return false;
    std::lock_guard lock(shared_->mutex);
    if (!shared_->open) return false;
    auto* inbox = shared_->inbox;
    // Events queued for an inbox die with it, so a late delivery never runs.
    QMetaObject::invokeMethod(
        inbox, [inbox, message = std::move(message)]() mutable { inbox->deliver(std::move(message)); },
        Qt::QueuedConnection);
    return true;
  }

  bool isOpen() const {
    if (!shared_) return false;
    std::lock_guard lock(shared_->mutex);
    return shared_->open;
  }

  explicit operator bool() const { return shared_ != nullptr; }
  bool operator==(const MessagePort& other) const { return shared_ == other.shared_; }

 private:
  template <class>
  friend class ReceivePort;
  explicit MessagePort(std::shared_ptr<detail::PortShared<T>> shared) : shared_(std::move(shared)) {}
  std::shared_ptr<detail::PortShared<T>> shared_;
};

// The receiving end. Copies are handles of the same port; open, listen and
// close it on its own thread.
template <class T>
class ReceivePort {
 public:
  // An empty handle; open() makes a port.
  ReceivePort() = default;

  static ReceivePort open() {
    ReceivePort port;
    port.shared_ = std::make_shared<detail::PortShared<T>>();
    port.shared_->inbox = new detail::PortInbox<T>;
    std::weak_ptr<detail::PortShared<T>> weak = port.shared_;
    detail::portOpened(port.shared_.get(), port.shared_->inbox, [weak] {
      if (auto shared = weak.lock()) {
        std::lock_guard lock(shared->mutex);
        shared->open = false;
        shared->inbox = nullptr;
      }
    });
    return port;
  }

  MessagePort<T> sendPort() const { return MessagePort<T>(shared_); }

  // Replaces the listener; messages that arrive before one is set are dropped.
  void listen(std::function<void(T)> listener) const {
    if (shared_ && shared_->inbox) shared_->inbox->listener = std::move(listener);
  }

  // Stops delivery at once (queued messages are dropped) and lets the
  // listener go once the current message, if any, is done. Closing twice
  // does nothing.
  void close() const {
    if (!shared_) return;
    detail::PortInbox<T>* inbox = nullptr;
    {
      std::lock_guard lock(shared_->mutex);
      if (!shared_->open) return;
      shared_->open = false;
      inbox = std::exchange(shared_->inbox, nullptr);
    }
    inbox->closed = true;
    inbox->deleteLater();
    detail::portClosed(shared_.get());
  }

  bool isOpen() const { return shared_ && sendPort().isOpen(); }
  explicit operator bool() const { return shared_ != nullptr; }

 private:
  std::shared_ptr<detail::PortShared<T>> shared_;
};

}  // namespace vn::worker
