// Files and folders whose names are raw bytes (not always UTF-8), made and
// removed by those bytes: a QString cannot name them, so a temporary folder
// could not remove them by itself.
#pragma once

#include <QByteArray>

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vn::test {

class NativeNameFiles {
 public:
  NativeNameFiles() = default;
  NativeNameFiles(const NativeNameFiles&) = delete;
  NativeNameFiles& operator=(const NativeNameFiles&) = delete;
  // Removed in reverse order, so a folder's files go before the folder.
  ~NativeNameFiles() {
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
      if (::unlink(it->constData()) != 0) ::rmdir(it->constData());
    }
  }

  QByteArray file(const QByteArray& native, const QByteArray& content) {
    FILE* f = std::fopen(native.constData(), "wb");
    EXPECT_NE(f, nullptr) << native.constData();
    if (f) {
      std::fwrite(content.constData(), 1, static_cast<size_t>(content.size()), f);
      std::fclose(f);
    }
    return adopt(native);
  }
  QByteArray folder(const QByteArray& native) {
    EXPECT_EQ(::mkdir(native.constData(), 0700), 0) << native.constData();
    return adopt(native);
  }
  // A path made some other way (a rename) that is removed with the rest.
  QByteArray adopt(const QByteArray& native) {
    made_.push_back(native);
    return native;
  }

 private:
  std::vector<QByteArray> made_;
};

}  // namespace vn::test
