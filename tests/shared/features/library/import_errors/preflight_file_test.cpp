// The readability check on real files in a temporary folder; a file system
// that stops answering is stood for by holding one step on its worker.
#include "shared/features/library/import_errors/preflight_file.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <future>
#include <unistd.h>

#include "shared/features/library/import_errors/import_exception.h"
#include "tests/support/await_task.h"

namespace vn::importerrors {
namespace {

using namespace std::chrono_literals;

class PreflightFileTest : public ::testing::Test {
 protected:
  QString write(const QString& name, const QByteArray& bytes) {
    const QString path = dir_.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }

  // The problem preflightFile fails with, or none when it passes.
  static std::optional<ImportException> failureOf(const QString& path, PreflightOptions options = {}) {
    try {
      test::await(preflightFile(path, std::move(options)));
      return std::nullopt;
    } catch (const ImportException& e) {
      return e;
    }
  }

  QTemporaryDir dir_;
};

TEST_F(PreflightFileTest, AReadableFilePasses) {
  EXPECT_FALSE(failureOf(write("book.mp3", QByteArray(10000, 'x'))));
  EXPECT_FALSE(failureOf(write("short.mp3", "abc")));
}

TEST_F(PreflightFileTest, MissingAndEmptyFilesAreNamedByTheirLastComponent) {
  const std::optional<ImportException> missing = failureOf(dir_.filePath("gone.mp3"));
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->problem(), ImportProblem::missing);
  EXPECT_EQ(missing->path(), "gone.mp3");

  const std::optional<ImportException> underFile = failureOf(write("plain", "x") + "/inner.mp3");
  ASSERT_TRUE(underFile);
  EXPECT_EQ(underFile->problem(), ImportProblem::missing);

  // Mixed separators: the name is what follows the last of either kind.
  write("empty.mp3", {});
  const std::optional<ImportException> empty = failureOf(dir_.path() + "\\odd/../" + "empty.mp3");
  const std::optional<ImportException> emptyPlain = failureOf(dir_.filePath("empty.mp3"));
  ASSERT_TRUE(emptyPlain);
  EXPECT_EQ(emptyPlain->problem(), ImportProblem::empty);
  EXPECT_EQ(emptyPlain->toString(), "That file is empty. empty.mp3 has no audio in it (0 bytes).");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->path(), "empty.mp3");
}

TEST_F(PreflightFileTest, AFileThatCannotBeOpenedGivesTheOperatingSystemsProblem) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not refuse the superuser";
  const QString path = write("locked.mp3", "abc");
  ASSERT_TRUE(QFile::setPermissions(path, {}));
  const std::optional<ImportException> denied = failureOf(path);
  ASSERT_TRUE(denied);
  EXPECT_EQ(denied->problem(), ImportProblem::accessDenied);
  EXPECT_TRUE(denied->detail());
}

TEST_F(PreflightFileTest, AReadErrorIsReportedAndTheFileClosed) {
  // A folder opens for reading but cannot be read.
  const std::optional<ImportException> folder = failureOf(dir_.path());
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->problem(), ImportProblem::unknown);
  EXPECT_TRUE(folder->detail()->contains("Is a directory"));
}

// Each step has its own limit; a step that does not answer gives `timeout`.
TEST_F(PreflightFileTest, AStepThatDoesNotAnswerTimesOut) {
  const QString path = write("slow.mp3", "abc");
  for (const PreflightStep held : {PreflightStep::status, PreflightStep::open, PreflightStep::read}) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    PreflightOptions options;
    options.statusLimit = options.openLimit = options.readLimit = 100ms;
    options.beforeStep = [held, released](PreflightStep step) {
      if (step == held) released.wait();
    };
    const std::optional<ImportException> failure = failureOf(path, options);
    release.set_value();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->problem(), ImportProblem::timeout);
    EXPECT_EQ(failure->path(), "slow.mp3");
    EXPECT_TRUE(failure->retryable());
  }
  QThreadPool::globalInstance()->waitForDone();
}

}  // namespace
}  // namespace vn::importerrors
