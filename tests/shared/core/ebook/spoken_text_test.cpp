// Spoken words of printed text and the merge back to printed words.
#include "shared/core/ebook/spoken_text.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace vn::ebook {
namespace {

// Checks both directions between printed and spoken text. ebookSpokenTokens turns printed text
// into lower-case spoken words, each carrying the range of the printed word it came from.
// mergeEbookDisplayWords takes timed spoken words with such ranges and gives back the printed
// words with their times. The range is the link between the two, so several spoken words of one
// printed number share the same range.
std::vector<QString> wordsOf(const QString& text) {
  std::vector<QString> words;
  for (const SpokenTextToken& token : ebookSpokenTokens(text)) words.push_back(token.word);
  return words;
}

std::vector<QString> split(const char* words) {
  std::vector<QString> out;
  for (const QString& w : QString::fromUtf8(words).split(QLatin1Char(' '), Qt::SkipEmptyParts)) out.push_back(w);
  return out;
}

TEST(SpokenText, PrintedWordsBecomeSpokenWords) {
  // Numbers are spelled out up to four digits, with or without a comma, while 10000 and 12,345
  // stay as digits. Leading zeros fall away, and the two sides of a decimal point are read as
  // separate numbers. The contraction it's becomes two words, but the possessive owl's stays one.
  struct Case {
    const char* printed;
    const char* spoken;
  } cases[] = {
      {"Mr. Owl's hat", "mister owl's hat"},
      {"Dr.Ink", "doctor ink"},
      {"U.S.A.", "u s a"},
      {"1,234 and 12,345", "one thousand two hundred thirty four and 12,345"},
      {"007", "seven"},
      {"0", "zero"},
      {"10000", "10000"},
      {"3.14", "three fourteen"},
      {"café", "caf"},
      {"o\u2019clock", "o'clock"},
      {"I'm sure it's fine, don't worry; we cannot", "i am sure it is fine do not worry we can not"},
      {"1984 2005 110 40 19", "one thousand nine hundred eighty four two thousand five one hundred ten forty nineteen"},
      {"Mrs. Smith won't", "missus smith will not"},
  };
  for (const Case& c : cases) EXPECT_EQ(wordsOf(QString::fromUtf8(c.printed)), split(c.spoken)) << c.printed;
}

TEST(SpokenText, TokensKeepThePrintedWordsRange) {
  const auto tokens = ebookSpokenTokens(QStringLiteral("Mr. Owl's hat"));
  ASSERT_EQ(tokens.size(), 3u);
  // The end is exclusive and takes in the full stop: "Mr." covers characters 0 to 3, and "Owl's"
  // starts at 4 after the space.
  EXPECT_EQ(tokens[0], (SpokenTextToken{"mister", 0, 3}));
  EXPECT_EQ(tokens[1], (SpokenTextToken{"owl's", 4, 9}));
  const auto number = ebookSpokenTokens(QStringLiteral("1,234 and 12,345"));
  ASSERT_EQ(number.size(), 8u);
  // "1,234" gives six words, one thousand two hundred thirty four, and each points back to the
  // whole number at 0 to 5. Index 6 is "and", so index 7 is the second number.
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(number[i].start, 0);
    EXPECT_EQ(number[i].end, 5);
  }
  EXPECT_EQ(number[7], (SpokenTextToken{"12,345", 10, 16}));
  const auto usa = ebookSpokenTokens(QStringLiteral("U.S.A."));
  EXPECT_EQ(usa[1], (SpokenTextToken{"s", 2, 4}));
}

EbookDocument documentOf(const QString& text) {
  EbookDocument doc;
  EbookBlock block;
  block.id = QStringLiteral("b0");
  block.text = text;
  doc.blocks.push_back(block);
  return doc;
}

// Takes the times before the text range, while EbookWordMap wants the range first. The block index
// is 0, the one block that documentOf makes.
EbookWordMap timed(const char* word, qint64 start, qint64 end, qint64 from, qint64 to, double confidence = 0.9) {
  return EbookWordMap{0, QString::fromUtf8(word), from, to, start, end, confidence, false};
}

TEST(SpokenText, MergeKeepsAPrintedWordOnlyWhenAllItsWordsAreTimedInOrder) {
  const EbookDocument doc = documentOf(QStringLiteral("In 1984, Mr. Owl"));
  // The range 3 to 7 covers "1984" without its comma, and its six spoken words must all be there,
  // in order, for the number to be kept.
  const std::vector<EbookWordMap> words = {
      timed("in", 0, 100, 0, 2),
      timed("one", 100, 200, 3, 7, 0.8),  timed("thousand", 200, 300, 3, 7, 0.4),
      timed("nine", 300, 400, 3, 7),      timed("hundred", 400, 500, 3, 7),
      timed("eighty", 500, 600, 3, 7),    timed("four", 600, 700, 3, 7),
      timed("mister", 700, 800, 9, 12),   timed("owl", 800, 900, 13, 16),
  };
  const auto merged = mergeEbookDisplayWords(doc, words);
  ASSERT_EQ(merged.size(), 4u);
  EXPECT_EQ(merged[1].word, QStringLiteral("1984"));
  // The merged word runs from the start of "one" to the end of "four" and takes the lowest
  // confidence of the group, 0.4 from "thousand".
  EXPECT_EQ(merged[1].startMs, 100);
  EXPECT_EQ(merged[1].endMs, 700);
  EXPECT_DOUBLE_EQ(merged[1].confidence, 0.4);
  EXPECT_EQ(merged[2].word, QStringLiteral("Mr."));
  EXPECT_EQ(merged[3].word, QStringLiteral("Owl"));
}

TEST(SpokenText, MergeDropsIncompleteOverlappingOrOutOfRangeGroups) {
  const EbookDocument doc = documentOf(QStringLiteral("In 1984"));
  // Two of the six words of 1984 are not enough.
  EXPECT_TRUE(mergeEbookDisplayWords(doc, {timed("one", 0, 10, 3, 7), timed("thousand", 10, 20, 3, 7)}).empty());
  EXPECT_TRUE(mergeEbookDisplayWords(doc, {timed("in", 0, 10, 0, 2), timed("in", 5, 20, 0, 2)}).empty());
  // The range covers both printed words, so two spoken words are the right number here. What drops
  // the group is that the second starts at 5, before the first ends at 10.
  EXPECT_TRUE(mergeEbookDisplayWords(documentOf("in in"), {timed("in", 0, 10, 0, 5), timed("in", 5, 20, 0, 5)}).empty());
  EXPECT_TRUE(mergeEbookDisplayWords(doc, {timed("in", 10, 10, 0, 2)}).empty());
  EXPECT_TRUE(mergeEbookDisplayWords(doc, {timed("in", 0, 10, 0, 20)}).empty());
  EXPECT_TRUE(mergeEbookDisplayWords(doc, {timed("in", 0, 10, -1, 2)}).empty());
  EXPECT_TRUE(mergeEbookDisplayWords(doc, {timed("in", 0, 10, 2, 2)}).empty());
  EbookWordMap otherBlock = timed("in", 0, 10, 0, 2);
  otherBlock.block = 3;
  EXPECT_TRUE(mergeEbookDisplayWords(doc, {otherBlock}).empty());
  // The same word with a proper range and times is kept, so the cases above are dropped for what
  // each one changes.
  EXPECT_EQ(mergeEbookDisplayWords(doc, {timed("in", 0, 10, 0, 2)}).size(), 1u);
}

}  // namespace
}  // namespace vn::ebook
