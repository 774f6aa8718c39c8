// Words heard in a stretch of a chapter: counted from the transcript in the
// books folder, estimated without one, and cached per chapter until evicted.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "shared/core/analytics/words_read_calculator.h"
#include "shared/core/storage/app_paths.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/scoped_app_log.h"

namespace vn::analytics {
namespace {

using vn::test::await;

// A transcript of one line whose words start at the given milliseconds and last 300 ms.
QByteArray transcriptOf(std::initializer_list<qint64> starts) {
  QByteArray words;
  for (qint64 s : starts) {
    // The comma goes only between words, so an empty list still gives valid JSON, [[]].
    if (!words.isEmpty()) words += ',';
    words += QStringLiteral("{\"w\":\"x\",\"s\":%1,\"e\":%2}").arg(s).arg(s + 300).toUtf8();
  }
  return "[[" + words + "]]";
}

class WordsRead : public ::testing::Test {
 protected:
  // The log needs the folder's path, so it is built here, once the folder is known to be valid.
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    paths.emplace(folder.path(), false);
  }
  void write(const QString& path, const QByteArray& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  }
  void writeChapter(int index, const QByteArray& text) {
    write(paths->paths()->chapterTranscript(QStringLiteral("b"), index), text);
  }
  // Takes the start before the end, while wordsForSession() wants the end first; the two are
  // swapped in the call.
  qint64 count(int chapter, qint64 start, qint64 end) {
    return await(calc.wordsForSession(QStringLiteral("b"), chapter, end, start, sources));
  }

  QTemporaryDir folder;
  // Declared after the folder, so it is destroyed while the folder still exists.
  std::optional<vn::test::ScopedAppLog> paths;
  // The same folders the log's paths answer.
  WordsReadCalculator calc{std::make_shared<storage::AppPaths>(std::make_shared<vn::test::FixedPaths>(folder.path()))};
  std::optional<double> wpm;
  std::optional<QString> ownTranscript;
  // Tells an estimate from a real count: the pace is asked for only when no transcript could be
  // used.
  int wpmReads = 0;
  // The callbacks read the fields when they are called, so a case can change the pace or the path
  // between two counts.
  WordSources sources{
      [this](QString) -> QCoro::Task<std::optional<double>> {
        ++wpmReads;
        co_return wpm;
      },
      [this](QString) -> QCoro::Task<std::optional<QString>> { co_return ownTranscript; },
  };
};

TEST_F(WordsRead, WithoutATranscriptTheWordsAreEstimatedFromTheBooksPace) {
  // 90 seconds are 1.5 minutes: 150 * 1.5 = 225, and with a pace of 180 it is 270.
  EXPECT_EQ(count(0, 0, 90'000), 225) << "150 words a minute without a figure";
  wpm = 180.0;
  EXPECT_EQ(count(0, 0, 90'000), 270);
  wpm = 0.0;
  EXPECT_EQ(count(0, 0, 90'000), 225) << "a figure of 0 is no figure";
  EXPECT_EQ(count(0, 5'000, 5'000), 0);
  EXPECT_EQ(wpmReads, 3) << "an empty stretch reads nothing";
}

TEST_F(WordsRead, AWordCountsWhenItsStartLiesInTheStretch) {
  writeChapter(2, transcriptOf({1'000, 2'000, 2'500, 4'000}));
  EXPECT_EQ(count(2, 2'000, 4'000), 2) << "the start counts, the end does not";
  // The word from 1000 to 1300 is still sounding at 1001, and the one at 2000 starts on the
  // excluded end.
  EXPECT_EQ(count(2, 1'001, 2'000), 0) << "a word begun earlier does not count";
  EXPECT_TRUE(calc.cachedSpans(QStringLiteral("b"), 2));
  EXPECT_EQ(wpmReads, 0);
}

TEST_F(WordsRead, AMalformedTranscriptGivesTheEstimateAndIsReadAgainLater) {
  // The third text is usable: the entry without an end is dropped and the start of 40.9 is
  // accepted, which leaves 2 words. The others give one minute at 150.
  struct Case {
    const char* text;
    qint64 words;
  } cases[] = {
      {"not json", 150},
      {"{\"lines\":[]}", 150},
      {"[[{\"s\":10,\"e\":20},{\"s\":30},{\"s\":40.9,\"e\":50}]]", 2},
  };
  for (const Case& c : cases) {
    // Without this the spans cached for an earlier text would answer and the new file would not be
    // read.
    calc.evictBook(QStringLiteral("b"));
    writeChapter(0, c.text);
    EXPECT_EQ(count(0, 0, 60'000), c.words) << c.text;
    EXPECT_EQ(calc.cachedSpans(QStringLiteral("b"), 0).has_value(), c.words == 2) << c.text;
  }
}

TEST_F(WordsRead, ChapterZeroFallsBackToTheBooksOwnTranscriptThenTheWholeBookFile) {
  write(paths->paths()->bookTranscript(QStringLiteral("b")), transcriptOf({1, 2, 3}));
  EXPECT_EQ(count(0, 0, 10'000), 3);
  // The 3 words are cached by now and would hide the path set below.
  calc.evictBook(QStringLiteral("b"));
  const QString own = QDir(paths->paths()->books()).filePath(QStringLiteral("stored-name.json"));
  write(own, transcriptOf({1}));
  ownTranscript = own;
  EXPECT_EQ(count(0, 0, 10'000), 1) << "the book row's path comes first";
  EXPECT_EQ(count(1, 0, 60'000), 150) << "other chapters have no fallback";
}

TEST_F(WordsRead, EvictionDropsOneChapterOrTheWholeBook) {
  writeChapter(2, transcriptOf({1}));
  writeChapter(3, transcriptOf({1}));
  count(2, 0, 10);
  count(3, 0, 10);
  // The files now hold two words, so a count of 1 can only come from the cache and a 2 only from a
  // new read.
  writeChapter(2, transcriptOf({1, 2}));
  writeChapter(3, transcriptOf({1, 2}));
  EXPECT_EQ(count(2, 0, 10), 1) << "cached until evicted";
  calc.evictBook(QStringLiteral("b"), 2);
  EXPECT_EQ(count(2, 0, 10), 2);
  EXPECT_EQ(count(3, 0, 10), 1);
  calc.evictBook(QStringLiteral("b"));
  EXPECT_EQ(count(3, 0, 10), 2);
}

}  // namespace
}  // namespace vn::analytics
