// The windows of a chapter and the word merging rules.
#include "shared/core/transcripts/transcript_coverage.h"
#include "shared/core/transcripts/word_values.h"
#include "shared/core/whisper/service/chapter_windows.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vn::whisper {
namespace {

using transcripts::TranscriptWord;
using transcripts::TranscriptWords;

// Builds a word from its text and its start and end in milliseconds. The last value is the same
// for all words, so tests differ only in text and times.
TranscriptWord word(const char* text, qint64 s, qint64 e) {
  TranscriptWord w;
  w["w"] = text;
  w["s"] = s;
  w["e"] = e;
  w["c"] = 0.5;
  return w;
}

TEST(ChapterWindowsTest, ThirtySecondPlanWithTheRemainderLast) {
  // Boundaries include both ends, so n windows give n + 1 values: 61000 ms makes two full windows
  // and one of 1000 ms. An exact 30000 adds no empty window, and a length of zero or less gives no
  // boundaries.
  EXPECT_EQ(windowBoundaries(61000), (std::vector<qint64>{0, 30000, 60000, 61000}));
  EXPECT_EQ(windowBoundaries(30000), (std::vector<qint64>{0, 30000}));
  EXPECT_EQ(windowBoundaries(250), (std::vector<qint64>{0, 250}));
  EXPECT_TRUE(windowBoundaries(0).empty());
  EXPECT_TRUE(windowBoundaries(-5).empty());
}

TEST(ChapterWindowsTest, StreamingCursorEndsAtTheShortWindow) {
  StreamingAudioChunkCursor cursor;
  EXPECT_EQ(cursor.next(), (AudioChunkWindow{0, 30000}));
  // A full window returns false, meaning more audio may follow, and moves the cursor on by 30000.
  EXPECT_FALSE(cursor.accept(30000));
  EXPECT_FALSE(cursor.accept(30000));
  EXPECT_EQ(cursor.next(), (AudioChunkWindow{60000, 30000}));
  EXPECT_FALSE(cursor.totalMs());
  // A short window ends the stream, and only then is the total known: 60000 + 15000 = 75000.
  // Accepting anything after that is a logic error.
  EXPECT_TRUE(cursor.accept(15000));
  EXPECT_EQ(cursor.totalMs(), 75000);
  EXPECT_THROW(cursor.accept(0), std::logic_error);

  StreamingAudioChunkCursor fresh;
  // Rejected lengths leave the cursor where it was, so the empty window accepted next still ends
  // at 0.
  EXPECT_THROW(fresh.accept(30001), std::invalid_argument);
  EXPECT_THROW(fresh.accept(-1), std::invalid_argument);
  EXPECT_TRUE(fresh.accept(0)) << "an empty first window ends the stream at 0";
  EXPECT_EQ(fresh.totalMs(), 0);
}

TEST(ChapterWindowsTest, DedupWithinTheLastTwelveWords) {
  TranscriptWords words{word("the", 1000, 1200)};
  // Case and the trailing space don't count, so this is the same word, 90 ms off at the start and
  // 200 ms at the end.
  appendDeduplicatedWords(words, {word("The ", 1090, 1400)});
  EXPECT_EQ(words.size(), 1u) << "start within 100, end within 250";
  appendDeduplicatedWords(words, {word("the", 1101, 1200)});
  EXPECT_EQ(words.size(), 2u) << "start 101 ms away";
  appendDeduplicatedWords(words, {word("the", 1000, 1451)});
  EXPECT_EQ(words.size(), 3u) << "end 251 ms away";

  TranscriptWords many{word("echo", 0, 100)};
  // Twelve fillers push the first "echo" out of the compared range, so the new one is kept
  // although its times are only 50 ms off.
  for (int i = 0; i < 12; ++i) many.push_back(word("x", 200 + i, 300 + i));
  appendDeduplicatedWords(many, {word("echo", 50, 150)});
  EXPECT_EQ(many.size(), 14u) << "the first word is 13 back";
  EXPECT_EQ(transcripts::wordText(many[1]), QStringLiteral("echo")) << "sorted by start";
}

TEST(ChapterWindowsTest, TrimsAtRedoWindowsAndPoints) {
  TranscriptWords words{word("long", 1000, 5000), word("short", 1000, 1500)};
  // A word that runs into the redone window is cut at the first new word, 5000 to 3000. One that
  // ended before 2000 keeps its end.
  trimIntoRedo(words, 2000, {word("new", 3000, 3200)});
  EXPECT_EQ(transcripts::wordMs(words[0], "e"), 3000);
  EXPECT_EQ(transcripts::wordMs(words[1], "e"), 1500);

  TranscriptWords none{word("long", 1000, 5000)};
  trimIntoRedo(none, 2000, {});
  EXPECT_EQ(transcripts::wordMs(none[0], "e"), 2000) << "no new words: the window start";

  TranscriptWords across{word("a", 0, 100), word("b", 50, 400)};
  // Only "b" spans 200 and is cut there; the result tells whether a word was changed.
  EXPECT_TRUE(trimAcross(across, 200));
  EXPECT_EQ(transcripts::wordMs(across[1], "e"), 200);
  EXPECT_FALSE(trimAcross(across, 200)) << "nothing straddles it any more";
}

TEST(ChapterWindowsTest, UncoveredPartsInOrder) {
  const auto coverage = transcripts::TranscriptCoverage::empty(std::nullopt, 90000, 0, std::nullopt, std::nullopt, 90000)
                            .markCompleted(10000, 20000)
                            .markCompleted(40000, 50000);
  // The gaps are clipped to the range asked for, so the last ends at 60000 although the coverage
  // runs to 90000.
  const auto parts = uncovered(coverage, 0, 60000);
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0], (transcripts::TranscriptRange{0, 10000}));
  EXPECT_EQ(parts[1], (transcripts::TranscriptRange{20000, 40000}));
  EXPECT_EQ(parts[2], (transcripts::TranscriptRange{50000, 60000}));
}

}  // namespace
}  // namespace vn::whisper
