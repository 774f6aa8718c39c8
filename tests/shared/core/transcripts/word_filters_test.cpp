// The word filters: the repetition guard, sound captions, closing phrases
// and skipped stretches over generated samples.
#include "shared/core/transcripts/closing_phrases.h"
#include "shared/core/transcripts/repetition_guard.h"
#include "shared/core/transcripts/skipped_stretch.h"
#include "shared/core/transcripts/sound_captions.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vn::transcripts {
namespace {

using Json = nlohmann::ordered_json;

// Hand-built word lists and generated sine tones go through the filters, and the words kept, the
// counts and the time ranges are compared with expected values. This builder sets the members in
// the order w, s, e, c; ordered JSON compares them in sequence, so comparing whole words also pins
// that order. words() uses it for evenly spaced lists, and textsOf() reduces a result to its
// texts. Confidence defaults to 0.9, so a case that needs an unsure word passes its own value.
TranscriptWord word(const QString& w, qint64 s, qint64 e, double c = 0.9) {
  Json out = Json::object();
  out["w"] = w.toStdString();
  out["s"] = s;
  out["e"] = e;
  out["c"] = c;
  return out;
}

// A word lasts 200 ms and starts 300 ms after the one before, so from 0 the third runs from 600 to
// 800. Without an explicit start each call begins at 0 again, so two batches given to one guard
// overlap in time.
TranscriptWords words(const QStringList& texts, qint64 from = 0) {
  TranscriptWords out;
  for (const QString& t : texts) {
    out.push_back(word(t, from, from + 200));
    from += 300;
  }
  return out;
}

QStringList textsOf(const TranscriptWords& list) {
  QStringList out;
  for (const auto& w : list) out << QString::fromStdString(w["w"].get<std::string>());
  return out;
}

TEST(RepetitionGuard, DropsARunRepeatingTheLastEightTokens) {
  RepetitionGuard guard;
  const QStringList run = QString("one two three four five six seven eight").split(' ');
  EXPECT_EQ(textsOf(guard.filter(words(run))), run);
  // The guard remembers tokens between calls: the first batch is the history this one is matched
  // against, so its eight repeated words go and only the ninth is new.
  EXPECT_EQ(textsOf(guard.filter(words(QStringList(run) << "nine"))), QStringList{"nine"});
}

TEST(RepetitionGuard, ARunMoreThanSixtyPositionsBackStays) {
  RepetitionGuard guard;
  const QStringList run = QString("One, two three four five six seven eight").split(' ');
  guard.filter(words(run));
  QStringList filler;
  // With the run's 8 words, 53 fillers make 61 remembered tokens, which puts the first run's start
  // one position past the limit of sixty. The fillers all differ, so they set off no repetition of
  // their own.
  for (int i = 0; i < 53; ++i) filler << QString("w%1").arg(i);
  guard.filter(words(filler));
  EXPECT_EQ(guard.history().size(), 61);
  EXPECT_EQ(textsOf(guard.filter(words(run))), run) << "61 positions back";
}

TEST(RepetitionGuard, NineIdenticalTokensKeepTheFirst) {
  RepetitionGuard guard;
  QStringList same;
  for (int i = 0; i < 9; ++i) same << "la";
  EXPECT_EQ(textsOf(guard.filter(words(same))), QStringList{"la"});
  // A second guard keeps the earlier tokens out of this history. A dash leaves an empty token, and
  // nine equal empty tokens still shrink to one word.
  RepetitionGuard punctuation;
  QStringList marks;
  for (int i = 0; i < 9; ++i) marks << "—";
  EXPECT_EQ(punctuation.filter(words(marks)).size(), 1u) << "empty tokens count in runs";
  EXPECT_EQ(RepetitionGuard::tokenOf(word("Don't!", 0, 1)), "don't");
  EXPECT_TRUE(guard.filter({}).empty());
}

TEST(SoundCaptions, MusicNotesAndCaptions) {
  struct Case {
    QString text;
    bool music;
    bool caption;
  };
  // Spaces, punctuation and a variation selector may stand beside the notes, but letters between
  // them make the text neither music nor caption. U+1D11E takes two UTF-16 units in a QString, so
  // a check of single units would miss it.
  for (const Case& c : {Case{QString::fromUtf8("♪♪"), true, true}, Case{QString::fromUtf8(" ♪ ♫! "), true, true},
                        Case{QString::fromUtf8("\U0001D11E"), true, true}, Case{QString::fromUtf8("🎵\uFE0F"), true, true},
                        Case{QString::fromUtf8("♪la♪"), false, false}, Case{"  [Laughs]", false, true},
                        Case{"...", false, false}, Case{"", false, false}}) {
    EXPECT_EQ(isMusicNotes(c.text), c.music) << c.text.toStdString();
    EXPECT_EQ(isSoundCaption(c.text), c.caption) << c.text.toStdString();
  }
  // The count of three leaves out the caption, which means that the bare number and the entry
  // whose w is a number are still counted.
  TranscriptWords list{word("Hi", 0, 10), word("[Music]", 10, 20), Json(5), Json{{"w", 3}}};
  EXPECT_EQ(countHeardWords(list), 3);
}

TEST(SoundCaptions, MusicWordsBecomeACaptionOrGo) {
  const TranscriptWords list{word("la", 0, 100), word(QString::fromUtf8("♪♪"), 100, 900, 0.42)};
  const auto captioned = captionSoundWords(list, true);
  ASSERT_EQ(captioned.size(), 2u);
  // Only the text changes: the caption keeps the times and the 0.42 of the notes it replaces.
  EXPECT_EQ(captioned[1], word("[Music]", 100, 900, 0.42));
  EXPECT_EQ(textsOf(captionSoundWords(list, false)), QStringList{"la"});
  const TranscriptWords plain{word("la", 0, 100)};
  EXPECT_EQ(captionSoundWords(plain, false), plain);
}

TEST(ClosingPhrases, DropsUnsureEndingsAfterASentence) {
  struct Case {
    TranscriptWords words;
    bool allowed;
    int dropped;
    QStringList left;
  };
  // Builds a four-word list in which only the confidences of the last two words and the word
  // before them vary, so each row differs from the first in one condition.
  const auto ending = [](double c1, double c2, const QString& before) {
    return TranscriptWords{word("Well", 0, 100), word(before, 100, 200), word("Thank", 200, 300, c1),
                           word("you.", 300, 400, c2)};
  };
  // The phrase goes only when it is unsure, the callback allows it and the word before ends a
  // sentence, where a closing quote after the full stop does no harm. A trailing caption is passed
  // over and kept. A phrase that opens the list needs no sentence before it.
  const Case cases[] = {
      {ending(0.4, 0.5, "said."), true, 2, {"Well", "said."}},
      {ending(0.8, 0.9, "said."), true, 0, {"Well", "said.", "Thank", "you."}},
      {ending(0.4, 0.5, "said"), true, 0, {"Well", "said", "Thank", "you."}},
      {ending(0.4, 0.5, "said.\u201D"), true, 2, {"Well", "said.\u201D"}},
      {ending(0.4, 0.5, "said."), false, 0, {"Well", "said.", "Thank", "you."}},
      {{word("End.", 0, 100), word("Bye.", 100, 200, 0.3), word("[Music]", 200, 300)}, true, 1, {"End.", "[Music]"}},
      {{word("Bye!", 0, 100, 0.2)}, true, 1, {}},
      {{word("Bye", 0, 100, 0.2), word("bye", 100, 200, 0.2)}, true, 0, {"Bye", "bye"}},
  };
  for (const Case& c : cases) {
    // The filter edits the list in place, so it gets a copy and the row's own words stay whole for
    // the failure message.
    TranscriptWords list = c.words;
    std::vector<qint64> asked;
    const int dropped = dropClosingPhrases(list, [&](qint64 s) {
      asked.push_back(s);
      return c.allowed;
    });
    EXPECT_EQ(dropped, c.dropped) << textsOf(c.words).join(' ').toStdString();
    EXPECT_EQ(textsOf(list), c.left) << textsOf(c.words).join(' ').toStdString();
  }
  // A word without c is not taken as unsure, so this ending stays although it follows a sentence
  // and the callback allows it.
  TranscriptWords noConfidence{word("Done.", 0, 10), Json{{"w", "bye"}, {"s", 10}, {"e", 20}}};
  EXPECT_EQ(dropClosingPhrases(noConfidence, [](qint64) { return true; }), 0);
}

std::vector<float> tone(qint64 ms, float amplitude) {
  std::vector<float> out(std::size_t(ms * kSamplesPerMs));
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = amplitude * float(std::sin(double(i) * 0.05));
  return out;
}

TEST(SkippedStretch, FindsALongQuietGapOverAudibleSound) {
  // The second word claims to last until 9000, but its end is capped at 700 + 3000, so the gap
  // starts at 3700.
  const TranscriptWords two{word("Once", 100, 600), word("upon", 700, 9000)};
  const auto loud = tone(30000, 0.3f);
  EXPECT_EQ(skippedStretch(loud, false, 30000, 0, two), (TranscriptRange{3700, 30000}))
      << "from the second word's end, capped at its start + 3000";
  const auto quiet = tone(30000, 0.001f);
  EXPECT_EQ(skippedStretch(quiet, false, 30000, 0, two), std::nullopt);
  std::vector<float> partly = tone(30000, 0.001f);
  const auto sound = tone(30000, 0.3f);
  // Source and target offsets match, at 16 samples per ms, so the loud part covers 3700 to 15000
  // ms: 11.3 of the 26.3 seconds in the gap.
  std::copy(sound.begin() + 16 * 3700, sound.begin() + 16 * 15000, partly.begin() + 16 * 3700);
  EXPECT_TRUE(skippedStretch(partly, false, 30000, 0, two)) << "about 11 of 26 seconds loud";
}

TEST(SkippedStretch, EdgesThatNeverSkip) {
  const auto loud = tone(30000, 0.3f);
  TranscriptWords many;
  // The last word ends at 1450, so over 28 loud seconds follow; the number of words alone rules
  // out a skip.
  for (int i = 0; i < 15; ++i) many.push_back(word("w", i * 100, i * 100 + 50));
  EXPECT_EQ(skippedStretch(loud, false, 30000, 0, many), std::nullopt) << "enough words";
  EXPECT_EQ(skippedStretch(loud, false, 30000, 0, {}), std::nullopt) << "no speech outside a redo";
  EXPECT_EQ(skippedStretch(loud, true, 30000, 0, {}), (TranscriptRange{0, 30000})) << "a redo window";
  // The caption does not count as heard, which leaves one word where the gap is measured from the
  // second.
  EXPECT_EQ(skippedStretch(loud, false, 30000, 0, {word("[Laughs]", 0, 100), word("a", 200, 300)}), std::nullopt);
  EXPECT_EQ(skippedStretch(tone(14999, 0.3f), true, 30000, 0, {}), std::nullopt) << "samples under 15 s";
  EXPECT_EQ(skippedStretch(loud, true, 14000, 0, {}), std::nullopt) << "window under 15 s";
}

TEST(SoundSeconds, CountsLoudOneSecondBlocks) {
  std::vector<float> samples = tone(3500, 0.001f);
  const auto loud = tone(1000, 0.3f);
  // The loud second fills samples 16000 to 32000, exactly the second block. The buffer lasts 3.5
  // seconds, and the half second left over is not counted as a block.
  std::copy(loud.begin(), loud.end(), samples.begin() + 16000);
  EXPECT_EQ(soundSeconds(samples, 0, qint64(samples.size())), std::make_pair(3, 1));
  // An empty range still reports one block, so the total does not fall to zero.
  EXPECT_EQ(soundSeconds(samples, 0, 0), std::make_pair(1, 0));
  EXPECT_FALSE(isSilent(samples, 0, 48000));
  // This range ends 16000 samples past the buffer, and it is reported silent although the loud
  // second lies inside it.
  EXPECT_TRUE(isSilent(samples, 0, 56000 + 16000));
}

}  // namespace
}  // namespace vn::transcripts
