// The wire id pattern.
#include "shared/core/sync/wire_id.h"

namespace vn::sync {

// Tests each UTF-16 unit against the ASCII ranges rather than by Unicode class, so an accented
// letter or a non-Latin digit fails.
bool isValidWireId(const QString& text) {
  if (text.isEmpty() || text.size() > 64) return false;
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' || u == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace vn::sync
