// The program's window icon.
#pragma once

#include <QIcon>

namespace vn::host {

QIcon appIcon();

}  // namespace vn::host
