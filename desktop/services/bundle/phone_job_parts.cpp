// The completer of the phone side's parts.
#include "desktop/services/bundle/phone_job_parts.h"

namespace vn::bundle {

const services::Provider<PhoneJobPartsCompleter> phoneJobPartsProvider{
    "phoneJobPartsProvider", [](services::Ref&) { return PhoneJobPartsCompleter(); }};

}  // namespace vn::bundle
