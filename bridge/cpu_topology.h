// Processor counts for the device probe.
#pragma once

#include <string>

namespace vn::bridge {

// Logical processors online.
int logicalProcessorCount();

// Physical cores: distinct (package id, core id) pairs under a sysfs cpu
// folder such as "/sys/devices/system/cpu"; 0 when none can be read.
int physicalCoreCount(const std::string& cpuFolder);

}  // namespace vn::bridge
