// Writes a test's file in full or reports why it could not.
#include "tests/support/file_bytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace vn::test {

QString writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    ADD_FAILURE() << "cannot write " << path.toStdString() << ": " << f.errorString().toStdString();
    return path;
  }
  if (f.write(bytes) != bytes.size()) ADD_FAILURE() << "short write to " << path.toStdString();
  return path;
}

}  // namespace vn::test
