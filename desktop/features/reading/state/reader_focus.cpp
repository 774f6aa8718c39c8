// Focus mode's flags and idle timer.
#include "desktop/features/reading/state/reader_focus.h"

namespace vn::reader {

// One single-shot timer decides when the chrome hides. Activity restarts it, and its timeout runs
// fire(), which hides everything or, when held back, waits another interval. Losing eligibility
// stops the timer and clears the flags. Methods that emit changed() do so last, so a listener
// reads flags that already agree with each other.
ReaderFocus::ReaderFocus(std::function<bool()> hold, std::chrono::milliseconds idle, QObject* parent)
    : QObject(parent), hold_(std::move(hold)) {
  timer_.setSingleShot(true);
  timer_.setInterval(idle);
  connect(&timer_, &QTimer::timeout, this, &ReaderFocus::fire);
}

void ReaderFocus::arm() {
  timer_.stop();
  if (eligible_) timer_.start();
}

void ReaderFocus::setEligible(bool eligible) {
  if (eligible == eligible_) return;
  eligible_ = eligible;
  if (eligible) {
    arm();
    return;
  }
  timer_.stop();
  // The book can still be grown after wake() has ended the immersion, so both flags count as a
  // visible change.
  const bool notify = immersed_ || bookGrown_;
  immersed_ = topRevealed_ = panelRevealed_ = bookGrown_ = cursorHidden_ = false;
  if (notify) emit changed();
}

void ReaderFocus::fire() {
  timer_.stop();
  if (!eligible_) return;
  // In an area 900 high, a pointer above 88 or below 760 holds the chrome; with no known pointer
  // neither zone applies.
  const bool inEdgeZone = pointerY_ && (*pointerY_ < kTopZone || *pointerY_ > areaHeight_ - kBottomZone);
  if ((hold_ && hold_()) || inEdgeZone) {
    arm();
    return;
  }
  if (immersed_ && cursorHidden_ && bookGrown_ && !topRevealed_ && !panelRevealed_) return;
  immersed_ = bookGrown_ = cursorHidden_ = true;
  topRevealed_ = panelRevealed_ = false;
  emit changed();
}

void ReaderFocus::wake() {
  const bool notify = immersed_;
  // `bookGrown_` is left as it is, so activity brings back the chrome without shrinking the book;
  // that waits for setEligible(false).
  immersed_ = topRevealed_ = panelRevealed_ = cursorHidden_ = false;
  arm();
  if (notify) emit changed();
}

void ReaderFocus::pointer(double y, double areaHeight) {
  pointerY_ = y;
  areaHeight_ = areaHeight;
  bool changedFlag = false;
  if (immersed_) {
    const auto raise = [&](bool& flag, bool to) {
      if (flag != to) {
        flag = to;
        changedFlag = true;
      }
    };
    raise(cursorHidden_, false);
    // The edges only raise these flags; moving away does not lower them, and the next fire() hides
    // both parts again.
    if (y < kTopZone) raise(topRevealed_, true);
    if (y > areaHeight - kBottomZone) raise(panelRevealed_, true);
  }
  arm();
  if (changedFlag) emit changed();
}

void ReaderFocus::reveal(bool panel, bool top) {
  bool changedFlag = false;
  // Outside immersion nothing is hidden, so a reveal merely restarts the idle time.
  if (immersed_) {
    if (top && !topRevealed_) topRevealed_ = changedFlag = true;
    if (panel && !panelRevealed_) panelRevealed_ = changedFlag = true;
    if (cursorHidden_) {
      cursorHidden_ = false;
      changedFlag = true;
    }
  }
  arm();
  if (changedFlag) emit changed();
}

}  // namespace vn::reader
