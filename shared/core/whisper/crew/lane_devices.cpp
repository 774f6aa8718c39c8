// Graphics devices through the bridge's bindings.
#include "shared/core/whisper/crew/lane_devices.h"

#include "shared/core/whisper/varnolet_ffi.h"

namespace vn::whisper {

// Maps between the bridge's device list and graphics ordinals. Positions count only types 1 and 2,
// so a device of another type takes no ordinal.
QStringList gpuDescriptions() {
  QStringList out;
  const int count = VarnoletFfi::backendDeviceCount();
  for (int i = 0; i < count; ++i) {
    const auto info = VarnoletFfi::backendDeviceInfo(i);
    if (info && (info->type == 1 || info->type == 2)) out << info->description;
  }
  return out;
}

int gpuOrdinalByName(const QStringList& descriptions, int ordinal, const QString& name) {
  const QString wanted = name.trimmed();
  if (wanted.isEmpty()) return ordinal;
  // The given position wins over an earlier twin: with two cards named "A", ordinal 1 stays 1,
  // while the search below would give 0.
  if (ordinal >= 0 && ordinal < descriptions.size() && descriptions[ordinal].trimmed() == wanted) return ordinal;
  for (int i = 0; i < descriptions.size(); ++i) {
    if (descriptions[i].trimmed() == wanted) return i;
  }
  return ordinal;
}

qint64 freeOn(int ordinal) {
  if (ordinal < 0) return -1;
  std::int64_t freeBytes = 0;
  std::int64_t totalBytes = 0;
  if (VarnoletFfi::gpuMemory(ordinal, &freeBytes, &totalBytes) != 1 || totalBytes < 1) return -1;
  return freeBytes;
}

}  // namespace vn::whisper
