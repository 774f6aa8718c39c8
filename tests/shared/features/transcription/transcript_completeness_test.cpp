// The completeness checks against real chapter files: changed audio, missing
// or invalid transcripts, embedded timelines and books without length.
#include "tests/support/transcription_jobs/transcribe_jobs_fixture.h"

namespace vn::transcription::test {
namespace {

using CompletenessTest = TranscribeJobsTest;

// A chapter counts when its state and its transcript both exist, fit its length and belong to the
// fingerprint of its present audio. The test breaks these conditions one at a time on chapter 1,
// while chapter 0 stays valid as the control.
TEST_F(CompletenessTest, AChapterCountsOnlyWithBothFilesForItsCurrentAudio) {
  TranscriptCompleteness checks(dao_, resolver_, paths_);
  addChapteredBook(kA, 2);
  writeComplete(kA, 0, 60'000, "f0", "separateFiles");
  writeComplete(kA, 1, 60'000, "other-audio", "separateFiles");
  EXPECT_EQ(await(checks.transcribedChapterIdxs(kA)), ChapterScope{0}) << "chapter 1 was written for other audio";
  EXPECT_FALSE(await(checks.isFullyTranscribed(kA)));
  EXPECT_TRUE(await(checks.scopeTranscribed(kA, {0})));
  // An empty scope is transcribed by definition, since no chapter in it can be missing.
  EXPECT_TRUE(await(checks.scopeTranscribed(kA, {})));
  EXPECT_FALSE(await(checks.scopeTranscribed(kA, {0, 1})));

  writeComplete(kA, 1, 60'000, "f1", "separateFiles");
  EXPECT_TRUE(await(checks.isFullyTranscribed(kA)));
  EXPECT_TRUE(await(checks.completionOf(kA)));
  // The word runs from 90,000 to 90,500 ms in a chapter of 60,000 ms. The state file still says
  // complete, so the transcript itself has to be checked.
  writeFile(*transcripts::chapterTranscriptFile(*paths_, kA, 1), "[[{\"w\":\"late\",\"s\":90000,\"e\":90500,\"c\":1}]]");
  EXPECT_EQ(await(checks.transcribedChapterIdxs(kA)), ChapterScope{0}) << "a transcript past the chapter is invalid";
  QFile::remove(*transcripts::chapterTranscriptFile(*paths_, kA, 1));
  EXPECT_FALSE(await(checks.isFullyTranscribed(kA))) << "a complete state without its transcript";
  EXPECT_EQ(await(checks.transcribedChapterIdxs(kB)), ChapterScope{}) << "no such book";
}

TEST_F(CompletenessTest, TheChecksReadTheFilesOfTheDataFolderTheyAreGiven) {
  addChapteredBook(kA, 2);
  writeComplete(kA, 0, 60'000, "f0", "separateFiles");
  writeComplete(kA, 1, 60'000, "f1", "separateFiles");
  // Database and resolver stay the same, and only the folder differs; the answer must follow the
  // paths handed in and not a folder known from elsewhere.
  const std::shared_ptr<storage::AppPaths> other = vn::test::pathsIn(dir_.filePath("other"));
  other->initBooksDir();
  EXPECT_TRUE(await(TranscriptCompleteness(dao_, resolver_, paths_).isFullyTranscribed(kA)));
  EXPECT_FALSE(await(TranscriptCompleteness(dao_, resolver_, other).isFullyTranscribed(kA)))
      << "another data folder holds no transcript of the book";
}

TEST_F(CompletenessTest, ABookWithoutLengthIsNeverFullyTranscribed) {
  TranscriptCompleteness checks(dao_, resolver_, paths_);
  addSource("s0", "f0");
  // A length of 0 leaves nothing to measure completeness against, so even a complete state does
  // not count. kB, with the same source but 40,000 ms, shows that the length makes the difference.
  addBook(kA, 0, QString("s0"));
  writeComplete(kA, 0, 0, "f0", "singleFile");
  EXPECT_FALSE(await(checks.isFullyTranscribed(kA)));
  addBook(kB, 40'000, QString("s0"));
  writeComplete(kB, 0, 40'000, "f0", "singleFile");
  EXPECT_TRUE(await(checks.isFullyTranscribed(kB)));
  EXPECT_FALSE(await(checks.completionOf(kB))) << "the cell also needs a stored transcript path";
}

TEST_F(CompletenessTest, TheCheckpointShareCountsOnlyStateFilesWithinTheirCaps) {
  TranscriptCompleteness checks(dao_, resolver_, paths_);
  addChapteredBook(kA, 2);
  writeComplete(kA, 0, 60'000, "f0", "separateFiles");
  writeComplete(kA, 1, 60'000, "f1", "separateFiles");
  // Two chapters of equal length, so each is worth 0.5 of the share.
  EXPECT_DOUBLE_EQ(await(checks.checkpointProgress(kA)), 1.0);
  const QString state = *transcripts::chapterStateFile(*paths_, kA, 1);
  QFile file(state);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The valid bytes are the base of both cases, so each differs from a good file in one point.
  const QByteArray complete = file.readAll();
  file.close();
  struct Case {
    const char* name;
    QByteArray bytes;
  };
  // Both files remain valid JSON, so only the caps can reject them. The first drops the closing
  // brace, adds a field of eight nested arrays and closes the object again; the second appends 8
  // MiB of blanks, which JSON allows after the value.
  const Case cases[] = {
      {"nested too deep", complete.left(complete.size() - 1) + R"(,"extra":)" + QByteArray(8, '[') + "1" +
                              QByteArray(8, ']') + "}"},
      {"too large", complete + QByteArray(8 * 1024 * 1024, ' ')},
  };
  for (const Case& c : cases) {
    writeFile(state, c.bytes);
    EXPECT_DOUBLE_EQ(await(checks.checkpointProgress(kA)), 0.5) << c.name;
    EXPECT_FALSE(await(checks.isFullyTranscribed(kA))) << c.name << ": the same as the completeness check";
    EXPECT_EQ(QFileInfo(state).size(), c.bytes.size()) << c.name << ": the file is kept";
  }
}

}  // namespace
}  // namespace vn::transcription::test
