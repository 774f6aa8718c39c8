// AudioReadLease: a short-lived handle on one audio file, the one way to open
// a book's or chapter's audio. It gives the player a URI and FFmpeg an input,
// can fingerprint the file it stands for, and is closed by its holder when
// the work is done; closing is memoised, so concurrent closers share one
// release.
#pragma once

#include "shared/core/util/async/shared_task.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace vn::audio {

class AudioReadLease : public std::enable_shared_from_this<AudioReadLease> {
 public:
  struct Parts {
    QUrl uri;                          // what the player opens
    QString input;                     // the default FFmpeg input
    std::optional<QString> path;       // the local file, when there is one
    // A fresh FFmpeg input on every call (content-URI sources).
    std::function<QCoro::Task<QString>()> inputProvider;
    // Handed out by the first openFfmpegInput, then cleared.
    std::optional<QString> initialInput;
    // The current fingerprint of the leased file, or none.
    std::function<QCoro::Task<std::optional<QString>>()> fingerprinter;
    // Run once on close (bookmark sources).
    std::function<QCoro::Task<void>()> releaser;
  };

  static std::shared_ptr<AudioReadLease> create(Parts parts);

  const QUrl& uri() const { return parts_.uri; }
  const QString& input() const { return parts_.input; }
  const std::optional<QString>& path() const { return parts_.path; }
  bool closed() const { return closed_; }

  // Throws std::logic_error "Audio read lease is closed" after close.
  QCoro::Task<QString> openFfmpegInput();
  // None after close or without a fingerprinter.
  QCoro::Task<std::optional<QString>> fingerprint();
  // The first call drops the fingerprinter and runs the releaser; every call
  // waits for that same release.
  QCoro::Task<void> close();

  // Runs `body` with the lease, then closes it, also when `body` throws (the
  // error is rethrown after the close).
  template <class T>
  QCoro::Task<T> use(std::function<QCoro::Task<T>(AudioReadLease&)> body);

 private:
  explicit AudioReadLease(Parts parts) : parts_(std::move(parts)) {}

  Parts parts_;
  bool closed_ = false;
  std::optional<async::SharedTask<bool>> closing_;
};

template <class T>
QCoro::Task<T> AudioReadLease::use(std::function<QCoro::Task<T>(AudioReadLease&)> body) {
  auto self = shared_from_this();
  std::exception_ptr failure;
  if constexpr (std::is_void_v<T>) {
    try {
      co_await body(*self);
    } catch (...) {
      failure = std::current_exception();
    }
    co_await self->close();
    if (failure) std::rethrow_exception(failure);
  } else {
    std::optional<T> result;
    try {
      result.emplace(co_await body(*self));
    } catch (...) {
      failure = std::current_exception();
    }
    co_await self->close();
    if (failure) std::rethrow_exception(failure);
    co_return std::move(*result);
  }
}

}  // namespace vn::audio
