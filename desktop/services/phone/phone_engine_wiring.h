// How phone jobs reach the desktop's transcription queue: the queue calls
// wait for the queue's own restore at start-up, so a phone job never races
// the restoring of the user's jobs; the engine also gets the queue's job
// states now and as a live stream, the remaining time of a running job, and
// whether a model is downloading. Once the phone link's cell is gone every
// hook is inert: no states, nothing added to the stream.
#pragma once

#include "desktop/data/phone/jobs/phone_job_engine.h"
#include "desktop/data/phone/jobs/transfer_receiver.h"
#include "shared/core/services/registry.h"
#include "shared/core/storage/async_queue.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <type_traits>

namespace vn::phone {

// Opened once the start-up step "restore-transcription" has ended, also when
// restoring failed.
extern const services::Provider<std::shared_ptr<storage::Latch>> transcriptionRestoredProvider;

// Set once, by the close step "stop-transcription", right before the queue
// stops for shutdown: the engine then tells that stop from a user's.
class PhoneJobsQuit {
 public:
  bool quitting() const { return quitting_; }
  void setQuitting() { quitting_ = true; }

 private:
  bool quitting_ = false;
};
extern const services::Provider<std::shared_ptr<PhoneJobsQuit>> phoneJobsQuitProvider;

// The phone job services' timings, one constant record: the upload chunk,
// the retention period, and the waits before a retry and before a vanished
// job is judged. The services keep equal values of their own.
struct PhoneJobsTuning {
  qint64 chunkBytes = phoneengine::kChunkSize;
  std::chrono::milliseconds retentionEvery{86'400'000};
  std::chrono::milliseconds retryAfter{30'000};
  std::chrono::milliseconds vanishAfter{30'000};
  bool operator==(const PhoneJobsTuning&) const = default;
};
extern const services::Provider<PhoneJobsTuning> phoneJobsTuningProvider;

// `operation` run only once `restored` has opened; its answer and its
// failure come back unchanged.
template <class R>
std::function<QCoro::Task<R>(QString)> afterRestore(std::shared_ptr<storage::Latch> restored,
                                                    std::function<QCoro::Task<R>(QString)> operation) {
  return [restored = std::move(restored), operation = std::move(operation)](QString bookId) -> QCoro::Task<R> {
    co_await restored->wait();
    auto running = operation(std::move(bookId));
    if constexpr (std::is_void_v<R>) {
      co_await std::move(running);
    } else {
      co_return co_await std::move(running);
    }
  };
}

inline constexpr std::chrono::milliseconds kLiveEtaWait{2'000};

// The queue hooks of the engine over the registry's transcription queue,
// transcription service and model downloads. Built with the phone link's
// cell (`ref`): the live stream closes when that cell is disposed. The
// model-installed check, the quitting flag and the transcript refresh are
// left to composePhoneJobs.
phoneengine::PhoneQueueHooks phoneEngineWiring(services::Ref& ref,
                                               std::chrono::milliseconds liveEtaWait = kLiveEtaWait);

}  // namespace vn::phone
