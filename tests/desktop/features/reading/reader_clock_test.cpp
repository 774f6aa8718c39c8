// The reader clock under a hand-driven ticker: the word at a time, the
// extrapolation between snapshots, the narration offset with its edge
// easing, seeking to a word, and the driver's ticker.
#include "desktop/features/reading/state/reader_clock.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace vn::reader {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Tests the reader clock, which turns playback snapshots into a transcript position and a current
// word, without a real display tick. ReaderClock is fed directly with report and tick;
// ReaderClockDriver sits on top, feeds it from a ticker and decides when that ticker runs. The
// hand-made source keeps the driver's callback, so a test chooses each tick's time. Positions are
// in microseconds, while word times and offsets are in milliseconds.
class HandTicker final : public FrameTicker {
 public:
  void start() override { ticking = true; ++starts; }
  void stop() override { ticking = false; }
  bool isTicking() const override { return ticking; }
  bool ticking = false;
  int starts = 0;
};

class HandSource final : public TickerSource {
 public:
  std::unique_ptr<FrameTicker> createTicker(TickCallback onTick) override {
    callback = std::move(onTick);
    auto t = std::make_unique<HandTicker>();
    // The driver owns the ticker; this plain pointer only looks at it, and is valid as long as the
    // driver keeps it. Tests declare the source before the driver, so the source outlives it.
    ticker = t.get();
    return t;
  }
  // Calls the callback whether or not the ticker is running.
  void tick(microseconds t) { callback(t); }
  TickCallback callback;
  HandTicker* ticker = nullptr;
};

std::shared_ptr<const ReaderText> textAt(const std::vector<qint64>& starts) {
  auto t = std::make_shared<ReaderText>();
  for (qint64 s : starts) {
    t->words << "w";
    t->timings.push_back({"w", milliseconds(s), milliseconds(s + 100), 1});
  }
  // An empty text has no paragraph, so not even a start at 0.
  if (!starts.empty()) t->paragraphStarts = {0};
  return t;
}

microseconds ms(qint64 v) { return milliseconds(v); }

