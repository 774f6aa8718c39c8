// The file-system error: the values it keeps and its text form.
#include <gtest/gtest.h>

#include <cerrno>

#include "shared/core/platform/file_system_error.h"

namespace vn::platform {
namespace {

// Builds the error with all, none and some of its parts, then compares the accessors and the exact
// text of what(). Empty parts are left out of the text together with their labels.
TEST(FileSystemError, KeepsItsValuesAndNamesThemInItsText) {
  const FileSystemError full(QStringLiteral("Cannot open file"), QStringLiteral("/books/a.mp3"),
                             OsError::fromErrno(ENOENT));
  EXPECT_EQ(full.message(), QStringLiteral("Cannot open file"));
  EXPECT_EQ(full.path(), QStringLiteral("/books/a.mp3"));
  ASSERT_TRUE(full.osError().has_value());
  EXPECT_TRUE(isMissing(*full.osError()));
  EXPECT_STREQ(
      full.what(),
      "FileSystemError: Cannot open file, path = '/books/a.mp3' (OS Error: No such file or directory, code = 2)");

  // With nothing to name, the prefix stays, including its trailing space.
  const FileSystemError bare{QString(), QString()};
  EXPECT_FALSE(bare.osError().has_value());
  EXPECT_STREQ(bare.what(), "FileSystemError: ");
  // Without a path the system message is still added, but the text carries no code, unlike the
  // full form above.
  EXPECT_STREQ(FileSystemError(QStringLiteral("x"), QString(), OsError::fromErrno(EIO)).what(),
               "FileSystemError: x (OS Error: Input/output error)");
}

}  // namespace
}  // namespace vn::platform
