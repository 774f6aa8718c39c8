// Read leases: inputs, fingerprints and the memoised close.
#include "shared/core/audio/audio_read_lease.h"

#include <stdexcept>

namespace vn::audio {

// Hands out inputs and fingerprints for one audio file until close() ends the lease. An input
// comes from the one-time initial input, then the provider, then the plain text. Leases are made
// here because use() needs shared ownership.
std::shared_ptr<AudioReadLease> AudioReadLease::create(Parts parts) {
  return std::shared_ptr<AudioReadLease>(new AudioReadLease(std::move(parts)));
}

QCoro::Task<QString> AudioReadLease::openFfmpegInput() {
  if (closed_) throw std::logic_error("Audio read lease is closed");
  if (parts_.initialInput) {
    QString once = *parts_.initialInput;
    parts_.initialInput.reset();
    co_return once;
  }
  if (parts_.inputProvider) {
    auto provider = parts_.inputProvider;
    co_return co_await provider();
  }
  const QString input = parts_.input;
  co_return input;
}

QCoro::Task<std::optional<QString>> AudioReadLease::fingerprint() {
  if (closed_ || !parts_.fingerprinter) co_return std::nullopt;
  // close() may clear the stored function while this call is suspended; the copy keeps its
  // captures alive.
  auto fingerprinter = parts_.fingerprinter;
  co_return co_await fingerprinter();
}

namespace {

QCoro::Task<bool> release(std::function<QCoro::Task<void>()> releaser) {
  if (releaser) co_await releaser();
  co_return true;
}

}  // namespace

QCoro::Task<void> AudioReadLease::close() {
  if (!closing_) {
    // Set before the releaser starts, so new inputs are refused during the release.
    closed_ = true;
    parts_.fingerprinter = nullptr;
    auto releaser = std::move(parts_.releaser);
    parts_.releaser = nullptr;
    closing_.emplace(release(std::move(releaser)));
  }
  auto closing = *closing_;
  co_await closing.wait();
}

}  // namespace vn::audio
