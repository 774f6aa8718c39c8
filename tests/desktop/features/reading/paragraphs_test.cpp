// Paragraph breaks from the narrator's pauses, joined line-end hyphenations,
// sentence ends and typographic words.
#include "desktop/features/reading/typeset/paragraphs.h"

#include <gtest/gtest.h>

namespace vn::reader {
namespace {

using ebook::WordTiming;
using std::chrono::milliseconds;

// Covers the path from timed transcript words to paragraphs. buildParagraphs drops blank words,
// joins words split by a hyphen, and then picks paragraph starts from sentence ends, pauses and
// length; the starts index the cleaned list, not the input. The smaller steps are also tested
// alone, and typographicWords, which changes only the look of the text, has its own cases. Most
// timings come from a helper that makes the pause between two words equal to a chosen gap.
WordTiming word(const QString& text, qint64 start, qint64 end, double confidence = 1.0) {
  return WordTiming{text, milliseconds(start), milliseconds(end), confidence};
}

// Words of one letter each lasting 190 ms (what one letter takes), so each
// pause is exactly the gap given before the next word.
Words spoken(const QStringList& texts, const std::vector<qint64>& gapsAfter) {
  Words out;
  qint64 t = 0;
  for (qsizetype i = 0; i < texts.size(); ++i) {
    // Punctuation takes no time: "end." counts three letters and lasts 370 ms. Counting the full
    // stop would make the word look rushed and blur the exact pauses.
    const qint64 letters = std::count_if(texts[i].begin(), texts[i].end(), [](QChar c) { return c.isLetterOrNumber(); });
    const qint64 length = 100 + 90 * letters;
    out.push_back(word(texts[i], t, t + length));
    // A gap list may be shorter than the word list; missing gaps are 0.
    t += length + (size_t(i) < gapsAfter.size() ? gapsAfter[size_t(i)] : 0);
  }
  return out;
}

TEST(Paragraphs, EmptyBlankAndSingleWordInputs) {
  EXPECT_EQ(buildParagraphs({}), ParagraphSplit{});
  EXPECT_EQ(buildParagraphs({word(" ", 0, 10), word("", 10, 20)}), ParagraphSplit{});
  // The blank word is gone before starts are set, so "Hello." is word 0.
  const ParagraphSplit one = buildParagraphs({word("  ", 0, 5), word("Hello.", 10, 200)});
  ASSERT_EQ(one.words.size(), 1u);
  EXPECT_EQ(one.words[0].word, "Hello.");
  EXPECT_EQ(one.starts, std::vector<int>{0});
}

TEST(Paragraphs, PauseIsGapPlusTimeBeyondTheLetters) {
  // Four letters take 100 + 4 × 90 = 460 ms; spoken over 600 ms with 200 ms of silence after.
  EXPECT_EQ(pauseAfter(word("word", 1000, 1600), word("next", 1800, 2000)), milliseconds(340));
  // A word with no length or a negative start has no usable timing and gives no pause, although
  // the gaps here are 4000 and 4600 ms.
  EXPECT_EQ(pauseAfter(word("word", 1000, 1000), word("next", 5000, 6000)), milliseconds(0));
  EXPECT_EQ(pauseAfter(word("word", -5, 400), word("next", 5000, 6000)), milliseconds(0));
  EXPECT_EQ(pauseAfter(word("a", 0, 190), word("b", 100, 300)), milliseconds(0));  // overlap counts as no gap
}

TEST(Paragraphs, JoinsLineEndHyphenations) {
  // The joined word spans from the first start to the last end and keeps the lower confidence,
  // 0.6.
  const Words joined = joinBrokenWords({word("re-", 100, 300, 0.9), word("markable", 320, 700, 0.6)});
  ASSERT_EQ(joined.size(), 1u);
  EXPECT_EQ(joined[0], word("remarkable", 100, 700, 0.6));
  // A capital after the hyphen means a real compound or a new word, so the two stay apart.
  EXPECT_EQ(joinBrokenWords({word("re-", 0, 1), word("Markable", 1, 2)}).size(), 2u);
  EXPECT_EQ(joinBrokenWords({word("Anglo-", 0, 1), word("Saxon", 1, 2)}).size(), 2u);
  // Joining repeats while the result still ends in a hyphen: "re-" and "con-" make "recon-", which
  // then takes "struct".
  const Words chain = joinBrokenWords({word("re-", 0, 1), word("con-", 1, 2), word("struct", 2, 3)});
  ASSERT_EQ(chain.size(), 1u);
  EXPECT_EQ(chain[0].word, "reconstruct");
  // With no word after it, a trailing hyphen stays.
  EXPECT_EQ(joinBrokenWords({word("re-", 0, 1)}), Words{word("re-", 0, 1)});
}

TEST(Paragraphs, SentenceEnds) {
  struct Case {
    const char* text;
    bool ends;
  };
  // Titles such as "Mr." do not end a sentence, even behind a bracket or quote, but "etc." and
  // "U.S." do. Only the full stop is excused: "Mr!" ends one. Closing quotes and outer spaces are
  // ignored.
  for (const Case& c : {Case{"Mr.", false}, Case{"(Dr.", false}, Case{"vs.", false}, Case{"etc.", true},
                        Case{"U.S.", true}, Case{"Wait...", true}, Case{"end?”", true}, Case{"Mr!", true},
                        Case{"word", false}, Case{" done. ", true}, Case{"“Mrs.", false}, Case{"so…", true}}) {
    EXPECT_EQ(endsSentence(QString::fromUtf8(c.text)), c.ends) << c.text;
  }
}

TEST(Paragraphs, BreaksAfterSentenceEndsByPauseAndLength) {
  // Ten words ending a sentence, then a pause of 999 or 1000 ms.
  QStringList ten;
  for (int i = 0; i < 9; ++i) ten << "w";
  ten << "end.";
  ten << "Next";
  std::vector<qint64> gaps(10, 0);
  // Index 9 is the gap after "end.", the tenth word.
  gaps[9] = 999;
  EXPECT_EQ(buildParagraphs(spoken(ten, gaps)).starts, std::vector<int>{0});
  gaps[9] = 1000;
  EXPECT_EQ(buildParagraphs(spoken(ten, gaps)).starts, (std::vector<int>{0, 10}));

  struct Case {
    int sentenceEndAt;  // the paragraph's word count at the sentence end
    qint64 pause;
    bool breaks;
  };
  // The pause needed shrinks as the paragraph grows: 1000 ms for a short one, 450 ms from 150
  // words, none from 250. Each limit is tested on both sides.
  for (const Case& c : {Case{150, 450, true}, Case{150, 449, false}, Case{149, 450, false}, Case{149, 1000, true},
                        Case{250, 0, true}, Case{249, 0, false}}) {
    QStringList texts;
    // Starts at 1 because "end." is itself the last counted word.
    for (int i = 1; i < c.sentenceEndAt; ++i) texts << "w";
    texts << "end." << "Next";
    std::vector<qint64> gaps(size_t(c.sentenceEndAt), 0);
    gaps[size_t(c.sentenceEndAt) - 1] = c.pause;
    const std::vector<int> starts = buildParagraphs(spoken(texts, gaps)).starts;
    EXPECT_EQ(starts.size() == 2, c.breaks) << c.sentenceEndAt << " words, " << c.pause << " ms";
  }
}

TEST(Paragraphs, OpeningLineRule) {
  struct Case {
    QStringList texts;
    size_t pauseAfter;
    bool breaks;
    const char* why;
  };
  const QStringList heading{"Chapter", "One", "It", "was", "late."};
  // 800 ms is too short for the ordinary rule, so a break here can only come from the opening
  // line. It needs no punctuation before the pause, a capital after it, and no sentence end so
  // far.
  for (const Case& c : {
           Case{heading, 1, true, "a heading before the first sentence"},
           Case{{"Chapter", "One:", "It", "was", "late."}, 1, false, "a colon ends the word"},
           Case{{"Chapter", "One", "it", "was", "late."}, 1, false, "the next word is not capitalised"},
           Case{{"Done.", "Then", "One", "It", "was"}, 2, false, "after the chapter's first sentence end"},
       }) {
    std::vector<qint64> gaps(c.texts.size(), 0);
    gaps[c.pauseAfter] = 800;
    const std::vector<int> starts = buildParagraphs(spoken(c.texts, gaps)).starts;
    EXPECT_EQ(starts.size() == 2, c.breaks) << c.why;
  }
  EXPECT_EQ(buildParagraphs(spoken(heading, {0, 800})).starts, (std::vector<int>{0, 2}));
  // The thirteenth word (k = 12) is past the opening line.
  QStringList long13;
  for (int i = 0; i < 13; ++i) long13 << "w";
  long13 << "It";
  std::vector<qint64> gaps(14, 0);
  gaps[12] = 800;
  EXPECT_EQ(buildParagraphs(spoken(long13, gaps)).starts, std::vector<int>{0});
  // The same pause one word earlier follows the twelfth word and still counts, so index 12 starts
  // a paragraph.
  gaps[12] = 0;
  gaps[11] = 800;
  long13[12] = "It";
  EXPECT_EQ(buildParagraphs(spoken(long13, gaps)).starts, (std::vector<int>{0, 12}));
}

TEST(Paragraphs, CleansBlanksAndJoinsBeforeBreaking) {
  // "re-" and "mark." become one word from 300 to 900 ms. The 1100 ms of silence before "Then"
  // breaks the paragraph at index 2 of the cleaned list; in the input "Then" was at 4.
  const ParagraphSplit split =
      buildParagraphs({word("A", 0, 190), word(" ", 200, 210), word("re-", 300, 500), word("mark.", 500, 900),
                       word("Then", 2000, 2400)});
  ASSERT_EQ(split.words.size(), 3u);
  EXPECT_EQ(split.words[1].word, "remark.");
  EXPECT_EQ(split.starts, (std::vector<int>{0, 2}));
}

TEST(TypographicWords, QuotesDashesAndEllipses) {
  struct Case {
    QStringList in;
    QStringList out;
  };
  // Quote direction carries over from word to word: a lone mark opens, the next closes, and a
  // third opens again. An apostrophe that stands for dropped letters, as in 'Tis or '90s, always
  // curls like a closing quote.
  for (const Case& c : {
           Case{{"\"Hello,", "world.\""}, {"“Hello,", "world.”"}},
           Case{{"'Tis"}, {"’Tis"}},
           Case{{"'hello'"}, {"‘hello’"}},
           Case{{"don't"}, {"don’t"}},
           Case{{"—\"Yes,"}, {"—“Yes,"}},
           Case{{"wait---what"}, {"wait—what"}},
           Case{{"so. . ."}, {"so…"}},
           Case{{"Wait..."}, {"Wait…"}},
           Case{{"a--b"}, {"a—b"}},
           Case{{"\"", "\""}, {"“", "”"}},
           Case{{"\"", "said\"", "\""}, {"“", "said”", "“"}},
           Case{{"('twas"}, {"(’twas"}},
           Case{{"'90s"}, {"’90s"}},
           Case{{"(\"Quoted\")"}, {"(“Quoted”)"}},
       }) {
    EXPECT_EQ(typographicWords(c.in), c.out) << c.in.join(' ').toStdString();
  }
}

}  // namespace
}  // namespace vn::reader
