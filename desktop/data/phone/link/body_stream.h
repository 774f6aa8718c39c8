// The two streamed bodies of the phone server: a request body the handler
// pulls block by block (upload chunks, covers), and a file answer the server
// pulls from its source as fast as the phone takes it.
#pragma once

#include "shared/core/util/async/promise.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>

namespace vn::phonelink {

// The phone's body ended before its declared end (the connection closed or
// the framing broke).
class ChunkBodyFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A streamed request body. Nothing is read from the phone until the reader
// asks for a block, so a reader that is slow to write what it got slows the
// phone down instead of filling memory; time spent holding a block is never
// counted as a stall.
class ChunkBody : public std::enable_shared_from_this<ChunkBody> {
 public:
  // The next block; none at the body's end or once the reader cancelled.
  // Throws async::TimeoutException ("chunk body stalled") when the phone
  // sends nothing for the stall limit while this waits, and ChunkBodyFailure
  // when the body fails; either way the connection is cut without an answer.
  QCoro::Task<std::optional<QByteArray>> next();
  // The reader wants no more: the server drains or leaves the rest.
  void cancel();
  bool ended() const { return done_; }
  bool failed() const { return error_ != nullptr; }

  // The server's side.
  // Asked whenever the reader waits for a block; delivers what it can.
  std::function<void()> wanted;
  bool waiting() const { return waiting_; }
  bool reading() const { return listening_; }
  void deliver(QByteArray block);
  void finish();
  void fail(std::exception_ptr error);

 private:
  void wake();

  std::deque<QByteArray> blocks_;
  std::exception_ptr error_;
  std::optional<async::Promise<std::monostate>> waiter_;
  bool done_ = false;
  bool listening_ = true;
  bool waiting_ = false;
};

// The body of a file answer, read block by block.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The next block; none at the end. Throws when the source cannot be read.
  virtual QCoro::Task<std::optional<QByteArray>> read() = 0;
};

// A file read from `offset` (its start by default) in 64 KiB blocks. Throws
// std::runtime_error naming the file when it cannot be opened.
std::shared_ptr<ByteSource> fileByteSource(const QString& path, qint64 offset = 0);

}  // namespace vn::phonelink
