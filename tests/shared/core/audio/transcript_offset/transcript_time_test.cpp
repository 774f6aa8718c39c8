// Transcript time, seeks, word indexes, nudge steps and the word stamp.
#include "shared/core/audio/transcript_offset/transcript_nudge.h"
#include "shared/core/audio/transcript_offset/transcript_offset_origin.h"
#include "shared/core/audio/transcript_offset/transcript_time.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

namespace vn::transcriptoffset {
namespace {

using namespace std::chrono_literals;

// Checks the arithmetic that ties audio positions to transcript times, with fixed numbers and no
// player or store. A positive offset means the transcript runs behind the audio, so transcript
// time is position minus offset, and a seek to a word adds the offset back. Nudges change the
// offset until a neighbouring word is the current one, and the stamp tells whether an offset still
// belongs to its words. The helper here builds words w0, w1 and so on from start times, each 100
// ms long.
Words wordsAt(std::initializer_list<qint64> starts) {
  Words words;
  int n = 0;
  for (qint64 s : starts) {
    words.push_back({QStringLiteral("w%1").arg(n++), std::chrono::milliseconds(s), std::chrono::milliseconds(s + 100), 1.0});
  }
  return words;
}

TEST(TranscriptTime, ClampsAndSaves) {
  EXPECT_EQ(clampTranscriptOffsetMs(20000), 15000);
  EXPECT_EQ(clampTranscriptOffsetMs(-20000), -15000);
  // Offsets smaller than 50 ms either way are saved as 0; 50 itself is kept.
  EXPECT_EQ(transcriptOffsetToSave(49), 0);
  EXPECT_EQ(transcriptOffsetToSave(-49), 0);
  EXPECT_EQ(transcriptOffsetToSave(-50), -50);
  EXPECT_EQ(transcriptOffsetToSave(50), 50);
}

// Near a chapter edge the shift is limited to half the distance to that edge, so the time neither
// jumps nor leaves the chapter. With offset 2000 at 59,000 of 60,000, 1000 ms remain, the shift is
// 500 and the result 58,500; at 56,000 the full 2000 applies. A negative offset ramps at the
// start: -1000 at 1500 shifts by 750 to 2250. Without a chapter length there is no ramp, only the
// floor at 0.
TEST(TranscriptTime, AlignedTimeWithRampsAtChapterEdges) {
  struct Case {
    qint64 offset, position;
    std::optional<qint64> chapter;
    qint64 expected;
  };
  for (const Case& c : {Case{2000, 59000, 60000, 58500}, Case{2000, 60000, 60000, 60000}, Case{2000, 61000, 60000, 61000},
                        Case{2000, 56000, 60000, 54000}, Case{-1000, 1500, 60000, 2250}, Case{-1000, 1500, std::nullopt, 2500},
                        Case{-1000, 2000, 60000, 3000}, Case{1000, 500, std::nullopt, 0}, Case{0, 1234, 60000, 1234}}) {
    EXPECT_EQ(transcriptAlignedMs(c.offset, c.position, c.chapter), c.expected) << c.offset << " " << c.position;
  }
}

// Undoes the ramps too: 58,500 goes back to 59,000, the reverse of the case above.
TEST(TranscriptTime, SeekForWordInvertsAndHoldsInChapter) {
  EXPECT_EQ(seekMsForWord(58500, 2000, 60000), 59000);
  // A seek stays on the last millisecond inside the chapter, 59,999, as 60,000 would already be
  // its end.
  EXPECT_EQ(seekMsForWord(61000, 2000, 60000), 59999);
  EXPECT_EQ(seekMsForWord(2250, -1000, 60000), 1500);
  EXPECT_EQ(seekMsForWord(10000, 1000, 60000), 11000);
  EXPECT_EQ(seekMsForWord(100, -1000, std::nullopt), 0);
  EXPECT_EQ(holdInChapter(-5, 100), 0);
  EXPECT_EQ(holdInChapter(500, std::nullopt), 500);
  EXPECT_EQ(holdInChapter(500, 1), 0);
  // A length of 0 counts as unknown and sets no upper bound, while a length of 1 leaves only
  // position 0.
  EXPECT_EQ(holdInChapter(500, 0), 500);
}

TEST(TranscriptTime, WordIndexIsTheLastWordStartedBefore) {
  const Words words = wordsAt({1000, 2000, 2000, 3000});
  EXPECT_EQ(transcriptWordIndexAt({}, 5), std::nullopt);
  // A time before the first word still gives index 0; only an empty list gives none.
  EXPECT_EQ(transcriptWordIndexAt(words, 0), 0);
  EXPECT_EQ(transcriptWordIndexAt(words, 1999), 0);
  // Of two words with the same start the later one wins, which lets a step forward leave the pair
  // instead of stopping on it.
  EXPECT_EQ(transcriptWordIndexAt(words, 2000), 2);
  EXPECT_EQ(transcriptWordIndexAt(words, 9000), 3);
}

TEST(TranscriptNudgeTest, ForwardThenBackReturnsExactly) {
  const Words words = wordsAt({1000, 1300, 1300, 2900, 5000});
  const TranscriptNudge start{0, {}};
  const TranscriptNudge one = start.step(words, 1000, 1);
  // At position 1000 the next start is 1300, so the transcript has to run 300 ms ahead.
  EXPECT_EQ(one.offsetMs, -300);
  const TranscriptNudge two = one.step(words, 1000, 1);
  EXPECT_EQ(two.offsetMs, -1300);  // 1,600 ms to the next word, one step moves at most 1,000
  const TranscriptNudge back = two.step(words, 1000, -1);
  EXPECT_EQ(back, one);
  // The steps taken are remembered, and going back removes the last one, so the earlier value
  // returns exactly even where a step was cut short.
  EXPECT_EQ(back.steps.size(), 1u);
  EXPECT_EQ(start.step(words, 1000, 2).step(words, 1000, -2), start);
}

TEST(TranscriptNudgeTest, EdgesOfTheWords) {
  const Words words = wordsAt({1000, 2000});
  EXPECT_EQ(TranscriptNudge{}.step(words, 2000, 1), TranscriptNudge{});  // at the last word
  const TranscriptNudge before = TranscriptNudge{}.step(words, 1000, -1);
  EXPECT_EQ(before.offsetMs, 1);  // just before the first word
  EXPECT_EQ(transcriptAlignedMs(before.offsetMs, 1000), 999);
  EXPECT_EQ(TranscriptNudge{}.step({}, 1000, 1), TranscriptNudge{});
  EXPECT_EQ(transcriptNudgeStepMs(0, 0, 1, {}), std::nullopt);
  // The time is 0 and the first word starts at 1000, so a step forward goes to that word, not past
  // it.
  EXPECT_EQ(transcriptNudgeStepMs(0, 0, 1, words), -1000);  // before the first word
  EXPECT_EQ(transcriptNudgeStepMs(14900, 1000, -3, words), 15000);  // clamped, then no further
}

// The offset is position minus word start, 12,000 - 10,000 = 2000, with no steps to go back
// through. The second case would give -30,000 and is clamped.
TEST(TranscriptNudgeTest, PickMakesTheWordSpokenNow) {
  EXPECT_EQ(TranscriptNudge::pick(12000, 10000), (TranscriptNudge{2000, {}}));
  EXPECT_EQ(TranscriptNudge::pick(0, 30000).offsetMs, -15000);
}

TEST(TranscriptOffsetStamp, StampIdentityAndHolds) {
  const QByteArray empty = QCryptographicHash::hash("0|", QCryptographicHash::Sha256).toHex().left(16);
  EXPECT_EQ(transcriptOffsetStamp({}, 5), QString::fromLatin1(empty));
  Words words = wordsAt({10, 20});
  // The hashed text is the word count and a bar, then each word's text, a zero character, its
  // start and a character 1. End times are left out, so changing only those keeps the stamp.
  // Changing this layout would make every stored origin look stale.
  QString text = QStringLiteral("2|w0") + QChar(0) + QStringLiteral("10") + QChar(1) + QStringLiteral("w1") + QChar(0) +
                 QStringLiteral("20") + QChar(1);
  EXPECT_EQ(transcriptOffsetStamp(words, 9),
            QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex().left(16)));
  Words many;
  // Every word here is named w0, so the stamps differ by start times alone.
  for (int i = 0; i < 250; ++i) many.push_back(wordsAt({i * 10}).front());
  EXPECT_EQ(transcriptOffsetIdentity(many).words, 100);
  EXPECT_EQ(transcriptOffsetIdentity(Words(many.begin(), many.begin() + 30)).words, 30);
  const TranscriptOffsetIdentity id = transcriptOffsetIdentity(many);
  EXPECT_TRUE(transcriptOffsetHolds(many, id.stamp, id.words));
  // The stamp covers 100 words, so a list of 99 cannot match it.
  EXPECT_FALSE(transcriptOffsetHolds(Words(many.begin(), many.begin() + 99), id.stamp, id.words));
  many[5].start = 7ms;
  EXPECT_FALSE(transcriptOffsetHolds(many, id.stamp, id.words));
}

TEST(TranscriptOffsetOriginTest, JsonRoundTripAndBadShapes) {
  const TranscriptOffsetOrigin origin{3, QStringLiteral("abc"), 100, 1.0};
  // Key order and the written form of the speed, 1.0, are fixed, because stored origins are
  // compared as text.
  EXPECT_EQ(origin.toJson(), QStringLiteral(R"({"chapter":3,"stamp":"abc","words":100,"speed":1.0})"));
  EXPECT_EQ(TranscriptOffsetOrigin::fromJson(origin.toJson()), origin);
  // A fractional chapter, a negative word count, a wrong type or a missing field rejects the whole
  // origin; no part of it is used.
  for (const char* bad : {"", "not json", "[1]", R"({"chapter":1.5,"stamp":"a","words":1,"speed":1})",
                          R"({"chapter":1,"stamp":2,"words":1,"speed":1})", R"({"chapter":1,"stamp":"a","words":-1,"speed":1})",
                          R"({"chapter":1,"stamp":"a","words":1,"speed":"fast"})", R"({"stamp":"a","words":1,"speed":1})"}) {
    EXPECT_EQ(TranscriptOffsetOrigin::fromJson(QString::fromUtf8(bad)), std::nullopt) << bad;
  }
  EXPECT_EQ(TranscriptOffsetOrigin::fromJson(std::nullopt), std::nullopt);
  // A speed written as a whole number is still accepted.
  EXPECT_EQ(TranscriptOffsetOrigin::fromJson(QStringLiteral(R"({"chapter":1,"stamp":"a","words":1,"speed":2})"))->speed, 2.0);
}

}  // namespace
}  // namespace vn::transcriptoffset
