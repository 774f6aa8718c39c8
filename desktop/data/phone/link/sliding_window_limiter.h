// A keyed sliding-window counter: at most `limit` hits per key within one
// window; further attempts wait until the oldest hit leaves the window.
#pragma once

#include <QHash>
#include <QString>

#include <deque>
#include <functional>
#include <optional>

namespace vn::phonelink {

class SlidingWindowLimiter {
 public:
  using Clock = std::function<qint64()>;  // wall-clock Unix milliseconds

  // `limit` must be positive.
  SlidingWindowLimiter(int limit, qint64 windowMs, Clock clock = {});

  void hit(const QString& key);
  // None when the key may proceed; else the milliseconds until its oldest
  // hit leaves the window (always more than zero).
  std::optional<qint64> retryAfter(const QString& key);
  void reset(const QString& key);

  int keyCount() const { return int(hits_.size()); }
  int sweepThreshold() const { return sweepThreshold_; }

 private:
  void prune(std::deque<qint64>& times, qint64 now) const;
  void sweep(qint64 now);

  int limit_;
  qint64 windowMs_;
  Clock clock_;
  QHash<QString, std::deque<qint64>> hits_;
  int sweepThreshold_ = kMinSweepThreshold;
  static constexpr int kMinSweepThreshold = 64;
};

}  // namespace vn::phonelink
