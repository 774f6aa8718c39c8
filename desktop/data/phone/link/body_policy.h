// How the LAN server treats a request's body, decided from the method and
// path alone (by the route table) before any byte of it is read.
#pragma once

#include <QString>

namespace vn::phonelink {

enum class BodyMode { none, jsonSmall, jsonLarge, streamChunk };
QString toString(BodyMode mode);  // "BodyMode.jsonSmall"

struct BodyLimits {
  static constexpr qint64 kJsonSmallCap = 16'384;
  static constexpr qint64 kJsonLargeCap = 1'048'576;
  static constexpr qint64 kSlack = 65'536;
  static constexpr int kReadLimitMs = 10'000;
  static constexpr qint64 kLargestDrainedOverCap = 8'388'608;
  static constexpr qint64 kLargestDrainedStream = 33'554'432;
  static constexpr int kStallLimitMs = 60'000;
};

BodyMode bodyModeFor(const QString& method, const QString& path);

}  // namespace vn::phonelink
