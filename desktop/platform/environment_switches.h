// The one reader of the developer environment switches (VN_DATA's demo set,
// VN_SCENARIO, VN_LIBRARY_BOOKS, VN_CAPTURE and the like).
#pragma once

#include <QString>

namespace vn::desktopplatform {

// The variable's value when it is set and not empty, else the fallback.
QString vnEnv(const char* name, const QString& fallback = {});

}  // namespace vn::desktopplatform
