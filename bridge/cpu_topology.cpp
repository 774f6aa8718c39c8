// Processor counts from sysconf and the sysfs core topology.
#include "bridge/cpu_topology.h"

#include <dirent.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <set>
#include <utility>

namespace vn::bridge {
namespace {

bool isCpuEntry(const char* name) {
  // The tests run left to right and stop at the terminator, so a short name such as "c" is never
  // read past its end. "cpu12" passes; "cpu" and "cpufreq" do not.
  if (name[0] != 'c' || name[1] != 'p' || name[2] != 'u' || name[3] == '\0') return false;
  for (const char* p = name + 3; *p != '\0'; ++p) {
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
  }
  return true;
}

bool readNumber(const std::string& path, long& value) {
  std::ifstream in(path);
  return static_cast<bool>(in >> value);
}

}  // namespace

int logicalProcessorCount() {
  const long count = sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf gives -1 on failure, which becomes 0.
  return count > 0 ? static_cast<int>(count) : 0;
}

int physicalCoreCount(const std::string& cpuFolder) {
  DIR* dir = opendir(cpuFolder.c_str());
  if (dir == nullptr) return 0;
  // Hardware threads of one core share a pair and count once, while core 0 of packages 0 and 1
  // counts twice. A processor whose ids cannot both be read is left out.
  std::set<std::pair<long, long>> cores;
  while (const dirent* entry = readdir(dir)) {
    if (!isCpuEntry(entry->d_name)) continue;
    const std::string topology = cpuFolder + "/" + entry->d_name + "/topology/";
    long package = 0;
    long core = 0;
    if (readNumber(topology + "physical_package_id", package) && readNumber(topology + "core_id", core)) {
      cores.emplace(package, core);
    }
  }
  closedir(dir);
  return static_cast<int>(cores.size());
}

}  // namespace vn::bridge
