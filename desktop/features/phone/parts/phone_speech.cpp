// The phone pane counter's cell.
#include "desktop/features/phone/parts/phone_speech.h"

namespace vn::phonescreen {

const services::Provider<std::shared_ptr<PhoneSpeech>> phoneSpeechProvider{
    "phoneSpeechProvider", [](services::Ref&) { return std::make_shared<PhoneSpeech>(); }};

}  // namespace vn::phonescreen
