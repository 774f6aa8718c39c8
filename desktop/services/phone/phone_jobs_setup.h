// The phone link's job inputs with real data: the job side is built when the
// link starts, over the documents root, the library and the transcription
// queue; phones are told the engine's languages and, once the job side
// exists, the free space of the documents root's volume; the link follows
// the library's books to tell the job side of deleted ones.
#pragma once

#include "desktop/data/phone/link/phone_jobs_service.h"
#include "desktop/services/phone/phone_host_hooks.h"
#include "shared/core/services/registry.h"

namespace vn::phone {

// Built with the phone link's cell (`ref`); what the setup hands out does
// nothing to the registry once that cell is gone.
phonelink::PhoneJobsSetup realPhoneJobsSetup(services::Ref& ref, PhoneHostHooks host);

}  // namespace vn::phone
