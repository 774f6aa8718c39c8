// The MIME type of an audio file, from the probe's container and codec names
// when there are any, else from the file's extension.
#pragma once

#include <QString>

#include <optional>

namespace vn::bookdraft {

std::optional<QString> audioMimeOf(const QString& path, const std::optional<QString>& codecName = std::nullopt,
                                   const std::optional<QString>& containerName = std::nullopt);

}  // namespace vn::bookdraft
