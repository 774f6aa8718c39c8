// A temporary folder in which tests lay out trees of files (sparse when
// large), folders and links, and a data folder of the test's own beside it.
#pragma once

#include "desktop/services/add/import_scanner/scan_file_system.h"
#include "tests/support/data_folder/fixed_paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

namespace vn::importscanner {

class ScanTreeTest : public ::testing::Test {
 protected:
  QString root() const { return dir_.path(); }
  QString at(const QString& relative) const { return dir_.filePath(relative); }

  // A file of `size` bytes (holes, so large sizes cost no disk), its folders made.
  QString file(const QString& relative, qint64 size = 100) const {
    const QString path = at(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    EXPECT_TRUE(f.resize(size));
    return path;
  }

  QString folder(const QString& relative) const {
    const QString path = at(relative);
    QDir().mkpath(path);
    return path;
  }

  QString link(const QString& target, const QString& relative) const {
    const QString path = at(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    EXPECT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0);
    return path;
  }

  static bool runningAsRoot() { return ::geteuid() == 0; }

  QTemporaryDir dir_;
  QTemporaryDir data_;
  // The real file system, its links to names that are no text kept in the
  // data folder, away from the tree.
  std::shared_ptr<const ScanFileSystem> fileSystem_ = ioScanFileSystemOf(vn::test::pathsIn(data_.path()));
};

}  // namespace vn::importscanner
