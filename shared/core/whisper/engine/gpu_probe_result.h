// What one run of the device probe program reported: the compute devices in
// the probe's order and the processor counts, or why the run failed.
#pragma once

#include <QString>
#include <QtGlobal>

#include <vector>

namespace vn::whisper {

// ggml's device types.
enum class ProbedDeviceType : int { processor = 0, graphicsCard = 1, integratedGraphics = 2, accelerator = 3 };

struct ProbedDevice {
  QString desc;
  int type = 0;  // a ProbedDeviceType value; other numbers are kept as reported
  int vk = -1;   // Vulkan device index, -1 when none
  qint64 totalBytes = 0;
  qint64 freeBytes = 0;

  bool operator==(const ProbedDevice&) const = default;
  bool isGraphics() const;  // type 1 or 2
};

struct GpuProbeResult {
  bool ok = false;
  std::vector<ProbedDevice> devices;
  int physical = 0;
  int logical = 0;
  bool timedOut = false;
  QString error;
  qint64 elapsedMs = 0;

  bool operator==(const GpuProbeResult&) const = default;

  // The device's position among the devices of types 1 and 2 in probe order;
  // -1 for other types or a device this result does not hold.
  int gpuOrdinalOf(const ProbedDevice& device) const;

  static GpuProbeResult failure(QString error, qint64 elapsedMs = 0, bool timedOut = false);
};

}  // namespace vn::whisper
