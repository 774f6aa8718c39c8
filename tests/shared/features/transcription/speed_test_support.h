// What the speed test service's tests share: a rig that answers every round
// at a chosen speed with the sample's words (optionally held at its warm-up
// until the test lets it go), runner parts over it, and a small sample.
#pragma once

#include "shared/core/util/async/promise.h"
#include "shared/core/whisper/crew/speed_rig.h"
#include "shared/core/whisper/engine/speed_test_store.h"
#include "shared/core/whisper/speed/speed_test_runner.h"

#include <QStringList>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vn::transcription::test {

// Each piece of a round answers with this list and smallSample carries it too, so the words heard
// match the sample exactly.
inline const QStringList kSampleWords{"every", "evening", "the", "keeper", "lit", "the", "lamp"};
constexpr double kSampleSeconds = 4.0;

// The audio is 4.0 * 16000 = 64,000 zero samples; silence is enough because SteadyRig ignores the
// samples it is given.
inline whisper::SpeedSample smallSample() {
  return whisper::SpeedSample{std::vector<float>(static_cast<std::size_t>(kSampleSeconds * 16000), 0.0f),
                              kSampleWords};
}

struct RigScript {
  double speed = 2.0;  // of one piece; every further piece adds half of it
  // Empty means warm-ups answer at once. It is read as a warm-up starts, so setting it later does
  // not hold one already under way.
  std::optional<async::Promise<std::monostate>> hold;  // warm-ups wait for it
  // Rigs opened from the same parts share one script, so both counters add up over all of them.
  int warmUps = 0;
  int opened = 0;
};

class SteadyRig final : public whisper::SpeedRig {
 public:
  explicit SteadyRig(std::shared_ptr<RigScript> script) : script_(std::move(script)) {}

  QCoro::Task<whisper::RigStart> addPiece() override {
    ++pieces_;
    co_return whisper::RigStart::ok;
  }
  QCoro::Task<whisper::RoundOutcome> warmUp(std::vector<float>, int) override {
    ++script_->warmUps;
    if (script_->hold) {
      // The copy in the coroutine's own frame keeps the promise alive while the warm-up is
      // suspended, even if the test replaces the script's hold meanwhile.
      const async::Promise<std::monostate> hold = *script_->hold;
      co_await hold.wait();
    }
    co_return answer();
  }
  QCoro::Task<whisper::RoundOutcome> pass(std::vector<float>, std::chrono::milliseconds, bool, int) override {
    co_return answer();
  }
  void stop() override {}
  async::Promise<std::monostate> close() override {
    async::Promise<std::monostate> done;
    done.complete(std::monostate{});
    return done;
  }
  std::vector<qint64> stateBytes() const override { return std::vector<qint64>(static_cast<std::size_t>(pieces_), 0); }
  qint64 lastFreeBytes() const override { return -1; }

 private:
  // Works out the wall time from the number of pieces. At speed 2.0 one piece takes 4 / 2 = 2 s;
  // two pieces run at 2 * 1.5 = 3, so 8 s of audio takes 2,666,667 microseconds, the added 0.5
  // rounding to the nearest. The script's speed must be above zero, as it is a divisor.
  whisper::RoundOutcome answer() const {
    const double speed = script_->speed * (1.0 + 0.5 * static_cast<double>(pieces_ - 1));
    const auto wall = std::chrono::microseconds(
        static_cast<qint64>(static_cast<double>(pieces_) * kSampleSeconds / speed * 1e6 + 0.5));
    return whisper::RoundOutcome::timed(wall,
                                        std::vector<QStringList>(static_cast<std::size_t>(pieces_), kSampleWords));
  }

  std::shared_ptr<RigScript> script_;
  // A rig starts with one piece, so the first addPiece makes two.
  qint64 pieces_ = 1;
};

// Runner parts over steady rigs; every model counts as ready.
inline whisper::SpeedTestRunnerParts steadyParts(std::shared_ptr<whisper::SpeedTestStore> store,
                                                 std::shared_ptr<RigScript> script, qint64 threads = 8) {
  whisper::SpeedTestRunnerParts parts;
  parts.store = std::move(store);
  parts.threads = threads;
  parts.ensureModel = [](whisper::EngineModel, std::function<void(double)> progress) -> QCoro::Task<bool> {
    // Calling an empty std::function throws, so a caller that passes no progress callback is
    // allowed for.
    if (progress) progress(1.0);
    co_return true;
  };
  parts.modelPath = [](whisper::EngineModel model) -> QCoro::Task<QString> {
    co_return whisper::engineModelFileName(model);
  };
  parts.modelBytes = [](whisper::EngineModel) { return qint64(1) << 30; };
  parts.markCardBad = [](const QString&, const whisper::HardwareDevice&) {};
  // Each opening gives a fresh rig with one piece, while the captured pointer keeps the common
  // script alive.
  parts.openRig = [script](whisper::CrewSetup, whisper::RigOptions) -> QCoro::Task<whisper::RigOpening> {
    ++script->opened;
    co_return whisper::RigOpening{whisper::RigStart::ok, std::make_shared<SteadyRig>(script), QString()};
  };
  parts.forgetChoice = [] {};
  return parts;
}

}  // namespace vn::transcription::test
