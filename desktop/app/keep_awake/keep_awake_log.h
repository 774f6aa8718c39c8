// Where keep-awake events go: the application log, tag "keep-awake".
#pragma once

#include <QString>

namespace vn::keepawake {

void logKeepAwakeEvent(const QString& message);

}  // namespace vn::keepawake
