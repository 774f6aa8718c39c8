// SpeedTestStore: the memory of speed tests. Per speed-test key the saved
// result and the setups a run has measured so far; per hardware fingerprint
// the candidates that proved bad there. All of it is one JSON document under
// the preference "desktop_speed_test_v2". Beside it a marker file names the
// candidate being measured, so a test that took the process down is found at
// the next start and that candidate is never tried again on that hardware.
//
// Main thread only; every save writes the whole document.
#pragma once

#include "shared/core/whisper/engine/speed_test_records.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <nlohmann/ordered_map.hpp>

#include <memory>
#include <optional>
#include <set>

namespace vn::prefs {
class PreferenceStore;
}
namespace vn::clock {
class Clock;
}

namespace vn::whisper {

class SpeedTestStore {
 public:
  static constexpr char kPreferenceKey[] = "desktop_speed_test_v2";
  // The key of the earlier store, removed at open.
  static constexpr char kEarlierPreferenceKey[] = "desktop_benchmarks_v1";
  static constexpr char kMarkerFileName[] = "speed_test_candidate.json";

  // Loads the document (the parts that do not read load empty), removes the
  // earlier key, then recovers from a test the process did not survive.
  static QCoro::Task<std::shared_ptr<SpeedTestStore>> open(std::shared_ptr<prefs::PreferenceStore> preferences,
                                                           QString markerFile,
                                                           std::shared_ptr<clock::Clock> clock = nullptr);

  std::optional<SpeedResult> current(const SpeedKey& key) const;
  std::set<QString> badFor(const QString& fingerprint) const;
  std::optional<SpeedPartial> partialFor(const SpeedKey& key) const;
  const QString& markerFile() const { return markerFile_; }

  QCoro::Task<void> markBad(QString fingerprint, QString candidate);
  // Drops the key's partial run; saves only when there was one.
  QCoro::Task<void> beginRun(SpeedKey key);
  // Adds (or replaces) the setup of its candidate in the key's partial run.
  QCoro::Task<void> recordMeasured(SpeedKey key, SpeedSetup setup, bool floor);
  // Sets the key's result and drops its partial run.
  QCoro::Task<void> saveResult(SpeedKey key, SpeedResult result);
  // Writes the marker naming the candidate under test ("<marker>.tmp", then
  // one rename). `fingerprint` is where a crash of it is recorded.
  QCoro::Task<void> beginCandidate(SpeedKey key, QString candidate, QString fingerprint);
  // Deletes the marker; errors are ignored.
  QCoro::Task<void> deleteMarker();

  // The document a save writes now.
  std::string encode() const;

 private:
  SpeedTestStore(std::shared_ptr<prefs::PreferenceStore> preferences, QString markerFile,
                 std::shared_ptr<clock::Clock> clock);
  void load();
  QCoro::Task<void> recover();
  QCoro::Task<void> save();
  QDateTime now() const;

  std::shared_ptr<prefs::PreferenceStore> preferences_;
  QString markerFile_;
  std::shared_ptr<clock::Clock> clock_;
  nlohmann::ordered_map<QString, SpeedResult> results_;
  nlohmann::ordered_map<QString, std::set<QString>> bad_;
  nlohmann::ordered_map<QString, SpeedPartial> partial_;
};

}  // namespace vn::whisper
