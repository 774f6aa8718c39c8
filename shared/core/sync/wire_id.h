// The one test of ids that cross the wire or name a file: letters, digits,
// "-" and "_", 1 to 64 of them.
#pragma once

#include <QString>

namespace vn::sync {

bool isValidWireId(const QString& text);

}  // namespace vn::sync
