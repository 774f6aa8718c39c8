// The chapter files on disk: names from safe ids only, the write protocol
// with its retries and failures, readers that never throw, and the validity
// and completeness tests over real files.
#include "shared/core/transcripts/transcript_file_writer.h"
#include "shared/core/transcripts/transcript_files.h"
#include "shared/core/transcripts/transcript_validity.h"

#include "shared/core/platform/file_system_error.h"
#include "shared/core/storage/app_paths.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/fixed_paths.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <stdexcept>

namespace vn::transcripts {
namespace {

using Json = nlohmann::ordered_json;
using test::await;

// The id has to be a real UUID in form, because the name builders return nothing for other ids.
const QString kBook = "0f8fad5b-d9cb-469f-a165-70867728950e";

class TranscriptFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { books_ = paths_->books(); }
  // Opening for writing replaces earlier content, so a test can put a new version over the same
  // path. The file closes when f goes out of scope, which flushes the bytes before the code under
  // test reads them.
  QString put(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }
  // The marker text keeps a missing file distinct from an empty one when a test compares content.
  QByteArray read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }
  QStringList names() { return QDir(books_).entryList(QDir::Files, QDir::Name); }

  // The order of these members matters: paths_ is built from dir_, so dir_ must be declared first.
  // It is also destroyed last of the three, which removes the folder.
  QTemporaryDir dir_;
  std::shared_ptr<storage::AppPaths> paths_ = test::pathsIn(dir_.filePath("support"));
  QString books_;
};

TEST_F(TranscriptFilesTest, NamesAreBuiltOnlyForUuidBookIds) {
  EXPECT_EQ(chapterTranscriptFile(*paths_, kBook, 3), books_ + "/" + kBook + ".3.transcript.json");
  EXPECT_EQ(chapterStateFile(*paths_, kBook, 0), books_ + "/" + kBook + ".0.transcript.state.json");
  EXPECT_EQ(bookStateFile(*paths_, kBook), books_ + "/" + kBook + ".transcript.state.json");
  // File names join the id, the chapter index and the suffix with dots, so a dot in the id is
  // refused as firmly as a path separator. The last two ids are the valid one with a dot added and
  // with its hyphens turned into dots.
  for (const QString& bad : {QString("../etc"), QString("a.b"), QString("x/y"), QString("x\\y"), QString(""),
                             QString(kBook + "."), QString(kBook).replace('-', '.')}) {
    EXPECT_FALSE(chapterStateFile(*paths_, bad, 0)) << bad.toStdString();
    EXPECT_FALSE(bookStateFile(*paths_, bad)) << bad.toStdString();
  }
  EXPECT_FALSE(chapterTranscriptFile(*paths_, kBook, -1));
  // This is a change to the path text alone; no such file exists.
  EXPECT_EQ(transcriptFileForState("/b/x.2.transcript.state.json"), "/b/x.2.transcript.json");
}

TEST_F(TranscriptFilesTest, WritesCompactTextThroughATemporaryAndLeavesNothingElse) {
  const QString target = *chapterTranscriptFile(*paths_, kBook, 0);
  // An existing target is what brings in the backup step. Two renames are then expected: the old
  // file to a backup name, then the temporary to the target.
  put(target, "old");
  Json word = Json::object();
  word["w"] = "Hello";
  word["s"] = 0;
  word["e"] = 400;
  // The confidence is set as an integer, yet the text below must show 1.0: the encoder writes this
  // member as a decimal number.
  word["c"] = 1;
  const QByteArray text = encodeTranscriptLines({{word}});
  EXPECT_EQ(text, R"([[{"w":"Hello","s":0,"e":400,"c":1.0}]])");
  QStringList renamed;
  // The hook takes its strings by value because it is a coroutine: its frame then owns them, and
  // they stay valid however long it is suspended. It records each rename and still performs it, so
  // the real files can be checked afterwards.
  const bool written = await(writeTranscriptFile(target, text, {}, [&](QString file, QString path) -> QCoro::Task<void> {
    renamed << QFileInfo(file).fileName() + ">" + QFileInfo(path).fileName();
    sync::renameFileNow(file, path);
    co_return;
  }));
  EXPECT_TRUE(written);
  EXPECT_EQ(read(target), text);
  // Finding the target alone shows that the backup was removed too, not just the temporary.
  EXPECT_EQ(names(), QStringList{QFileInfo(target).fileName()});
  // This stops the test on a wrong count, since the lines below index into the list.
  ASSERT_EQ(renamed.size(), 2);
  EXPECT_TRUE(renamed[0].contains(".transcript.json>" + kBook + ".0.transcript.json.backup-"));
  EXPECT_TRUE(QRegularExpression("\\.transcript\\.json\\.tmp-\\d{16}>").match(renamed[1]).hasMatch())
      << renamed[1].toStdString();
}

