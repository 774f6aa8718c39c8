// The library hashes over a real folder: one hash per file state, what the
// cache keeps and reads back, the part files and their sweep.
#include "desktop/data/phone/jobs/library_hashes.h"

#include "shared/core/platform/file_system_error.h"
#include "shared/core/storage/file_digest.h"
#include "shared/core/sync/wire_errors.h"
#include "shared/core/util/async/promise.h"
#include "shared/core/util/clock/manual_clock.h"
#include "tests/support/await_task.h"
#include "tests/support/file_bytes.h"
#include "tests/support/wait_until.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vn::phoneengine {
namespace {

// Runs the library hashes over a temporary folder with a manual clock and a hash function the
// tests can count, hold back or disturb. The cache writes to phone/library-hashes.json and the
// part files lie in its parts folder, so the tests check both the answers and the bytes on disk. A
// second instance made over the same folder plays the next run of the program. Time passes only
// when a test moves the clock, which decides when the cache is written and which parts are old
// enough to sweep.
constexpr qint64 kStartMs = 1'700'000'000'000;

class LibraryHashesTest : public ::testing::Test {
 protected:
  // Makes an instance that has not read its cache file yet; loaded() is the one that does. Both
  // callbacks hold this, so instances share one hash counter and one tag list, and a count that
  // stays at 1 across two instances proves the second took its answer from disk.
  std::shared_ptr<LibraryHashes> make() {
    return LibraryHashes::create(
        dir.filePath("phone"), clock, [this](const QString& tag, std::exception_ptr) { tags << tag; },
        [this](QString path) -> QCoro::Task<QString> {
          ++hashes;
          QCoro::Task<QString> hashing = hashFileInIsolate(path);
          // The hash is finished before the gate is waited on and before the file is rewritten.
          // With changeWhileHashing set, the caller therefore gets the hash of the old bytes while
          // the disk already holds the new ones.
          const QString sha = co_await std::move(hashing);
          if (gate) co_await gate->wait();
          if (changeWhileHashing) writeFile(path, "changed while hashed");
          co_return sha;
        });
  }
  std::shared_ptr<LibraryHashes> loaded() {
    auto h = make();
    test::await(h->load());
    return h;
  }
  QString writeFile(const QString& path, const QByteArray& bytes) { return vn::test::writeFile(path, bytes); }
  QString audio(const QString& name, const QByteArray& bytes = "audio bytes") {
    return writeFile(dir.filePath("books/" + name), bytes);
  }
  static sync::BundlePart onDisk(const QString& path) { return sync::BundlePart::onDisk("audio/a.mp3", "audio", path); }
  // A file that cannot be opened reads as empty, which lets a test take an empty result as "not
  // written yet".
  QByteArray hashesFile() const {
    QFile f(dir.filePath("phone/library-hashes.json"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  QTemporaryDir dir;
  std::shared_ptr<clock::ManualClock> clock = std::make_shared<clock::ManualClock>(kStartMs);
  QStringList tags;
  int hashes = 0;
  bool changeWhileHashing = false;
  // While this is empty a hash runs straight through; once set, each hash stops at it until the
  // test completes it.
  std::optional<async::Promise<std::monostate>> gate;
};

TEST_F(LibraryHashesTest, OneFileStateIsHashedOnceEvenWhenAskedTwiceAtOnceAndAfterARestart) {
  const QString path = audio("a.mp3");
  const QString want = storage::sha256Hex(QByteArray("audio bytes"));
  auto h = loaded();
  gate.emplace();
  auto first = h->shaOf(onDisk(path));
  auto second = h->shaOf(onDisk(path));
  // Waits until one hash has started and is held at the gate, with both requests already made.
  // Neither can have been answered from a finished entry, so the count of 1 below shows that the
  // two share a single hash.
  ASSERT_TRUE(vn::test::waitUntil([&] { return hashes > 0; }));
  gate->complete({});
  EXPECT_EQ(test::await(std::move(first)), want);
  EXPECT_EQ(test::await(std::move(second)), want);
  EXPECT_EQ(hashes, 1);
  gate.reset();
  EXPECT_EQ(test::await(h->shaOf(onDisk(path))), want);
  EXPECT_EQ(hashes, 1);

  // Written 2 s after the change, and read back by the next run.
  EXPECT_TRUE(hashesFile().isEmpty());
  clock->advance(LibraryHashes::kWriteDelay);
  const QFileInfo info(path);
  // The whole file is compared byte for byte, so key order and spacing count too. The size of 11
  // is the length of "audio bytes", and the time is the file's own modification time in
  // milliseconds.
  EXPECT_EQ(hashesFile(), QStringLiteral(R"({"version":1,"files":[{"path":"%1","size":11,"mtimeMs":%2,"sha256":"%3"}],"parts":[]})")
                              .arg(path)
                              .arg(info.lastModified().toMSecsSinceEpoch())
                              .arg(want)
                              .toUtf8());
  auto again = loaded();
  EXPECT_EQ(again->knownSha(path, 11, info.lastModified().toMSecsSinceEpoch()), want);
  EXPECT_EQ(test::await(again->shaOf(onDisk(path))), want);
  EXPECT_EQ(hashes, 1);
  EXPECT_TRUE(tags.isEmpty());
}

TEST_F(LibraryHashesTest, AFileThatChangesWhileHashedIsNotCached) {
  const QString path = audio("a.mp3");
  auto h = loaded();
  changeWhileHashing = true;
  EXPECT_EQ(test::await(h->shaOf(onDisk(path))), storage::sha256Hex(QByteArray("audio bytes")));
  changeWhileHashing = false;
  // The first answer was not kept, so this request hashes again and sees the rewritten content,
  // which brings the count to 2. Had the old hash been cached, it would be given out for bytes the
  // file no longer has.
  EXPECT_EQ(test::await(h->shaOf(onDisk(path))), storage::sha256Hex(QByteArray("changed while hashed")));
  EXPECT_EQ(hashes, 2);
}

TEST_F(LibraryHashesTest, NoRegularFileIsAFileSystemError) {
  auto h = loaded();
  QDir().mkpath(dir.filePath("books/folder"));
  // A missing path and a folder get the same error. The count of 0 after the loop shows that both
  // are refused before the hash function is called.
  for (const QString& path : {dir.filePath("books/none.mp3"), dir.filePath("books/folder")}) {
    sync::BundlePart part;
    part.path = "audio/a.mp3";
    part.srcPath = path;
    try {
      test::await(h->shaOf(part));
      ADD_FAILURE() << "no error for " << path.toStdString();
    } catch (const platform::FileSystemError& e) {
      ASSERT_TRUE(e.osError());
      EXPECT_EQ(e.osError()->windowsCode, -1);
      EXPECT_EQ(e.osError()->message, QStringLiteral("not a file"));
    }
  }
  EXPECT_EQ(hashes, 0);
}

TEST_F(LibraryHashesTest, AFileOfVersion2IsIgnoredAndBadEntriesAreSkipped) {
  const QString sha(64, QLatin1Char('a'));
  writeFile(dir.filePath("phone/library-hashes.json"),
            QStringLiteral(R"({"version":2,"files":[{"path":"/x","size":1,"mtimeMs":2,"sha256":"%1"}],"parts":[]})")
                .arg(sha)
                .toUtf8());
  // The version is checked before the entries: this entry is well formed, yet it is not taken
  // over. The refusal is reported once under the tag checked next.
  EXPECT_EQ(loaded()->knownSha("/x", 1, 2), std::nullopt);
  EXPECT_EQ(tags, QStringList({"phone.library.hashes"}));
  EXPECT_TRUE(QFileInfo::exists(dir.filePath("phone/library-hashes.json"))) << "left for the next write to replace";

  tags.clear();
  // Four entries: a good one for /x, one for /y with an upper-case hash, one for /z whose size is
  // text instead of a number, and a second one for /x. Bad entries are dropped one by one without
  // a report, so the good ones around them still load.
  writeFile(dir.filePath("phone/library-hashes.json"),
            QStringLiteral(R"({"version":1,"files":[{"path":"/x","size":1,"mtimeMs":2,"sha256":"%1"},)"
                           R"({"path":"/y","size":1,"mtimeMs":2,"sha256":"%2"},{"path":"/z","size":"1","mtimeMs":2,"sha256":"%1"},)"
                           R"({"path":"/x","size":5,"mtimeMs":6,"sha256":"%1"}],"parts":[]})")
                .arg(sha, sha.toUpper())
                .toUtf8());
  auto h = loaded();
  EXPECT_EQ(h->knownSha("/y", 1, 2), std::nullopt) << "upper-case hex";
  EXPECT_EQ(h->knownSha("/z", 1, 2), std::nullopt);
  EXPECT_EQ(h->knownSha("/x", 1, 2), std::nullopt) << "a later entry for the path replaces it";
  EXPECT_EQ(h->knownSha("/x", 5, 6), sha);
  EXPECT_TRUE(tags.isEmpty());
}

TEST_F(LibraryHashesTest, TheCapEvictsTheLeastRecentlyUsedEntry) {
  const QString sha(64, QLatin1Char('b'));
  QByteArray text = R"({"version":1,"files":[)";
  // Fills the file to exactly kMaxEntries, so the cache is full once loaded and a single new hash
  // has to push an entry out.
  for (int i = 0; i < LibraryHashes::kMaxEntries; ++i) {
    if (i > 0) text += ',';
    text += QStringLiteral(R"({"path":"/f%1","size":1,"mtimeMs":1,"sha256":"%2"})").arg(i).arg(sha).toUtf8();
  }
  text += R"(],"parts":[]})";
  writeFile(dir.filePath("phone/library-hashes.json"), text);
  auto h = loaded();
  // This lookup is a step of the test as well as a check: it counts as a use and moves /f0 to the
  // recent end. That leaves /f1 as the oldest, and it is the one that goes when new.mp3 is hashed.
  ASSERT_EQ(h->knownSha("/f0", 1, 1), sha) << "the oldest written is now the most recently used";
  test::await(h->shaOf(onDisk(audio("new.mp3"))));
  EXPECT_EQ(h->knownSha("/f1", 1, 1), std::nullopt);
  EXPECT_EQ(h->knownSha("/f0", 1, 1), sha);
  EXPECT_EQ(h->knownSha("/f2", 1, 1), sha);
}

TEST_F(LibraryHashesTest, APartIsWrittenOnceAndAPartWithoutBytesIsRefused) {
  auto h = loaded();
  const auto part = sync::BundlePart::inMemory("book.epub", "ebook", QByteArray("epub bytes"));
  const QString file = test::await(h->partFile(part));
  // A part file is named after the SHA-256 of its bytes, so equal bytes lead to the same file. The
  // second request finds it there and leaves its modification time alone.
  EXPECT_EQ(file, QDir(h->partsDir()).filePath(storage::sha256Hex(QByteArray("epub bytes"))));
  const QDateTime written = QFileInfo(file).lastModified();
  EXPECT_EQ(test::await(h->partFile(part)), file);
  EXPECT_EQ(QFileInfo(file).lastModified(), written);
  EXPECT_EQ(test::await(h->shaOf(part)), storage::sha256Hex(QByteArray("epub bytes")));
  // An on-disk part carries a path and no bytes, so there is nothing to write out and the call
  // throws.
  EXPECT_THROW(test::await(h->partFile(onDisk(audio("a.mp3")))), sync::WireArgumentError);
}

TEST_F(LibraryHashesTest, TheSweepDeletesPartsUnusedForSevenDaysAndStrayTemporaryFiles) {
  auto h = loaded();
  const QString old = test::await(h->partFile(sync::BundlePart::inMemory("a", "ebook", "old part")));
  clock->advance(std::chrono::milliseconds(1));
  const QString young = test::await(h->partFile(sync::BundlePart::inMemory("b", "ebook", "young part")));
  // The stray file has the shape of a part name, 64 hex digits, plus .tmp. The sweep removes it
  // whatever its age, while notes.txt fits neither shape and stays.
  const QString stray = writeFile(QDir(h->partsDir()).filePath(QString(64, QLatin1Char('c')) + ".tmp"), "x");
  const QString other = writeFile(QDir(h->partsDir()).filePath("notes.txt"), "x");
  // The old part was used at kStartMs and the young one 1 ms later. At this time their ages are
  // kPartLifetimeMs and kPartLifetimeMs - 1, so the limit itself already counts as expired.
  clock->set(kStartMs + LibraryHashes::kPartLifetimeMs);
  test::await(h->sweepParts());
  EXPECT_FALSE(QFileInfo::exists(old)) << "exactly seven days";
  EXPECT_TRUE(QFileInfo::exists(young)) << "1 ms less";
  EXPECT_FALSE(QFileInfo::exists(stray));
  EXPECT_TRUE(QFileInfo::exists(other));
  // Writes the cache file without moving the clock by the write delay. The part's file name is its
  // hash, so searching the text for that name tells whether the entry went along with the file.
  test::await(h->flush(true));
  EXPECT_FALSE(hashesFile().contains(QFileInfo(old).fileName().toUtf8()));
  EXPECT_TRUE(hashesFile().contains(QFileInfo(young).fileName().toUtf8()));
}

}  // namespace
}  // namespace vn::phoneengine
