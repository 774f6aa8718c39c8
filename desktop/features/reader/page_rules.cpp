// The reader page's rules.
#include "desktop/features/reader/page_rules.h"

#include <algorithm>

namespace vn::reader {

namespace {

// Pure functions of their arguments, with no state kept between calls. Some turn window and area
// sizes into the page's scale, widths and reserves; others decide whether a jump is large enough
// to notice and what a key means during alignment. Grow works in two steps: into computes the
// target centre and scale, then at gives the transform for any moment of the animation.
constexpr double kStageChrome = 40 + 132;
constexpr double kStageHeight = 760;
constexpr double kSmallestStage = 0.72;
constexpr double kPanelInset = 32;
constexpr double kNarrowestPanel = 320;
constexpr double kWidestPanel = 1040;
constexpr double kAlignReserve = 192;
constexpr double kPanelReserve = 132;
constexpr std::chrono::milliseconds kForwardJump{5000};
constexpr std::chrono::milliseconds kBackJump{1000};
constexpr double kGrowMargin = 12;
constexpr double kKeptPanel = 72;
constexpr double kMostGrow = 1.08;

}  // namespace

// A window 780 high gives (780 − 172) / 760 = 0.8; from 932 upward the scale stays at 1.
double stageScale(double windowHeight) {
  return std::clamp((windowHeight - kStageChrome) / kStageHeight, kSmallestStage, 1.0);
}

bool showsTwoPages(ReaderLayout layout, bool paneOpen, double areaWidth, prefs::AccessibilityProfile profile) {
  return layout == ReaderLayout::twoPages && !paneOpen && areaWidth >= kTwoPagesMinWidth &&
         profile == prefs::AccessibilityProfile::readingComprehension;
}

double panelWidthFor(double areaWidth) { return std::clamp(areaWidth - kPanelInset, kNarrowestPanel, kWidestPanel); }

double bottomReserve(bool aligning, bool fullScreen) {
  // Tested first, so aligning keeps its reserve in full screen too.
  if (aligning) return kAlignReserve;
  return fullScreen ? 0 : kPanelReserve;
}

// Both comparisons are strict and one of the differences is negative: 10 s to 15 s does not count,
// while 10 s to 8.9 s does.
bool jumpWakes(std::chrono::milliseconds before, std::chrono::milliseconds after) {
  return after - before > kForwardJump || before - after > kBackJump;
}

Grow Grow::into(const QRectF& book, QSizeF view, double reserve, double topInset) {
  const QRectF target(QPointF(kGrowMargin, kGrowMargin - topInset),
                      QPointF(view.width() - kGrowMargin, view.height() + reserve - kKeptPanel));
  // The smaller ratio makes the book fit both ways: 600 × 800 into 700 × 840 gives 1.17 and 1.05,
  // so 1.05. The lower limit of 1 means a tight target never shrinks the book. The book's width
  // and height are divisors and must not be zero.
  const double scale = std::clamp(std::min(target.width() / book.width(), target.height() / book.height()), 1.0, kMostGrow);
  return {book.center(), target.center() - book.center(), scale};
}

QTransform Grow::at(double t) const {
  if (t <= 0) return {};
  QTransform m;
  // Read from the last call up: a point is taken relative to the book's centre, scaled, then put
  // back at the shifted centre. The book thus grows about its own middle, and at t = 0.5 a scale
  // of 1.06 counts as 1.03.
  m.translate(origin.x() + shift.x() * t, origin.y() + shift.y() * t);
  const double s = 1 + (scale - 1) * t;
  m.scale(s, s);
  m.translate(-origin.x(), -origin.y());
  return m;
}

AlignKeyEffect alignKeyEffect(int key, Qt::KeyboardModifiers modifiers, bool repeat, bool paneOpen, bool pageFocused) {
  // Escape is settled before the modifiers are looked at, so it cancels with Shift held as well.
  // An open pane gets it first.
  if (key == Qt::Key_Escape) {
    if (paneOpen) return AlignKeyEffect::pass;
    return repeat ? AlignKeyEffect::swallow : AlignKeyEffect::cancel;
  }
  // Shortcuts with these modifiers stay with the page. The keypad modifier is not in the list, so
  // the keypad's Enter still saves.
  if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::ShiftModifier)) return AlignKeyEffect::pass;
  switch (key) {
    case Qt::Key_Left:
      return AlignKeyEffect::earlier;
    case Qt::Key_Right:
      return AlignKeyEffect::later;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Without focus on the page itself the key may be meant for a focused control, so it is
      // passed on; Space follows the same rule.
      if (!pageFocused) return AlignKeyEffect::pass;
      return repeat ? AlignKeyEffect::swallow : AlignKeyEffect::save;
    case Qt::Key_R:
      return repeat ? AlignKeyEffect::swallow : AlignKeyEffect::replay;
    case Qt::Key_Space:
      if (!pageFocused) return AlignKeyEffect::pass;
      return repeat ? AlignKeyEffect::swallow : AlignKeyEffect::toggle;
    default:
      return AlignKeyEffect::pass;
  }
}

}  // namespace vn::reader
