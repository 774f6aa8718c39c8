// The message of a caught failure, in one place.
#pragma once

#include <QString>

#include <exception>

namespace vn::text {

// The message a caught failure carries, for logs and user-facing notices:
// what() of a std::exception, "unknown error" for anything else, and an empty
// string when there is no failure.
QString errorText(const std::exception_ptr& error);

}  // namespace vn::text
