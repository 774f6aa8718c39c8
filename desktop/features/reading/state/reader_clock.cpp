// The reader clock and its driver.
#include "desktop/features/reading/state/reader_clock.h"

#include "shared/core/audio/transcript_offset/transcript_time.h"

#include <algorithm>
#include <cmath>

namespace vn::reader {

namespace {

// Extrapolates the playing position between player reports and publishes it as transcript time
// with the current word. A report stores a base position and the ticker time that belongs to it;
// ticks add the time since then, scaled by speed. Changes of position, offset or easing end in
// set(), which does the conversion and updates both published values. The driver starts and stops
// the ticker and remembers its last time, so that reports and ticks share one time scale.
qint64 wholeMs(microseconds t) { return t.count() / 1000; }

}  // namespace

void ReaderClock::setOffsetMs(qint64 offsetMs) {
  if (offsetMs == offsetMs_) return;
  offsetMs_ = offsetMs;
  set(rawPosition_);
}

void ReaderClock::report(microseconds position, microseconds tickerTime, bool playing, double speed,
                         std::optional<microseconds> chapterLength) {
  basePosition_ = position;
  baseTick_ = tickerTime;
  playing_ = playing;
  speed_ = speed;
  if (chapterLength && *chapterLength > microseconds(0)) chapterLength_ = chapterLength;
  set(position);
}

void ReaderClock::tick(microseconds tickerTime) {
  if (!playing_) return;
  // Measured from the base and not from the previous tick, so rounding does not add up. With a
  // base of 10 s, a tick 400 ms later at speed 1.5 gives 10.6 s.
  const double advance = std::round(double((tickerTime - baseTick_).count()) * speed_);
  // The lower bound keeps a tick time before the base from moving the position back.
  const microseconds step = std::clamp(microseconds(qint64(advance)), microseconds(0), kLongestAdvance);
  set(basePosition_ + step);
}

void ReaderClock::edgesOff() {
  edgesPending_ = false;
  if (!edgesOn_) return;
  edgesOn_ = false;
  set(rawPosition_);
}

void ReaderClock::restoreEdges() {
  if (edgesOn_) return;
  // set() may complete the return at once; otherwise the flag waits for a later position or
  // newChapter().
  edgesPending_ = true;
  set(rawPosition_);
}

void ReaderClock::newChapter() {
  if (!edgesPending_) return;
  edgesPending_ = false;
  edgesOn_ = true;
  set(rawPosition_);
}

std::optional<qint64> ReaderClock::chapterMs() const {
  if (!chapterLength_) return std::nullopt;
  return wholeMs(*chapterLength_);
}

std::optional<qint64> ReaderClock::edgeChapterMs() const { return edgesOn_ ? chapterMs() : std::nullopt; }

milliseconds ReaderClock::playbackFor(milliseconds wordStart) const {
  // The easing counts here only while it is on, but the hold below uses the chapter length either
  // way.
  const qint64 target = transcriptoffset::seekMsForWord(wordStart.count(), offsetMs_, edgeChapterMs());
  return milliseconds(transcriptoffset::holdInChapter(target, chapterMs()));
}

void ReaderClock::set(microseconds p) {
  rawPosition_ = p;
  const qint64 pMs = wholeMs(p);
  // Equal results with and without the chapter's ends mean the easing can return here without
  // moving the transcript time.
  if (edgesPending_ && transcriptoffset::transcriptAlignedMs(offsetMs_, pMs) ==
                           transcriptoffset::transcriptAlignedMs(offsetMs_, pMs, chapterMs())) {
    edgesPending_ = false;
    edgesOn_ = true;
  }
  // With no offset the microseconds pass through untouched; with one the result is in whole
  // milliseconds.
  const microseconds transcript =
      offsetMs_ != 0 ? microseconds(milliseconds(transcriptoffset::transcriptAlignedMs(offsetMs_, pMs, edgeChapterMs())))
                     : p;
  position.set(transcript);
  currentWord.set(text_ ? text_->wordAt(transcript) : -1);
}

ReaderClockDriver::ReaderClockDriver(TickerSource& source, ReaderClock& clock) : clock_(clock) {
  ticker_ = source.createTicker([this](microseconds t) {
    lastTick_ = t;
    clock_.tick(t);
  });
}

ReaderClockDriver::~ReaderClockDriver() = default;

void ReaderClockDriver::report(microseconds chapterPosition, std::optional<microseconds> chapterLength, bool thisBook,
                               bool playing, double speed) {
  const bool running = thisBook && playing;
  if (running && !ticker_->isTicking()) {
    ticker_->start();
    // The ticker's time restarts at zero, so the base must too. With an old value of 5 s left
    // here, ticks would give no advance until 5 s had passed.
    lastTick_ = microseconds(0);
  } else if (!running && ticker_->isTicking()) {
    ticker_->stop();
  }
  speed_ = speed;
  if (thisBook) clock_.report(chapterPosition, lastTick_, running, speed, chapterLength);
}

void ReaderClockDriver::jump(microseconds position, bool playing) {
  clock_.report(position, lastTick_, playing, speed_);
}

void ReaderClockDriver::retext() { clock_.report(clock_.rawPosition(), lastTick_, clock_.playing(), speed_); }

}  // namespace vn::reader
