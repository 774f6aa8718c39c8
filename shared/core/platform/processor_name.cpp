// Reading the processor's brand name from /proc/cpuinfo.
#include "shared/core/platform/processor_name.h"

#include <QFile>

namespace vn::platform {

namespace {

constexpr int kRegistryBufferBytes = 512;
// cpuinfo lists one block per processor; the first name is all we need.
constexpr qint64 kReadLimit = 1 << 20;

}  // namespace

std::optional<QString> processorBrandName(const QString& cpuinfoPath) {
  QFile file(cpuinfoPath);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return std::nullopt;
  const QString text = QString::fromUtf8(file.read(kReadLimit));
  for (QStringView line : QStringView(text).split(u'\n')) {
    const qsizetype colon = line.indexOf(u':');
    if (colon < 0 || line.left(colon).trimmed() != u"model name") continue;
    const QString name = line.mid(colon + 1).trimmed().toString();
    if (name.isEmpty()) return std::nullopt;
    if ((name.size() + 1) * 2 > kRegistryBufferBytes) return std::nullopt;
    return name;
  }
  return std::nullopt;
}

}  // namespace vn::platform
