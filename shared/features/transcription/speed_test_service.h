// SpeedTestService: what the job queue calls of the speed test for a job that
// tests first. Until the speed test service itself is built, the default
// tests nothing and keeps the job's model.
#pragma once

#include "shared/core/services/registry.h"
#include "shared/core/whisper/engine_model.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace vn::whisper {
class TranscribeCancelToken;
}

namespace vn::transcription {

class SpeedTestService {
 public:
  virtual ~SpeedTestService() = default;
  // Runs the test for a job; `onActivity` is called at every sign of life.
  virtual QCoro::Task<void> run(std::shared_ptr<whisper::TranscribeCancelToken> jobCancel,
                                std::function<void()> onActivity);
  // The user stopped the test before the job reached it.
  virtual void stoppedBeforeStart() {}
  // The model the job runs with after the test.
  virtual QCoro::Task<whisper::EngineModel> modelForJob(whisper::EngineModel model,
                                                        std::shared_ptr<whisper::TranscribeCancelToken> jobCancel,
                                                        std::function<void()> onActivity);
};

extern const services::Provider<std::shared_ptr<SpeedTestService>> speedTestServiceProvider;

}  // namespace vn::transcription
