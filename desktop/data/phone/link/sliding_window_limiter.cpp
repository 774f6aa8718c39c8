// The sliding-window limiter.
#include "desktop/data/phone/link/sliding_window_limiter.h"

#include <QDateTime>

#include <algorithm>
#include <stdexcept>

namespace vn::phonelink {

// Counts hits per key over a sliding time window. hit() stores a timestamp and keeps the newest
// limit_ of them, and retryAfter() answers from the oldest one kept without recording anything.
// Both first prune the key's expired times, so callers must record attempts with hit() themselves.
// With a limit of 3, a window of 1000 ms and hits at 0, 400 and 700, asking at 900 gives 0 + 1000
// - 900 = 100.
SlidingWindowLimiter::SlidingWindowLimiter(int limit, qint64 windowMs, Clock clock)
    : limit_(limit),
      windowMs_(windowMs),
      clock_(clock ? std::move(clock) : Clock([] { return QDateTime::currentMSecsSinceEpoch(); })) {
  if (limit_ <= 0) throw std::invalid_argument("SlidingWindowLimiter: the limit must be positive");
}

void SlidingWindowLimiter::prune(std::deque<qint64>& times, qint64 now) const {
  // A clock that went back never leaves hits stuck in the future.
  for (qint64& at : times) at = std::min(at, now);
  while (!times.empty() && times.front() <= now - windowMs_) times.pop_front();
}

void SlidingWindowLimiter::hit(const QString& key) {
  const qint64 now = clock_();
  std::deque<qint64>& times = hits_[key];
  prune(times, now);
  times.push_back(now);
  while (times.size() > size_t(limit_)) times.pop_front();
  if (hits_.size() >= sweepThreshold_) sweep(now);
}

void SlidingWindowLimiter::sweep(qint64 now) {
  for (auto it = hits_.begin(); it != hits_.end();) {
    prune(it.value(), now);
    it = it.value().empty() ? hits_.erase(it) : std::next(it);
  }
  // Twice the surviving keys, so a full pass comes only after real growth: 100 live keys set it to
  // 200, 10 leave it at 64.
  sweepThreshold_ = std::max(kMinSweepThreshold, int(hits_.size()) * 2);
}

std::optional<qint64> SlidingWindowLimiter::retryAfter(const QString& key) {
  const auto it = hits_.find(key);
  if (it == hits_.end()) return std::nullopt;
  const qint64 now = clock_();
  prune(it.value(), now);
  if (it.value().empty()) {
    hits_.erase(it);
    return std::nullopt;
  }
  if (it.value().size() < size_t(limit_)) return std::nullopt;
  return it.value().front() + windowMs_ - now;
}

void SlidingWindowLimiter::reset(const QString& key) { hits_.remove(key); }

}  // namespace vn::phonelink
