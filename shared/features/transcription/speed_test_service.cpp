// The speed test's default: nothing to test, the job's model kept.
#include "shared/features/transcription/speed_test_service.h"

namespace vn::transcription {

QCoro::Task<void> SpeedTestService::run(std::shared_ptr<whisper::TranscribeCancelToken>, std::function<void()>) {
  co_return;
}

QCoro::Task<whisper::EngineModel> SpeedTestService::modelForJob(whisper::EngineModel model,
                                                                std::shared_ptr<whisper::TranscribeCancelToken>,
                                                                std::function<void()>) {
  co_return model;
}

const services::Provider<std::shared_ptr<SpeedTestService>> speedTestServiceProvider{
    "speedTestServiceProvider", [](services::Ref&) { return std::make_shared<SpeedTestService>(); }};

}  // namespace vn::transcription