TEST_F(TranscriptFilesTest, AFailedReplaceKeepsTheOldFileAndNoTemporary) {
  const QString target = *chapterStateFile(*paths_, kBook, 1);
  put(target, "old");
  // Renames onto the target fail and others go through, so the old file can be moved to a backup
  // before the replace is refused. The old content must be back under the target name afterwards.
  const auto refuse = [&](QString file, QString path) -> QCoro::Task<void> {
    if (path == target) throw platform::FileSystemError("Cannot rename file", file);
    sync::renameFileNow(file, path);
    co_return;
  };
  EXPECT_THROW(await(writeTranscriptFile(target, "new", {}, refuse)), platform::FileSystemError);
  EXPECT_EQ(read(target), "old");
  EXPECT_EQ(names(), QStringList{QFileInfo(target).fileName()});
}

TEST_F(TranscriptFilesTest, AWriteIntoAMissingFolderFailsCleanly) {
  // The failure arrives as an exception. A false result is kept for a run that may not persist, so
  // callers can tell the two apart.
  EXPECT_THROW(await(writeTranscriptFile(dir_.filePath("gone/x.json"), "new")), std::runtime_error);
}

TEST_F(TranscriptFilesTest, WritesOnlyWhileTheRunMayPersist) {
  const QString target = *chapterTranscriptFile(*paths_, kBook, 2);
  bool allowed = false;
  QStringList removed;
  // The first callback answers whether the run may still write, and the second removes a file.
  // This one deletes as well as records, so the folder can be checked afterwards.
  PersistChecks checks{[&]() -> QCoro::Task<bool> { co_return allowed; },
                       [&](QString file) -> QCoro::Task<void> {
                         removed << file;
                         QFile::remove(file);
                         co_return;
                       }};
  // A refusal at the outset leaves no file behind, so the removal callback is not called either.
  EXPECT_FALSE(await(writeTranscriptFile(target, "[]", checks)));
  EXPECT_TRUE(names().isEmpty());
  EXPECT_TRUE(removed.isEmpty());

  int asked = 0;
  // The first question gets yes and later ones no. The writer therefore has to ask again after it
  // has begun, and then have the target removed and report false.
  checks.mayPersist = [&]() -> QCoro::Task<bool> { co_return ++asked == 1; };  // the book goes during the write
  EXPECT_FALSE(await(writeTranscriptFile(target, "[]", checks)));
  EXPECT_EQ(removed, QStringList{target});
  EXPECT_TRUE(names().isEmpty());
}

TEST_F(TranscriptFilesTest, RenameRetriesFileSystemErrorsWithGrowingWaits) {
  const QString from = put(books_ + "/a.tmp", "x");
  std::vector<qint64> waits;
  int calls = 0;
  // The fake sleep only notes the length asked for, so the test does not wait out the delays.
  const auto sleep = [&](std::chrono::milliseconds d) -> QCoro::Task<void> {
    waits.push_back(d.count());
    co_return;
  };
  const auto flaky = [&](QString file, QString path) -> QCoro::Task<void> {
    // Six calls fail and the seventh succeeds, which gives six waits. They double from 25 ms and
    // stay at 400.
    if (++calls < 7) throw platform::FileSystemError("Cannot rename file", file);
    sync::renameFileNow(file, path);
    co_return;
  };
  await(renameWithRetry(from, books_ + "/a", sleep, flaky));
  EXPECT_EQ(waits, (std::vector<qint64>{25, 50, 100, 200, 400, 400}));
  EXPECT_EQ(read(books_ + "/a"), "x");

  // Starting at -100 keeps the counter below 7 for the whole run, so every attempt fails. Ten
  // attempts have nine waits between them, as none follows the last. The source was already moved
  // away, but the hook throws before it touches the disk.
  calls = -100;
  waits.clear();
  EXPECT_THROW(await(renameWithRetry(from, books_ + "/b", sleep, flaky)), platform::FileSystemError);
  EXPECT_EQ(calls, -90) << "ten attempts in all";
  EXPECT_EQ(waits.size(), 9u);

  // The co_return after the throw is never reached, but it makes the lambda a coroutine. The
  // exception is then carried by the task and surfaces when it is awaited, as it does with a real
  // rename.
  const auto other = [&](QString, QString) -> QCoro::Task<void> {
    ++calls;
    throw std::logic_error("not a file-system error");
    co_return;
  };
  calls = 0;
  EXPECT_THROW(await(renameWithRetry(from, books_ + "/b", sleep, other)), std::logic_error);
  EXPECT_EQ(calls, 1);
}

