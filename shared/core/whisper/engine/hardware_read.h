// This PC's processor and graphics devices as one probe saw them, and the
// fingerprints that key saved speed tests to that hardware.
#pragma once

#include "shared/core/whisper/engine/gpu_probe_result.h"

#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace vn::whisper {

// The processor as the operating system reports it, read once per process.
struct OsProcessor {
  QString name;
  int logicalCount = 0;

  bool operator==(const OsProcessor&) const = default;

  // The process's processor: the brand name (/proc/cpuinfo here), else the
  // trimmed PROCESSOR_IDENTIFIER variable, else ""; the runtime's logical
  // processor count.
  static const OsProcessor& current();
  // The same rule over given sources, for tests.
  static OsProcessor read(const std::optional<QString>& brandName, const QByteArray& identifierVariable,
                          int logicalCount);
};

// One compute device: a graphics device from the probe, or the processor
// entry a speed-test plan makes.
struct HardwareDevice {
  QString name;
  bool onProcessor = false;
  bool integrated = false;
  qint64 gpuOrdinal = -1;
  qint64 vulkanIndex = -1;
  qint64 totalBytes = 0;
  qint64 freeBytes = 0;  // at probe time; never stored

  bool operator==(const HardwareDevice&) const = default;
};

struct HardwareRead {
  bool cpuOnly = false;
  bool probeOk = false;
  OsProcessor processor;
  QString cpuName;
  int logical = 0;
  int physical = 0;
  std::vector<HardwareDevice> devices;  // discrete first, then by memory (largest first), then probe order
  int bestOrdinal = -1;

  bool operator==(const HardwareRead&) const = default;

  static HardwareRead from(const GpuProbeResult& probe, const OsProcessor& processor = OsProcessor::current());
  static HardwareRead processorOnly(const OsProcessor& processor = OsProcessor::current());

  // The first device whose gpuOrdinal equals `ordinal`.
  std::optional<HardwareDevice> gpuAt(qint64 ordinal) const;

  // "hw1|cpu=<name>/<logical>/<physical>|gpu=<ord>:<name>:<MiB>,…" in ordinal
  // order; the processor fingerprint for a processor-only read;
  // "hw1|cpu=/<logical>/0|probe=failed" after a failed probe.
  QString fingerprint() const;
  // "cpu1|<name>/<logical count>" of the processor.
  QString processorFingerprint() const;
};

}  // namespace vn::whisper
