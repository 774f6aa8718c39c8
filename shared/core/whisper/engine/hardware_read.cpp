// Hardware reads from a probe and the fingerprints over them.
#include "shared/core/whisper/engine/hardware_read.h"

#include "shared/core/platform/processor_name.h"
#include "shared/core/whisper/engine/desktop_engine.h"

#include <QThread>

#include <algorithm>

namespace vn::whisper {

namespace {

constexpr qint64 kMiB = 1048576;

}  // namespace

const OsProcessor& OsProcessor::current() {
  // The static local is filled on the first call, which the language makes thread-safe, so a later
  // change of the environment variable has no effect on it.
  static const OsProcessor processor =
      read(platform::processorBrandName(), qgetenv("PROCESSOR_IDENTIFIER"), QThread::idealThreadCount());
  return processor;
}

OsProcessor OsProcessor::read(const std::optional<QString>& brandName, const QByteArray& identifierVariable,
                              int logicalCount) {
  OsProcessor p;
  // A brand name of nothing but blanks counts as missing, so the variable is used then too.
  p.name = brandName && !brandName->trimmed().isEmpty() ? brandName->trimmed()
                                                        : QString::fromLocal8Bit(identifierVariable).trimmed();
  p.logicalCount = logicalCount;
  return p;
}

HardwareRead HardwareRead::from(const GpuProbeResult& probe, const OsProcessor& processor) {
  HardwareRead read;
  read.processor = processor;
  // This runs before the check of probe.ok, so a failed probe that still reports a logical count
  // of 1 or more supplies it. A count of 0 falls back to the system's.
  read.logical = probe.logical >= 1 ? probe.logical : processor.logicalCount;
  // After a failed probe, devices stays empty, bestOrdinal stays -1 and probeOk stays false, which
  // selects the failed form in fingerprint().
  if (!probe.ok) return read;

  struct Entry {
    HardwareDevice device;
    std::size_t order;
  };
  std::vector<Entry> entries;
  for (std::size_t i = 0; i < probe.devices.size(); ++i) {
    const ProbedDevice& d = probe.devices[i];
    if (!d.isGraphics()) continue;
    HardwareDevice device;
    device.name = d.desc.trimmed();
    device.integrated = d.type == static_cast<int>(ProbedDeviceType::integratedGraphics);
    // The ordinal comes from the probe's order and is fixed before the sort below. bestOrdinal
    // uses the same numbering, which lets gpuAt() find the best card wherever the sort puts it.
    device.gpuOrdinal = probe.gpuOrdinalOf(d);
    device.vulkanIndex = d.vk;
    device.totalBytes = d.totalBytes;
    device.freeBytes = d.freeBytes;
    entries.push_back({std::move(device), i});
  }
  // An integrated device with 16 GiB, a discrete card with 8 GiB and one with 12 GiB come out as
  // 12, 8, then the integrated 16.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.device.integrated != b.device.integrated) return !a.device.integrated;
    if (a.device.totalBytes != b.device.totalBytes) return a.device.totalBytes > b.device.totalBytes;
    return a.order < b.order;
  });
  for (Entry& e : entries) read.devices.push_back(std::move(e.device));

  read.probeOk = true;
  read.cpuName = DesktopEngine::cpuNameOf(probe);
  read.physical = probe.physical;
  if (const auto best = DesktopEngine::bestCard(probe)) read.bestOrdinal = probe.gpuOrdinalOf(*best);
  return read;
}

HardwareRead HardwareRead::processorOnly(const OsProcessor& processor) {
  HardwareRead read;
  read.cpuOnly = true;
  read.processor = processor;
  read.cpuName = processor.name;
  read.logical = processor.logicalCount;
  return read;
}

std::optional<HardwareDevice> HardwareRead::gpuAt(qint64 ordinal) const {
  for (const HardwareDevice& d : devices) {
    if (d.gpuOrdinal == ordinal) return d;
  }
  return std::nullopt;
}

QString HardwareRead::processorFingerprint() const {
  return QStringLiteral("cpu1|") + processor.name + u'/' + QString::number(processor.logicalCount);
}

QString HardwareRead::fingerprint() const {
  // A processor-only read leaves probeOk false as well, so this test must come before the next
  // one, or such a read would look like a failed probe.
  if (cpuOnly) return processorFingerprint();
  if (!probeOk) return QStringLiteral("hw1|cpu=/%1/0|probe=failed").arg(logical);
  std::vector<const HardwareDevice*> byOrdinal;
  for (const HardwareDevice& d : devices) byOrdinal.push_back(&d);
  // devices is sorted by kind and memory, so the ordinal order has to be restored here. The
  // pointers refer into devices, which stays unchanged meanwhile.
  std::stable_sort(byOrdinal.begin(), byOrdinal.end(),
                   [](const HardwareDevice* a, const HardwareDevice* b) { return a->gpuOrdinal < b->gpuOrdinal; });
  QStringList gpus;
  for (const HardwareDevice* d : byOrdinal) {
    // Memory is cut to whole MiB, so 8589934592 bytes give 8192. Free memory is left out because
    // it changes with use and would change the key with it.
    gpus << QString::number(d->gpuOrdinal) + u':' + d->name + u':' + QString::number(d->totalBytes / kMiB);
  }
  return QStringLiteral("hw1|cpu=") + cpuName + u'/' + QString::number(logical) + u'/' + QString::number(physical) +
         QStringLiteral("|gpu=") + gpus.join(u',');
}

}  // namespace vn::whisper