TEST_F(TranscriptFilesTest, ReadersNeverThrowOnBadFiles) {
  const QString state = *chapterStateFile(*paths_, kBook, 0);
  EXPECT_FALSE(readCoverageFile(state)) << "missing";
  // These cover a truncated object, valid JSON that is not an object, an empty file, and bytes
  // that are not valid UTF-8, both on their own and inside a string.
  for (const QByteArray& bad : {QByteArray("{\"version\":3"), QByteArray("[1,2]"), QByteArray("\xff\xfe"),
                                QByteArray(""), QByteArray("{\"a\":\"\xc3\x28\"}")}) {
    put(state, bad);
    EXPECT_FALSE(readCoverageFile(state)) << bad.toStdString();
  }
  put(state, R"({"version":3,"timingVersion":3,"totalMs":1000})");
  EXPECT_TRUE(readUsableCoverageFile(state));
  // The two readers differ here: an older version can still be read, but it is not usable.
  put(state, R"({"version":2,"timingVersion":3,"totalMs":1000})");
  EXPECT_TRUE(readCoverageFile(state));
  EXPECT_FALSE(readUsableCoverageFile(state));
  EXPECT_FALSE(readJsonFile(state, 10)) << "over the size cap";
}

TEST(TranscriptPayload, ValidityRules) {
  struct Case {
    const char* text;
    bool valid;
  };
  // Order is checked within a line only, so a second line may start again at 0, but inside one
  // line neither start nor end may go back. Confidence may be missing or given as text, while
  // times must be numbers. With a length of 1000, a word from 900 to 1050 is refused for its end.
  const Case cases[] = {
      {"[]", true},
      {R"([[],[{"w":"a","s":0,"e":10,"c":0.9}]])", true},
      {R"([[{"w":"[Music]","s":0,"e":10}]])", true},
      {R"([[{"w":"a","s":0,"e":10,"c":"0.5"}]])", true},
      {R"([[{"w":"a","s":0,"e":10}],[{"w":"b","s":0,"e":20}]])", true},
      {R"([[{"w":"a","s":10,"e":20},{"w":"b","s":5,"e":30}]])", false},
      {R"([[{"w":"a","s":0,"e":20},{"w":"b","s":0,"e":10}]])", false},
      {R"([[{"w":"a","s":0,"e":10,"c":1.2}]])", false},
      {R"([[{"w":"a","s":10,"e":10}]])", false},
      {R"([[{"w":"   ","s":0,"e":10}]])", false},
      {R"([[{"w":"[_BEG_]","s":0,"e":10}]])", false},
      {R"([[{"w":"a","s":-5,"e":10}]])", false},
      {R"([[{"w":"a","s":"0","e":10}]])", false},
      {R"([[{"w":"a","s":900,"e":1050}]])", false},
      {R"([[{"w":"a","s":1000,"e":1050}]])", false},
      {R"({"w":"a"})", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isTranscriptPayloadValid(Json::parse(c.text), 1000), c.valid) << c.text;
  }
  // The same empty list is valid for 1000 ms, so it is the zero length that fails.
  EXPECT_FALSE(isTranscriptPayloadValid(Json::array(), 0));
}

TEST_F(TranscriptFilesTest, CompletenessNeedsAValidTranscriptAndAMatchingCompleteState) {
  const QString state = *chapterStateFile(*paths_, kBook, 0);
  const QString transcript = *chapterTranscriptFile(*paths_, kBook, 0);
  const std::optional<QString> fp = QString("reference-content:abc");
  const std::optional<QString> topo = QString("singleFile");
  // The files are read again on each call, so every check sees what the last put left on disk.
  // Only the state path is passed; the transcript is found from it.
  const auto complete = [&] {
    return await(isTranscriptCoverageComplete(state, fp, 1000, 0, 1000, fp, topo));
  };
  const auto coverage = TranscriptCoverage::empty(fp, 1000, 0, fp, topo, 1000).markCompleted(0, 1000);
  put(state, encodeCoverage(coverage));
  EXPECT_FALSE(complete()) << "no transcript";
  put(transcript, R"([[{"w":"a","s":0,"e":2000}]])");
  EXPECT_FALSE(complete()) << "transcript past the chapter";
  EXPECT_FALSE(await(isTranscriptJsonValid(transcript, 1000)));
  // The last word ends at 900 and the chapter at 1000. That is enough, because completeness comes
  // from the state's ranges and not from how far the words reach.
  put(transcript, R"([[{"w":"a","s":0,"e":900,"c":1.0}]])");
  EXPECT_TRUE(await(isTranscriptJsonValid(transcript, 1000)));
  EXPECT_TRUE(complete());
  EXPECT_FALSE(await(isTranscriptCoverageComplete(state, fp, 1000, 0, 1000, fp, QString("separateFiles"))));
  // The transcript is still valid at this point, so the failed second half of the state is what
  // decides.
  put(state, encodeCoverage(TranscriptCoverage::empty(fp, 1000, 0, fp, topo, 1000).markCompleted(0, 500).markFailed(500, 1000)));
  EXPECT_FALSE(complete());
  put(state, "{");
  EXPECT_FALSE(complete());
  // The state on disk is still broken here, and the chapter end passed in is 0.
  EXPECT_FALSE(await(isTranscriptCoverageComplete(state, fp, 1000, 0, 0, fp, topo)));
}

}  // namespace
}  // namespace vn::transcripts
