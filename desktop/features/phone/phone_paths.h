// Where the desktop keeps what belongs to paired phones: the job store, the
// place store, the pull roster and the library hashes.
#pragma once

#include <QString>

namespace vn::phone {

// "phone" inside the application's documents root; not created here.
QString phoneJobsDir();
// "phone" inside `root`; not created here.
QString phoneJobsDirIn(const QString& root);

}  // namespace vn::phone
