// Where the desktop keeps what belongs to paired phones.
#pragma once

#include <QString>

namespace vn::phone {

// "phone" inside the application's documents root; not created here.
QString phoneJobsDir();

}  // namespace vn::phone
