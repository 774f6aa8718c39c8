/*
 * Puts each scratch folder under /dev/shm when that is a writable directory, and under the
 * system's temporary folder otherwise.
 */
#include "tests/support/store/store_fixtures.h"

#include <QDir>
#include <QFileInfo>

namespace vn::store::test {

namespace {

QString scratchRoot() {
  const QFileInfo shm(QStringLiteral("/dev/shm"));
  return shm.isDir() && shm.isWritable() ? shm.filePath() : QDir::tempPath();
}

}  // namespace

ScratchDir::ScratchDir() : QTemporaryDir(scratchRoot() + QStringLiteral("/vn-store-test-XXXXXX")) {}

}  // namespace vn::store::test
