// The backup-and-rename replace on real files: the plain path, failures of
// either rename with the backup put back, and the chapter transcript case
// where the new content is kept aside for the start-up repair, and the
// clean-up failures that reach the log while the first error goes up.
#include "shared/core/sync/atomic_replace.h"

#include "shared/core/platform/file_system_error.h"
#include "shared/core/util/log/log_sink.h"
#include "tests/support/await_task.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vn::sync {
namespace {

using test::await;

// Each test gets its own temporary folder, removed with the fixture, so names() shows exactly
// which files a replace left behind.
class AtomicReplaceTest : public ::testing::Test {
 protected:
  // The file closes when `f` goes out of scope, so the bytes are flushed before the caller renames
  // it. An existing file of that name is truncated.
  QString put(const QString& name, const QByteArray& bytes) {
    const QString path = dir_.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }
  // A file that cannot be opened reads as a marker text, so a lost file is never mistaken for an
  // empty one and the failure message names the cause.
  QByteArray read(const QString& name) {
    QFile f(dir_.filePath(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }
  // Sorted by name, so tests can compare the whole list without depending on directory order.
  QStringList names() { return QDir(dir_.path()).entryList(QDir::Files, QDir::Name); }

  // Fails the rename onto `failOnto` with a file-system error.
  RenameFile failingOnto(const QString& failOnto) {
    // `failOnto` is captured by value because the closure outlives this call. The coroutine takes
    // its paths by value too, so they live in its frame, whereas captures stay in the closure,
    // which must outlive the task.
    return [failOnto](QString file, QString path) -> QCoro::Task<void> {
      // Only the destination decides. With the target as `failOnto`, moving the target away to its
      // backup passes and moving the new file onto the target throws.
      if (path == failOnto) throw platform::FileSystemError("Cannot rename file", file);
      renameFileNow(file, path);
      co_return;
    };
  }

  QTemporaryDir dir_;
};

TEST_F(AtomicReplaceTest, ReplacesAnExistingTargetAndLeavesNoBackup) {
  const QString target = put("a.json", "old");
  const QString source = put("a.json.tmp-1", "new");
  await(atomicReplace(source, target));
  EXPECT_EQ(read("a.json"), "new");
  // Comparing the full listing proves both that the temporary was consumed and that the backup was
  // deleted.
  EXPECT_EQ(names(), QStringList{"a.json"});
}

TEST_F(AtomicReplaceTest, AMissingTargetMakesNoBackup) {
  const QString source = put("a.json.tmp-1", "new");
  QStringList renames;
  await(atomicReplace(source, dir_.filePath("a.json"), [&](QString file, QString path) -> QCoro::Task<void> {
    renames << QFileInfo(file).fileName() + ">" + QFileInfo(path).fileName();
    renameFileNow(file, path);
    co_return;
  }));
  // A single rename is expected: with nothing at the target there is nothing to move aside first.
  EXPECT_EQ(renames, QStringList{"a.json.tmp-1>a.json"});
  EXPECT_EQ(names(), QStringList{"a.json"});
}

TEST_F(AtomicReplaceTest, AFailedSecondRenamePutsTheBackupBackAndRethrows) {
  const QString target = put("a.json", "old");
  const QString source = put("a.json.tmp-1", "new");
  // The function passed in refuses all renames onto the target, so "old" can come back only if the
  // restoring step does not go through it. The detail overload used further down takes that step
  // as a separate argument.
  EXPECT_THROW(await(atomicReplace(source, target, failingOnto(target))), platform::FileSystemError);
  EXPECT_EQ(read("a.json"), "old");
  EXPECT_EQ(names(), (QStringList{"a.json", "a.json.tmp-1"})) << "the writer deletes its own temporary";
}

TEST_F(AtomicReplaceTest, AFailedFirstRenameChangesNothing) {
  const QString target = put("a.json", "old");
  const QString source = put("a.json.tmp-1", "new");
  const auto failBackup = [](QString file, QString path) -> QCoro::Task<void> {
    // The first rename is recognised by its destination, the only one whose name carries
    // ".backup-".
    if (path.contains(".backup-")) throw platform::FileSystemError("Cannot rename file", file);
    renameFileNow(file, path);
    co_return;
  };
  EXPECT_THROW(await(atomicReplace(source, target, failBackup)), platform::FileSystemError);
  EXPECT_EQ(read("a.json"), "old");
  EXPECT_EQ(read("a.json.tmp-1"), "new");
}

TEST_F(AtomicReplaceTest, AChapterTranscriptWhoseBackupCannotReturnKeepsTheNewContentAside) {
  const QString name = "0f8fad5b-d9cb-469f-a165-70867728950e.3.transcript.json";
  const QString target = put(name, "old");
  const QString source = put(name + ".tmp-5", "new");
  // A plain function, not a coroutine, used for the clean-up renames. It refuses a return to the
  // target, whose name ends in ".transcript.json", but lets a move to a name ending in ".tmp-" and
  // a number through.
  const auto refuseAll = [](const QString& file, const QString& path) {
    if (path.endsWith(".transcript.json")) throw platform::FileSystemError("Cannot rename file", file);
    renameFileNow(file, path);
  };
  EXPECT_THROW(await(detail::atomicReplace(source, target, failingOnto(target), refuseAll)),
               platform::FileSystemError);
  const QStringList left = names();
  ASSERT_EQ(left.size(), 2) << left.join(", ").toStdString();
  QString backup, aside;
  // The conditional yields one of the two variables itself, so each name is assigned to the one it
  // belongs to. The size check above keeps a third file from silently overwriting either.
  for (const QString& n : left) (n.contains(".backup-") ? backup : aside) = n;
  ASSERT_FALSE(backup.isEmpty());
  ASSERT_TRUE(aside.startsWith(name + ".tmp-"));
  EXPECT_NE(aside, name + ".tmp-5") << "moved out of the writer's reach";
  // Counting from the end matters, since the id at the front of the name contains dashes as well.
  // Equal numbers let a backup be paired with its aside copy.
  EXPECT_EQ(aside.section('-', -1), backup.section('-', -1)) << "numbered like the backup";
  EXPECT_EQ(read(aside), "new");
  EXPECT_EQ(read(backup), "old");
}

TEST_F(AtomicReplaceTest, OtherTargetsKeepNoAsideCopy) {
  const QString target = put("journal.json", "old");
  const QString source = put("journal.json.tmp-5", "new");
  const auto refuseAll = [](const QString& file, const QString&) {
    throw platform::FileSystemError("Cannot rename file", file);
  };
  EXPECT_THROW(await(detail::atomicReplace(source, target, failingOnto(target), refuseAll)),
               platform::FileSystemError);
  // The new bytes still sit under the writer's own temporary name, so the replace neither moved
  // nor deleted them.
  EXPECT_EQ(read("journal.json.tmp-5"), "new");
}

// The lines reported to the log while it lives; the sink before it returns after.
class ReportedLines {
 public:
  // Installing a sink hands back the one before it, which is kept for the destructor. The lambda
  // holds `this`, so the object must stay in place while its sink is installed.
  ReportedLines()
      : before_(log::installSink([this](log::Level level, const QString& feature, const QString& message) {
          lines << QStringLiteral("%1 %2 %3").arg(level == log::Level::error ? "error" : "other", feature, message);
        })) {}
  ~ReportedLines() { log::installSink(std::move(before_)); }
  // Declared ahead of `before_` on purpose of construction order: the list already exists when the
  // initialiser of `before_` installs a sink that appends to it.
  QStringList lines;

 private:
  log::Sink before_;
};

TEST_F(AtomicReplaceTest, ACleanUpStepThatFailsIsLoggedBesideTheErrorThatGoesUp) {
  struct Case {
    QString name;
    QStringList said;  // what each line starts with, after the target's folder
  };
  const QString transcript = "0f8fad5b-d9cb-469f-a165-70867728950e.3.transcript.json";
  // An ordinary target reports one failed step. A chapter transcript reports two, in the order
  // they are tried: first putting the backup back, then moving the new content aside.
  const std::vector<Case> cases = {
      {"journal.json", {"Cannot put the backup back as %1/journal.json: "}},
      {transcript,
       {"Cannot put the backup back as %1/" + transcript + ": ", "Cannot keep the new content aside as %1/" + transcript + ".tmp-"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    const QString target = put(c.name, "old");
    const QString source = put(c.name + ".tmp-5", "new");
    const auto refuseAll = [](const QString& file, const QString&) {
      throw platform::FileSystemError("Cannot rename file", file);
    };
    // Created inside the loop so each case starts with no lines, and the earlier sink is back
    // before the next case begins.
    ReportedLines reported;
    EXPECT_THROW(await(detail::atomicReplace(source, target, failingOnto(target), refuseAll)),
                 platform::FileSystemError);
    // Must be fatal, because the loop below indexes `reported.lines` by the expected count.
    ASSERT_EQ(reported.lines.size(), c.said.size()) << reported.lines.join("\n").toStdString();
    for (int i = 0; i < c.said.size(); ++i) {
      // The "%1" in the expected text becomes the temporary folder, which differs between runs.
      // Only the start is compared, since the aside name ends in a number that the test does not
      // know.
      const QString start = "error sync.atomic-replace " + c.said[i].arg(dir_.path());
      EXPECT_TRUE(reported.lines[i].startsWith(start)) << reported.lines[i].toStdString();
      EXPECT_TRUE(reported.lines[i].contains("Cannot rename file")) << "the clean-up's own error";
    }
    // With every clean-up refused, the backup and the temporary are still there, so the folder is
    // emptied for the next case.
    for (const QString& n : names()) QFile::remove(dir_.filePath(n));
  }
}

// The chapter number is required and may not be negative, an id containing a dot is refused, and
// both the transcript and its ".state" companion count.
TEST(ChapterTranscriptNames, FollowThePattern) {
  EXPECT_TRUE(isChapterTranscriptName("abc.0.transcript.json"));
  EXPECT_TRUE(isChapterTranscriptName("abc.12.transcript.state.json"));
  EXPECT_FALSE(isChapterTranscriptName("abc.transcript.json"));
  EXPECT_FALSE(isChapterTranscriptName("a.b.1.transcript.json"));
  EXPECT_FALSE(isChapterTranscriptName("abc.-1.transcript.json"));
}

}  // namespace
}  // namespace vn::sync
