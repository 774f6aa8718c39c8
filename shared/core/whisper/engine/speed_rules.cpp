// Picking the setup a speed test keeps, and the test's other pure rules.
#include "shared/core/whisper/engine/speed_rules.h"

#include "shared/core/whisper/engine/speed_test_plan.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <tuple>

namespace vn::whisper {

std::optional<SpeedSetup> SpeedRules::pickSetup(const std::vector<SpeedSetup>& setups) {
  if (setups.empty()) return std::nullopt;
  double fastest = setups.front().speed;
  for (const SpeedSetup& s : setups) fastest = std::max(fastest, s.speed);
  std::vector<SpeedSetup> kept;
  for (const SpeedSetup& s : setups) {
    // With speeds 10, 9.6 and 9.4 the limit is 9.5, which keeps the first two. For speeds of zero
    // or more the fastest passes its own limit, so kept has an element for front() below.
    if (s.speed >= kWithinFastest * fastest) kept.push_back(s);
  }
  auto rank = [](const SpeedSetup& s) {
    // Tuples compare from left to right, and the speed is negated so that the faster setup sorts
    // first. One piece at 9.6 therefore beats two pieces at 10.
    return std::make_tuple(s.pieces, s.device.onProcessor ? 1 : 0, s.pieces * s.stateBytes, -s.speed,
                           s.device.gpuOrdinal);
  };
  std::stable_sort(kept.begin(), kept.end(), [&](const SpeedSetup& a, const SpeedSetup& b) { return rank(a) < rank(b); });
  return kept.front();
}

std::optional<SpeedSetup> SpeedRules::pickResult(const std::vector<SpeedSetup>& setups, bool floor) {
  if (!floor) return pickSetup(setups);
  std::vector<SpeedSetup> fastTurbo;
  std::vector<SpeedSetup> others;
  for (const SpeedSetup& s : setups) {
    // A turbo setup below the floor goes into neither list. When no turbo reaches the floor and
    // nothing else was measured, the result is none.
    if (s.model != EngineModel::turbo) {
      others.push_back(s);
    } else if (s.speed >= kTurboFloor) {
      fastTurbo.push_back(s);
    }
  }
  return pickSetup(fastTurbo.empty() ? others : fastTurbo);
}

std::chrono::milliseconds SpeedRules::expectedDuration(const SpeedTestPlan& plan, qint64 bytesToDownload) {
  constexpr qint64 kBytesPerSecond = 10485760;
  // Rounded to whole milliseconds, half away from zero.
  qint64 ms = (bytesToDownload * 1000 + kBytesPerSecond / 2) / kBytesPerSecond;
  // A download of 104857600 bytes gives 10000 ms. One processor plan and one discrete card plan
  // add 90000 ms, for 100 s in all.
  for (const ModelPlan& m : plan.models) {
    for (const DevicePlan& d : m.devices) ms += d.device.onProcessor ? 50000 : d.device.integrated ? 30000 : 40000;
  }
  return std::chrono::milliseconds(ms);
}

int SpeedRules::timedRounds(std::chrono::microseconds warmUpWall) {
  return warmUpWall >= std::chrono::seconds(8) ? 1 : 2;
}

std::chrono::microseconds SpeedRules::roundCap(std::chrono::microseconds warmUpWall, qint64 pieces) {
  // A warm-up of 3 s gives 24 s for two pieces, while one piece gives 12 s and is raised to 20 s.
  const std::chrono::microseconds scaled = warmUpWall * 4 * pieces;
  const std::chrono::microseconds least = std::chrono::seconds(20);
  return scaled > least ? scaled : least;
}

QStringList SpeedRules::plainWords(const QStringList& words) {
  static const QRegularExpression kSeparators(QStringLiteral("[^\\p{L}\\p{N}]+"),
                                              QRegularExpression::UseUnicodePropertiesOption);
  QStringList plain;
  for (const QString& word : words) {
    QString lowered = word.toLower();
    // Both the straight and the curly apostrophe must go before the split, or don't would become
    // two words instead of dont.
    lowered.remove(QChar(u'\'')).remove(QChar(u'\u2019'));
    for (const QString& part : lowered.split(kSeparators, Qt::SkipEmptyParts)) plain.append(part);
  }
  return plain;
}

double SpeedRules::wordOverlap(const QStringList& heard, const QStringList& sample) {
  const QStringList heardWords = plainWords(heard);
  const QStringList sampleWords = plainWords(sample);
  if (sampleWords.isEmpty()) return 1.0;
  QHash<QString, qint64> remaining;
  for (const QString& w : sampleWords) ++remaining[w];
  qint64 matched = 0;
  for (const QString& w : heardWords) {
    auto it = remaining.find(w);
    if (it != remaining.end() && it.value() > 0) {
      // Using up one count lets each occurrence in the sample match once. Hearing "a a a" against
      // "a b" matches 1 word, and 1 over 3 is the overlap.
      --it.value();
      ++matched;
    }
  }
  // Dividing by the larger count lowers the score for extra words as well as for missing ones. It
  // is at least 1 here, because an empty sample has already returned.
  const qint64 larger = std::max(heardWords.size(), sampleWords.size());
  return static_cast<double>(matched) / static_cast<double>(larger);
}

}  // namespace vn::whisper
