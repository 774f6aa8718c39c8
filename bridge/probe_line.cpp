// Building the probe's output line.
#include "bridge/probe_line.h"

#include <cstdio>

namespace vn::bridge {

// Assembles the probe's JSON by hand: numbers are formatted into a small fixed buffer, while
// device texts are escaped and appended to a growing string. Both the success and the failure line
// pass their free text through the same escaping, which also keeps line breaks out of the one-line
// output.
std::string escapeProbeText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

// The result must be tested against 1 because sscanf answers 0 or EOF on a mismatch. "Vulkan2"
// gives 2, while "Vulkan" gives -1.
int vulkanIndexOf(const std::string& name) {
  int index = -1;
  return std::sscanf(name.c_str(), "Vulkan%d", &index) == 1 ? index : -1;
}

std::string probeSuccessLine(int logical, int physical, const std::vector<ProbeDevice>& devices,
                             unsigned long elapsedMs) {
  // Holds only fixed text and numbers; names of any length go straight into line.
  char piece[160];
  std::snprintf(piece, sizeof piece, "{\"ok\":true,\"cpu\":{\"logical\":%d,\"physical\":%d},\"devices\":[", logical,
                physical);
  std::string line = piece;
  bool first = true;
  for (const ProbeDevice& device : devices) {
    if (!first) line += ",";
    first = false;
    line += "{\"name\":\"" + escapeProbeText(device.name) + "\",\"desc\":\"" + escapeProbeText(device.desc) + "\"";
    std::snprintf(piece, sizeof piece, ",\"type\":%d,\"vk\":%d", device.type, vulkanIndexOf(device.name));
    line += piece;
    std::snprintf(piece, sizeof piece, ",\"freeBytes\":%lld,\"totalBytes\":%lld}", device.freeBytes, device.totalBytes);
    line += piece;
  }
  std::snprintf(piece, sizeof piece, "],\"elapsedMs\":%lu}", elapsedMs);
  line += piece;
  return line;
}

std::string probeFailureLine(const std::string& error) {
  return "{\"ok\":false,\"error\":\"" + escapeProbeText(error) + "\"}";
}

}  // namespace vn::bridge
