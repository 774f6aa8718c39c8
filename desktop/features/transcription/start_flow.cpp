// The start flow's slot.
#include "desktop/features/transcription/start_flow.h"

namespace vn::transcription {

const services::Provider<StartTranscription> startTranscriptionProvider{
    "startTranscriptionProvider", [](services::Ref&) -> StartTranscription {
      return [](QWidget*, StartRequest) -> QCoro::Task<void> { co_return; };
    }};

}  // namespace vn::transcription
