// Device ordinals of a probe result.
#include "shared/core/whisper/engine/gpu_probe_result.h"

namespace vn::whisper {

bool ProbedDevice::isGraphics() const {
  return type == static_cast<int>(ProbedDeviceType::graphicsCard) ||
         type == static_cast<int>(ProbedDeviceType::integratedGraphics);
}

int GpuProbeResult::gpuOrdinalOf(const ProbedDevice& device) const {
  if (!device.isGraphics()) return -1;
  int ordinal = 0;
  for (const ProbedDevice& d : devices) {
    if (!d.isGraphics()) continue;
    // The address test finds the very element passed in, and the value test accepts a copy of it.
    // Entries equal in every field share the first one's ordinal. For types 0, 1, 3, 2 the
    // ordinals are -1, 0, -1, 1.
    if (&d == &device || d == device) return ordinal;
    ++ordinal;
  }
  return -1;
}

GpuProbeResult GpuProbeResult::failure(QString error, qint64 elapsedMs, bool timedOut) {
  GpuProbeResult r;
  r.error = std::move(error);
  r.elapsedMs = elapsedMs;
  r.timedOut = timedOut;
  return r;
}

}  // namespace vn::whisper