TEST(ReaderText, WordAt) {
  const auto text = textAt({1000, 1500, 1500, 4000});
  struct Case {
    qint64 at;
    int word;
  };
  // The current word is the last one that has started. Words 1 and 2 both start at 1500, and the
  // later wins. Silence and the time after the last word keep the word before them.
  for (const Case& c : {Case{999, -1}, Case{1000, 0}, Case{1499, 0}, Case{1500, 2}, Case{3999, 2}, Case{4000, 3},
                        Case{900000, 3}}) {
    EXPECT_EQ(text->wordAt(ms(c.at)), c.word) << c.at;
  }
  // One microsecond before the first word: rounding to milliseconds would wrongly pick word 0.
  EXPECT_EQ(text->wordAt(microseconds(999'999)), -1);
  EXPECT_EQ(ReaderText{}.wordAt(ms(5)), -1);
}

TEST(ReaderText, FromLinesCleansJoinsAndTypesets) {
  using ebook::WordTiming;
  const auto w = [](const char* text, qint64 start, qint64 end, double confidence = 1) {
    return WordTiming{QString::fromUtf8(text), milliseconds(start), milliseconds(end), confidence};
  };
  // The split word crosses from one line to the next, so joining has to work on the whole
  // transcript and not line by line.
  const transcriptlines::TranscriptLines lines{{{w(" \"It", 0, 200), w("was", 200, 400), w("re-", 400, 600)}},
                                               {{w("markable.\"", 600, 900, 0.5), w("  ", 900, 950),
                                                 w("Then", 2500, 2800)}}};
  const ReaderText text = ReaderText::fromLines(lines);
  EXPECT_EQ(text.words, (QStringList{"“It", "was", "remarkable.”", "Then"}));
  ASSERT_EQ(text.timings.size(), 4u);
  // Timings keep the straight quote as transcribed, while words holds the curly one; both lists
  // share the same indexes.
  EXPECT_EQ(text.timings[2], w("remarkable.\"", 400, 900, 0.5));
  EXPECT_EQ(text.paragraphStarts, (std::vector<int>{0, 3}));
  EXPECT_EQ(text.paragraphEnd(0), 3);
  // The end is one past the last word, so the last paragraph ends at the word count, 4.
  EXPECT_EQ(text.paragraphEnd(1), 4);
  EXPECT_EQ(ReaderText::fromLines({}), ReaderText{});
}

TEST(ReaderClock, ExtrapolatesBetweenSnapshotsAtMostTwoSeconds) {
  ReaderClock clock;
  clock.report(seconds(10), seconds(100), true, 1.5);
  EXPECT_EQ(clock.position.value(), seconds(10));
  clock.tick(seconds(100) + milliseconds(200));
  // 200 ms at speed 1.5 adds 300 ms.
  EXPECT_EQ(clock.position.value(), milliseconds(10300));
  clock.tick(seconds(103));
  // Three seconds at 1.5 would add 4.5 s, but the addition stops at 2 s of playback, so a late
  // snapshot cannot let the text run far ahead.
  EXPECT_EQ(clock.position.value(), seconds(12));
  // A tick older than the report counts as no time passed, so the position is the reported one.
  clock.tick(seconds(99));  // never backwards between reports
  EXPECT_EQ(clock.position.value(), seconds(10));
  clock.report(seconds(20), seconds(104), false, 1.5);
  clock.tick(seconds(105));
  EXPECT_EQ(clock.position.value(), seconds(20));  // paused: ticks do nothing
}

TEST(ReaderClock, OffsetWithChapterEdgeEasing) {
  struct Case {
    qint64 offset, playback, transcript;
  };
  // The offset is subtracted, but fades out towards the chapter's edges. These numbers fit a
  // stretch twice the offset long: with 400 ms and 500 of the last 800 ms left, the shift is 400 ×
  // 500 / 800 = 250. At the very end it is 0, so the transcript meets the chapter's end.
  for (const Case& c : {Case{400, 10000, 9600}, Case{400, 59500, 59250}, Case{400, 60000, 60000},
                        Case{-300, 400, 600}, Case{-300, 1000, 1300}, Case{0, 1234, 1234}}) {
    ReaderClock clock;
    clock.setOffsetMs(c.offset);
    clock.report(ms(c.playback), {}, false, 1, ms(60000));
    EXPECT_EQ(clock.position.value(), ms(c.transcript)) << c.offset << " at " << c.playback;
  }
  ReaderClock plain;
  plain.report(microseconds(1'234'567), {}, false, 1);
  EXPECT_EQ(plain.position.value(), microseconds(1'234'567));  // no offset: the position itself
}

TEST(ReaderClock, PlaybackForAWord) {
  ReaderClock clock;
  clock.setOffsetMs(400);
  clock.report(ms(0), {}, false, 1, ms(60000));
  // Undoes the easing: at 59867 only 133 ms are left, so the shift is about 67 ms and leads back
  // to 59800.
  EXPECT_EQ(clock.playbackFor(milliseconds(59800)), milliseconds(59867));
  // A word timed past the end is held 1 ms inside the chapter, so the seek does not land in the
  // next one.
  EXPECT_EQ(clock.playbackFor(milliseconds(61000)), milliseconds(59999));
  EXPECT_EQ(clock.playbackFor(milliseconds(10000)), milliseconds(10400));
  clock.edgesOff();
  EXPECT_EQ(clock.playbackFor(milliseconds(59800)), milliseconds(59999));  // plain shift, still held in the chapter
  ReaderClock noLength;
  noLength.setOffsetMs(-500);
  // 200 − 500 is negative and is held at 0, even with no chapter length known.
  EXPECT_EQ(noLength.playbackFor(milliseconds(200)), milliseconds(0));
}

TEST(ReaderClock, LengthOfZeroOrNoneKeepsTheLastOne) {
  ReaderClock clock;
  clock.report(ms(0), {}, false, 1, ms(60000));
  clock.report(ms(5), {}, false, 1, ms(0));
  clock.report(ms(6), {}, false, 1, std::nullopt);
  EXPECT_EQ(clock.chapterLength(), ms(60000));
}

TEST(ReaderClock, EdgesOffAtOnceAndBackOnlyWithoutAJump) {
  ReaderClock clock;
  clock.setOffsetMs(400);
  clock.report(ms(59500), {}, false, 1, ms(60000));
  EXPECT_EQ(clock.position.value(), ms(59250));
  clock.edgesOff();
  EXPECT_EQ(clock.position.value(), ms(59100));  // plain shift at once
  clock.restoreEdges();
  EXPECT_TRUE(clock.edgesPending());
  // Easing would move the text from 59100 back to 59250, a visible jump of 150 ms, so the request
  // waits.
  EXPECT_EQ(clock.position.value(), ms(59100));  // still in the eased stretch: stays off
  // 400 ms before the end is still inside the 800 ms stretch. The length reported earlier stays in
  // use.
  clock.report(ms(59600), {}, false, 1);
  EXPECT_FALSE(clock.edgesOn());
  clock.report(ms(30000), {}, false, 1);  // out of the stretch: back on without a jump
  EXPECT_TRUE(clock.edgesOn());
  EXPECT_FALSE(clock.edgesPending());

  ReaderClock next;
  next.setOffsetMs(400);
  next.report(ms(59500), {}, false, 1, ms(60000));
  next.edgesOff();
  next.restoreEdges();
  next.newChapter();  // the next chapter brings it back
  EXPECT_TRUE(next.edgesOn());
  EXPECT_EQ(next.position.value(), ms(59250));

  ReaderClock outside;
  outside.setOffsetMs(400);
  outside.report(ms(10000), {}, false, 1, ms(60000));
  outside.edgesOff();
  outside.restoreEdges();  // no jump here: back at once
  EXPECT_TRUE(outside.edgesOn());
}

TEST(ReaderClock, CurrentWordFollowsTextAndPublishesOnlyChanges) {
  ReaderClock clock;
  QSignalSpy words(&clock.currentWord, &services::NotifierBase::changed);
  clock.report(ms(1200), {}, false, 1);
  EXPECT_EQ(clock.currentWord.value(), -1);  // no text yet
  clock.setText(textAt({1000, 1500}));
  // A new text takes effect on the next report, which works out the word again.
  clock.report(ms(1200), {}, false, 1);
  EXPECT_EQ(clock.currentWord.value(), 0);
  clock.report(ms(1300), {}, false, 1);
  // Only the step from -1 to 0 was announced; the reports that left the word unchanged were
  // silent.
  EXPECT_EQ(words.count(), 1);
  clock.setText(textAt({}));
  clock.report(ms(1300), {}, false, 1);
  EXPECT_EQ(clock.currentWord.value(), -1);
}

TEST(ReaderClockDriver, RunsTheTickerOnlyWhileThisBookPlays) {
  HandSource source;
  ReaderClock clock;
  ReaderClockDriver driver(source, clock);
  clock.setText(textAt({0, 1000, 2000}));
  // The flags say that this book is loaded and that it plays. 250 ms at double speed then moves
  // 500 to 1000, where word 1 starts.
  driver.report(ms(500), ms(60000), true, true, 2.0);
  EXPECT_TRUE(source.ticker->ticking);
  source.tick(ms(250));
  EXPECT_EQ(clock.position.value(), ms(1000));
  EXPECT_EQ(clock.currentWord.value(), 1);
  EXPECT_EQ(driver.lastTick(), ms(250));

  driver.report(ms(1100), std::nullopt, false, true, 1.0);  // another book: the clock stays, the ticker stops
  EXPECT_FALSE(source.ticker->ticking);
  EXPECT_EQ(clock.position.value(), ms(1000));

  // Paused in this book: the new position is taken, though the ticker stays off.
  driver.report(ms(1500), std::nullopt, true, false, 1.0);
  EXPECT_FALSE(source.ticker->ticking);
  EXPECT_EQ(clock.position.value(), ms(1500));
  EXPECT_FALSE(clock.playing());

  // The jump sets position and playing state itself, so the highlight need not wait for the
  // player's next snapshot.
  driver.jump(ms(2100), true);  // a clicked word while paused plays at once
  EXPECT_EQ(clock.currentWord.value(), 2);
  EXPECT_TRUE(clock.playing());
}

TEST(ReaderClockDriver, RetextRehighlightsWithoutASnapshot) {
  HandSource source;
  ReaderClock clock;
  ReaderClockDriver driver(source, clock);
  clock.setText(textAt({0, 1000}));
  driver.report(ms(2500), ms(60000), true, true, 1.0);
  EXPECT_EQ(clock.currentWord.value(), 1);
  clock.setText(textAt({0, 1000, 2000, 2400}));  // the transcript grew
  // Looks up the word again at the position already held, 2500, which now falls in word 3.
  driver.retext();
  EXPECT_EQ(clock.currentWord.value(), 3);
  // The running ticker was not started a second time.
  EXPECT_EQ(source.ticker->starts, 1);
}

}  // namespace
}  // namespace vn::reader
