// Where the desktop keeps what belongs to paired phones: the job store, the
// place store, the pull roster and the library hashes.
#pragma once

#include <QString>

namespace vn::services {
class Registry;
}

namespace vn::phone {

// "phone" inside the documents root of the registry's paths; not created here.
QString phoneJobsDir(services::Registry& registry);
// "phone" inside `root`; not created here.
QString phoneJobsDirIn(const QString& root);

}  // namespace vn::phone
