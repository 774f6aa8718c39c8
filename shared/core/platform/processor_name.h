// The processor's brand name as the operating system reports it. Linux keeps
// it as the "model name" line of /proc/cpuinfo.
#pragma once

#include <QString>

#include <optional>

namespace vn::platform {

// The first "model name" of `cpuinfoPath`, trimmed; none when the file cannot
// be read, has no such line, or the name is empty. A name that would not fit
// the 512-byte buffer of the Windows registry read (255 UTF-16 units and a
// terminator) gives none too, so both builds fall back alike.
std::optional<QString> processorBrandName(const QString& cpuinfoPath = QStringLiteral("/proc/cpuinfo"));

}  // namespace vn::platform
