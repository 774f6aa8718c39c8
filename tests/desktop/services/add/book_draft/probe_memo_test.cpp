// The probes one add flow shares, and the draft builder reading a book's
// files side by side while keeping play order, issues and progress.
#include "desktop/services/add/book_draft/probe_memo.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <stdexcept>

#include "desktop/services/add/book_draft/book_draft_builder.h"
#include "tests/support/await_task.h"

namespace vn::bookdraft {
namespace {

using audioingest::AudioProbe;
using vn::test::await;

// Each memo's reader counts its calls per path, so a test can tell a remembered result from a new
// read by the count or by the title, which carries it.
class ProbeMemoTest : public ::testing::Test {
 protected:
  // Truncates an existing file, and the QFile closes on return, so the new size is on disk before
  // the next probe looks.
  QString write(const QString& name, const QByteArray& bytes) {
    const QString path = QDir(dir_.path()).filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }
  ProbeMemo memo(std::size_t capacity = 16) {
    return ProbeMemo(
        [this](QString path, audioingest::CancelToken) -> QCoro::Task<AudioProbe> {
          // Counted before the throw below, so failed reads show up in the count too.
          ++reads[path];
          if (path.endsWith(".bad")) throw std::runtime_error("unreadable");
          AudioProbe probe;
          probe.title = QStringLiteral("read %1").arg(reads[path]);
          probe.durationMs = 1000;
          co_return probe;
        },
        capacity);
  }

  QTemporaryDir dir_;
  std::map<QString, int> reads;
};

TEST_F(ProbeMemoTest, AFileIsReadOnceUntilItChanges) {
  ProbeMemo m = memo();
  const QString a = write("a.mp3", "one");
  EXPECT_EQ(await(m.probe(a, {})).title, "read 1");
  EXPECT_EQ(await(m.probe(a, {})).title, "read 1");
  EXPECT_EQ(reads[a], 1);

  // The text grows from 3 to 10 bytes, so the change shows in the size even when both writes fall
  // within one timestamp tick.
  write("a.mp3", "longer now");
  EXPECT_EQ(await(m.probe(a, {})).title, "read 2");

  // The file has not changed since the last probe, so a third read can come from nothing but the
  // clearing.
  m.clear();
  EXPECT_EQ(await(m.probe(a, {})).title, "read 3");
}

TEST_F(ProbeMemoTest, FailuresMissingFilesAndOverflowAreNotKept) {
  ProbeMemo m = memo(2);
  const QString bad = write("b.bad", "x");
  for (int i = 0; i < 2; ++i) EXPECT_THROW((void)await(m.probe(bad, {})), std::runtime_error);
  EXPECT_EQ(reads[bad], 2);

  // The reader never opens the path, so probing a missing file succeeds here; it is read twice
  // because the memo keeps no result for a file that is not there.
  const QString missing = QDir(dir_.path()).filePath("missing.mp3");
  (void)await(m.probe(missing, {}));
  (void)await(m.probe(missing, {}));
  EXPECT_EQ(reads[missing], 2);
  EXPECT_EQ(m.size(), 0u);

  const QString a = write("a.mp3", "a"), b = write("b.mp3", "b"), c = write("c.mp3", "c");
  for (const QString& path : {a, b, c}) (void)await(m.probe(path, {}));
  EXPECT_EQ(m.size(), 2u);
  (void)await(m.probe(a, {}));  // the oldest went first
  (void)await(m.probe(c, {}));
  // With room for two, c pushed out a, so a is read a second time; c was still held and stays at
  // one read.
  EXPECT_EQ(reads[a], 2);
  EXPECT_EQ(reads[c], 1);
}

// Files that finish out of order, some failing: the draft keeps play order,
// the issues keep file order, progress counts up, and reads overlap.
TEST(BookDraftReadingTest, FilesReadSideBySideComeOutInOrder) {
  int running = 0;
  int most = 0;
  BookDraftBuilder::Services services;
  services.probe = [&](QString path, audioingest::CancelToken) -> QCoro::Task<AudioProbe> {
    ++running;
    most = std::max(most, running);
    // "/book/02 part.mp3" gives "02 part.mp3", then "02", then 2.
    const int index = path.section('/', -1).left(2).toInt();
    // Earlier files wait longer: 35 ms for file 1, 5 ms for file 7. Files started together
    // therefore finish in reverse.
    co_await QCoro::sleepFor(std::chrono::milliseconds(5 * (8 - index)));
    // Stepped down before the throw, or files 2 and 5 would leave the final count at 2 instead of
    // 0.
    --running;
    if (index % 3 == 2) throw std::runtime_error("damaged");
    AudioProbe probe;
    probe.title = QStringLiteral("Part %1").arg(index);
    probe.durationMs = 1000 * index;
    co_return probe;
  };
  services.fingerprint = [](QString path) -> QCoro::Task<std::optional<QString>> { co_return "print:" + path; };
  services.extractEmbeddedCover = [](QString, QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
  services.copyCoverFile = [](QString, QString) { return std::optional<QString>(); };
  services.newUuid = [] { return QStringLiteral("book-1"); };
  const BookDraftBuilder builder(services);

  importscanner::ScanCandidate candidate;
  candidate.id = "c1";
  candidate.title = "Folder Title";
  candidate.keepOrder = true;
  for (int i = 1; i <= 7; ++i) {
    importscanner::ScanFile file;
    // Pads the number to two digits, which the probe above relies on when it parses the first two
    // characters.
    file.path = QStringLiteral("/book/%1 part.mp3").arg(i, 2, 10, QLatin1Char('0'));
    file.name = file.path.section('/', -1);
    file.size = 10;
    candidate.audio.push_back(file);
  }
  std::vector<int> progress;
  const BookDraft draft = await(builder.build(candidate, nullptr, true, [&](int done, int) { progress.push_back(done); }));

  QStringList files, issues;
  for (const DraftFile& f : draft.files) {
    files << f.file.name;
    EXPECT_EQ(f.fingerprint, "print:" + f.file.path);
  }
  for (const auto& issue : draft.issues) issues << issue.path.section('/', -1);
  EXPECT_EQ(files, (QStringList{"01 part.mp3", "03 part.mp3", "04 part.mp3", "06 part.mp3", "07 part.mp3"}));
  EXPECT_EQ(issues, (QStringList{"02 part.mp3", "05 part.mp3"}));
  // Seven steps for five kept files: a file that fails to read counts as done as well.
  EXPECT_EQ(progress, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
  // 21000 ms in all; the damaged files 2 and 5 add nothing.
  EXPECT_EQ(draft.durationMs, 1000 * (1 + 3 + 4 + 6 + 7));
  // The expected peak is the machine's ideal thread count, at least 1 and at most the seven files:
  // 4 on a four-thread machine, 7 on a sixteen-thread one.
  EXPECT_EQ(most, std::min(7, std::max(1, QThread::idealThreadCount())));
  EXPECT_EQ(running, 0);
}

}  // namespace
}  // namespace vn::bookdraft
