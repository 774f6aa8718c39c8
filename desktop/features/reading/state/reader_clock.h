// The reader's clock: follows the player between its coarse snapshots with a
// frame ticker and the playback speed, applies the book's narration offset
// (with the easing at a chapter's ends) and knows the word being spoken; and
// turns a word back into the position to seek to.
#pragma once

#include "desktop/features/reading/state/frame_ticker.h"
#include "desktop/features/reading/state/reader_value.h"
#include "desktop/features/reading/typeset/reader_text.h"

#include <chrono>
#include <memory>
#include <optional>

namespace vn::reader {

using std::chrono::microseconds;
using std::chrono::milliseconds;

class ReaderClock {
 public:
  // A late snapshot or a stalled player moves the highlight at most this far.
  static constexpr microseconds kLongestAdvance{2'000'000};

  // The transcript time of the narration now (after the offset).
  ReaderValue<microseconds> position{microseconds(0)};
  // The index of the word being spoken, -1 for none.
  ReaderValue<int> currentWord{-1};

  void setText(std::shared_ptr<const ReaderText> text) { text_ = std::move(text); }
  const std::shared_ptr<const ReaderText>& text() const { return text_; }

  void setOffsetMs(qint64 offsetMs);
  qint64 offsetMs() const { return offsetMs_; }
  // A chapter length of zero or none keeps the last positive one.
  void report(microseconds position, microseconds tickerTime, bool playing, double speed,
              std::optional<microseconds> chapterLength = std::nullopt);
  void tick(microseconds tickerTime);
  // Switches the chapter-edge easing off at once.
  void edgesOff();
  // Brings the easing back where that makes no jump, else at the next chapter.
  void restoreEdges();
  void newChapter();
  // The chapter position at which a word starting at `wordStart` is heard,
  // held inside the chapter.
  milliseconds playbackFor(milliseconds wordStart) const;

  microseconds rawPosition() const { return rawPosition_; }
  bool playing() const { return playing_; }
  double speed() const { return speed_; }
  bool edgesOn() const { return edgesOn_; }
  bool edgesPending() const { return edgesPending_; }
  std::optional<microseconds> chapterLength() const { return chapterLength_; }

 private:
  std::optional<qint64> edgeChapterMs() const;
  std::optional<qint64> chapterMs() const;
  void set(microseconds p);

  std::shared_ptr<const ReaderText> text_;
  microseconds basePosition_{0};
  microseconds baseTick_{0};
  bool playing_ = false;
  double speed_ = 1;
  microseconds rawPosition_{0};
  qint64 offsetMs_ = 0;
  std::optional<microseconds> chapterLength_;
  bool edgesOn_ = true;
  bool edgesPending_ = false;
};

// Feeds the clock from playback snapshots and runs its ticker exactly while
// this book is loaded and playing.
class ReaderClockDriver {
 public:
  ReaderClockDriver(TickerSource& source, ReaderClock& clock);
  ~ReaderClockDriver();
  ReaderClockDriver(const ReaderClockDriver&) = delete;
  ReaderClockDriver& operator=(const ReaderClockDriver&) = delete;

  // Another book playing leaves the clock where it was and stops the ticker.
  void report(microseconds chapterPosition, std::optional<microseconds> chapterLength, bool thisBook, bool playing,
              double speed);
  void jump(microseconds position, bool playing);
  // The same place worked out again over a new text, without a snapshot.
  void retext();

  bool ticking() const { return ticker_->isTicking(); }
  microseconds lastTick() const { return lastTick_; }

 private:
  ReaderClock& clock_;
  std::unique_ptr<FrameTicker> ticker_;
  microseconds lastTick_{0};
  double speed_ = 1;
};

}  // namespace vn::reader
