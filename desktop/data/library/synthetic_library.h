// SyntheticLibrary: a large deterministic demo library, the same on every
// run for the same size, for trying the library screen with many books.
#pragma once

#include "desktop/data/library/library_seeder.h"

#include <cstdint>
#include <random>

namespace vn::desktoplibrary {

// Uniform whole numbers from a fixed seed.
class SeededRandom {
 public:
  explicit SeededRandom(std::uint32_t seed) : engine_(seed) {}
  // The next whole number in 0 .. n - 1 (n >= 1).
  qint64 next(qint64 n);

 private:
  std::mt19937_64 engine_;
};

class SyntheticLibrary {
 public:
  static constexpr std::uint32_t kSeed = 42;
  static constexpr int kDeletedEvery = 33;
  static constexpr qint64 kSynopsisSeedOffset = 4'200'126;

  // `count` books "syn-00000" ... plus count / 33 deleted ones "syn-deleted-<i>".
  static std::vector<SeedBook> generate(int count);
  // The synopsis of book i with title t; none for about 15 in 100.
  static std::optional<QString> synopsis(int i, const QString& title);
  // 12 October 2026, 12:00 local time.
  static QDateTime baseTime();
};

}  // namespace vn::desktoplibrary
