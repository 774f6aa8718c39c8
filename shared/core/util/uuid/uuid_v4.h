// Fresh random identifiers in the UUID version 4 text form.
#pragma once

#include <QString>

namespace vn::uuid {

// A new random UUID (version 4, RFC 4122 variant) as 36 lowercase characters
// without braces, e.g. "3f1c2a9e-7b4d-4e0a-9c55-0d2e8f6a1b7c".
QString uuidV4();

}  // namespace vn::uuid
