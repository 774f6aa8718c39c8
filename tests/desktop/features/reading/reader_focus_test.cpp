// Focus mode: the idle engage, the edge zones, waking, revealing and losing
// eligibility.
#include "desktop/features/reading/state/reader_focus.h"

#include "tests/support/wait_until.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace vn::reader {
namespace {

// Tests the state machine that hides the reader's controls after a quiet spell. An eligible, armed
// focus becomes immersed when its timer runs out, unless the hold callback or the pointer's place
// prevents it; moving the pointer, reveal and wake then bring parts or all of the controls back.
// Most tests call fire() in place of the timer, so only the first one waits. The five flags are
// compared together, so an unexpected change in one of them fails too.
struct Flags {
  bool immersed, top, panel, grown, cursorHidden;
  bool operator==(const Flags&) const = default;
};
Flags flagsOf(const ReaderFocus& f) {
  return {f.immersed(), f.topRevealed(), f.panelRevealed(), f.bookGrown(), f.cursorHidden()};
}
// Lets a failed comparison print five digits, such as 10011 for the immersed state.
std::ostream& operator<<(std::ostream& os, const Flags& f) {
  return os << f.immersed << f.top << f.panel << f.grown << f.cursorHidden;
}

constexpr Flags kAwake{false, false, false, false, false};
constexpr Flags kImmersed{true, false, false, true, true};

TEST(ReaderFocus, EngagesAfterTheIdleDelay) {
  ReaderFocus focus([] { return false; }, std::chrono::milliseconds(30));
  QSignalSpy changed(&focus, &ReaderFocus::changed);
  focus.setEligible(true);
  EXPECT_TRUE(focus.armed());
  ASSERT_TRUE(vn::test::waitUntil([&] { return focus.immersed(); }));
  EXPECT_EQ(flagsOf(focus), kImmersed);
  // Three flags changed at once, but listeners hear of it once.
  EXPECT_EQ(changed.count(), 1);
  // Nothing is armed before the focus is eligible.
  EXPECT_EQ(ReaderFocus(nullptr).armed(), false);
}

TEST(ReaderFocus, HoldAndEdgeZonesKeepTheChrome) {
  bool hold = true;
  ReaderFocus focus([&] { return hold; });
  focus.setEligible(true);
  focus.fire();
  EXPECT_EQ(flagsOf(focus), kAwake);
  EXPECT_TRUE(focus.armed());  // tried again later
  hold = false;
  struct Case {
    double y;
    bool engages;
  };
  // In a window 1000 high, the top 88 and the bottom 140 pixels keep the controls. The limits
  // themselves, 88 and 860, already count as the middle.
  for (const Case& c : {Case{87, false}, Case{88, true}, Case{860, true}, Case{861, false}, Case{400, true}}) {
    ReaderFocus f([] { return false; });
    f.setEligible(true);
    // The place is remembered and judged when the timer fires.
    f.pointer(c.y, 1000);
    f.fire();
    EXPECT_EQ(f.immersed(), c.engages) << c.y;
  }
}

TEST(ReaderFocus, WakeKeepsTheBookGrownAndASecondFireTellsNobody) {
  ReaderFocus focus([] { return false; });
  QSignalSpy changed(&focus, &ReaderFocus::changed);
  focus.setEligible(true);
  focus.fire();
  focus.fire();
  EXPECT_EQ(changed.count(), 1);
  focus.wake();
  // The grown book stays, so waking does not lay out the pages again at another size.
  EXPECT_EQ(flagsOf(focus), (Flags{false, false, false, true, false}));
  EXPECT_EQ(changed.count(), 2);
  EXPECT_TRUE(focus.armed());
  focus.wake();  // awake already: nobody is told
  EXPECT_EQ(changed.count(), 2);
  focus.fire();
  EXPECT_EQ(flagsOf(focus), kImmersed);
}

TEST(ReaderFocus, PointerAndRevealShowPartsOfTheChrome) {
  ReaderFocus focus([] { return false; });
  focus.setEligible(true);
  focus.fire();
  QSignalSpy changed(&focus, &ReaderFocus::changed);
  focus.pointer(500, 1000);  // mid-screen: the pointer shows, the chrome stays hidden
  EXPECT_EQ(flagsOf(focus), (Flags{true, false, false, true, false}));
  // The cursor is already visible, so more movement in the middle sends no signal.
  focus.pointer(501, 1000);
  EXPECT_EQ(changed.count(), 1);
  focus.pointer(10, 1000);
  EXPECT_TRUE(focus.topRevealed());
  focus.pointer(990, 1000);
  EXPECT_TRUE(focus.panelRevealed());
  EXPECT_EQ(changed.count(), 3);

  ReaderFocus other([] { return false; });
  other.setEligible(true);
  other.fire();
  // The panel comes first and the top bar second; revealing either also brings the cursor back.
  other.reveal(true, false);
  EXPECT_EQ(flagsOf(other), (Flags{true, false, true, true, false}));
  other.reveal(false, true);
  EXPECT_TRUE(other.topRevealed());
  other.fire();  // a later quiet spell hides everything again
  EXPECT_EQ(flagsOf(other), kImmersed);
}

TEST(ReaderFocus, LosingEligibilityResetsEverything) {
  ReaderFocus focus([] { return false; });
  focus.setEligible(true);
  focus.fire();
  focus.reveal(true, true);
  QSignalSpy changed(&focus, &ReaderFocus::changed);
  focus.setEligible(false);
  // Unlike wake, this also returns the book to its normal size.
  EXPECT_EQ(flagsOf(focus), kAwake);
  EXPECT_FALSE(focus.armed());
  EXPECT_EQ(changed.count(), 1);
  focus.fire();  // not eligible: nothing
  EXPECT_EQ(flagsOf(focus), kAwake);
  focus.setEligible(false);
  EXPECT_EQ(changed.count(), 1);
}

}  // namespace
}  // namespace vn::reader
