// The one JSON line the device probe prints, built from fixed pieces.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vn::bridge {

struct ProbeDevice {
  std::string name;
  std::string desc;
  int type = 0;
  long long freeBytes = 0;
  long long totalBytes = 0;
};

// The probe's own escaping: a backslash before '"' and '\', a space for every
// byte below 0x20, every other byte unchanged.
std::string escapeProbeText(const std::string& text);

// N for a device name "Vulkan<N>", else -1.
int vulkanIndexOf(const std::string& name);

std::string probeSuccessLine(int logical, int physical, const std::vector<ProbeDevice>& devices,
                             unsigned long elapsedMs);

std::string probeFailureLine(const std::string& error);

}  // namespace vn::bridge
