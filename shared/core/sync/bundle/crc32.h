// CRC-32 of ZIP (reflected 0xEDB88320), eight bytes at a time, and the
// byte-progress reporter the bundle writer and reader share.
#pragma once

#include <QtGlobal>

#include <cstdint>
#include <functional>
#include <optional>

namespace vn::sync {

class Crc32 {
 public:
  void add(const char* data, std::size_t length);
  std::uint32_t value() const { return register_ ^ 0xFFFFFFFFu; }

 private:
  std::uint32_t register_ = 0xFFFFFFFFu;
};

std::uint32_t crc32Of(const char* data, std::size_t length);

// Reports (done, total) at most once per 4 MiB, and always at the total.
class BundleByteProgress {
 public:
  using Callback = std::function<void(qint64 done, qint64 total)>;
  static constexpr qint64 kStepBytes = 4'194'304;

  BundleByteProgress(qint64 total, Callback callback) : total_(total), callback_(std::move(callback)) {}

  void add(qint64 count);
  // Reports the total unless it (or more) was already reported.
  void finish();

 private:
  void report(qint64 value);

  qint64 total_;
  Callback callback_;
  qint64 done_ = 0;
  std::optional<qint64> last_;
};

}  // namespace vn::sync
