// Optional texts as the library stores them.
#include "shared/core/util/text/trimmed.h"

namespace vn::text {

std::optional<QString> trimmedOrNone(const QString& text) {
  QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  return trimmed;
}

std::optional<QString> trimmedOrNone(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  return trimmedOrNone(*text);
}

}  // namespace vn::text
