// The phone link's job inputs with real data: the job side is built when the
// link starts, over the job store, matcher and importer of their cells, the
// library and the transcription queue, and the store's phase cell follows
// its loading; phones are told the engine's languages and, once the job side
// exists, the free space of the documents root's volume; the link follows
// the library's books to tell the job side of deleted ones.
#pragma once

#include "desktop/data/phone/link/phone_jobs_service.h"
#include "shared/core/services/registry.h"

#include <functional>

namespace vn::phone {

// Told before every journal write of an upload: it keeps the computer awake.
using UploadActivity = std::function<void(services::Registry&)>;

// Built with the phone link's cell (`ref`); what the setup hands out does
// nothing to the registry once that cell is gone.
phonelink::PhoneJobsSetup realPhoneJobsSetup(services::Ref& ref, UploadActivity uploadActivity = {});

}  // namespace vn::phone
