// Optional texts as the library stores them: trimmed, and none when blank.
#pragma once

#include <QString>

#include <optional>

namespace vn::text {

// The text without surrounding white space; none when nothing is left.
std::optional<QString> trimmedOrNone(const QString& text);
std::optional<QString> trimmedOrNone(const std::optional<QString>& text);

}  // namespace vn::text
