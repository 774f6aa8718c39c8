// The dock's and its flyouts' rules that need no widgets.
#include "desktop/ui/playback/playback_rules.h"

#include <algorithm>
#include <cmath>

namespace vn::playback {

// Works out dock sizes, labels and slider values from plain numbers, keeping no state between
// calls. transportLayoutFor ties the width rules together: it takes starting classes from the
// window width, prices them with transportWidthFor and rightClusterWidth, and gives up classes
// until the row is no longer crowded. The remaining functions stand alone and mostly clamp or
// round their input. At width 950, for example, the row starts with chapter buttons but is neither
// wide nor compact.
WidthClasses widthClassesFor(int width) { return {width >= 1000, width >= 900, width < 800}; }

int transportWidthFor(const WidthClasses& classes) { return classes.chapterButtons ? 272 : 176; }

// Leaving the wide class saves 96: 48 on the fixed part (88 to 40) and 48 beside the chapters
// pill.
int rightClusterWidth(const WidthClasses& c, const ClusterMeasures& m) {
  int sum = m.speed() + 8;
  sum += m.sleep() + 8;
  sum += c.wide ? 88 : 40;
  sum += 17;
  sum += m.chaptersPill(c.compact) + (c.wide ? 48 : 0);
  sum += 8;
  sum += m.readAlongPill(c.compact);
  return sum;
}

// With width 1000 and a need of 560, room is 1000 - 40 - 272 - 16 = 672. The 112 left over is
// under 140, so wide goes; need falls to 464 and 208 remains, which ends the stepping.
TransportLayout transportLayoutFor(int width, const ClusterMeasures& measures) {
  TransportLayout out;
  out.classes = widthClassesFor(width);
  // Has to run again after each class change, because crowded() reads the stored room and need.
  const auto measure = [&] {
    out.transportWidth = transportWidthFor(out.classes);
    out.room = width - 40 - out.transportWidth - 16;
    out.need = rightClusterWidth(out.classes, measures);
  };
  measure();
  const auto crowded = [&] { return out.need > out.room || out.room - out.need < kTitleTextsWidth; };
  if (crowded() && out.classes.wide) {
    out.classes.wide = false;
    measure();
  }
  // This step widens the room by 96, as the transport shrinks from 272 to 176.
  if (crowded() && out.classes.chapterButtons) {
    out.classes.chapterButtons = false;
    measure();
  }
  if (crowded() && !out.classes.compact) {
    out.classes.compact = true;
    measure();
  }
  // Looser than crowded(): controls that leave under 140 for the title still fit.
  out.fits = out.need <= out.room;
  out.boxWidth = out.fits ? out.need : std::max(out.room, 0);
  out.titleRoom = std::max(0, out.room - out.boxWidth);
  return out;
}

int skipIconSeconds(int seconds) {
  switch (seconds) {
    case 10: case 15: case 30: case 45: case 60: return seconds;
    default: return 30;
  }
}

QString rewindLabel(int seconds) { return QStringLiteral("Rewind %1 seconds (Left arrow)").arg(seconds); }
QString forwardLabel(int seconds) { return QStringLiteral("Forward %1 seconds (Right arrow)").arg(seconds); }
QString playPauseLabel(bool playing) { return playing ? QStringLiteral("Pause (Space)") : QStringLiteral("Play (Space)"); }

std::chrono::milliseconds scrubberTotal(std::optional<std::chrono::milliseconds> chapterDuration,
                                        std::chrono::milliseconds bookDuration) {
  if (chapterDuration && chapterDuration->count() > 0) return *chapterDuration;
  return std::max(bookDuration, std::chrono::milliseconds(0));
}

double scrubberMaximum(std::chrono::milliseconds total) {
  return total.count() > 0 ? double(total.count()) / 1000.0 : 1.0;
}

std::chrono::milliseconds secondsToMs(double seconds) {
  // llround has no defined result for NaN or infinity, so those become zero.
  if (!std::isfinite(seconds)) return std::chrono::milliseconds(0);
  return std::chrono::milliseconds(std::llround(seconds * 1000.0));
}

// The closest speed steps lie 0.1 apart, so the tolerance absorbs rounding noise without matching
// two rows.
bool speedSelected(double current, double step) { return std::abs(current - step) < 0.01; }

QString speedKey(double step) {
  // 1.5 becomes "1.50" and then "1.5"; 2 becomes "2.00" and stops at "2.0", since the zero after
  // the point is kept.
  QString text = QString::number(step, 'f', 2);
  while (text.endsWith(QLatin1Char('0')) && !text.endsWith(QLatin1String(".0"))) text.chop(1);
  return QStringLiteral("speed-") + text;
}

int sleepMinutesLeft(std::chrono::milliseconds left) {
  // Part seconds are dropped before rounding up: 60,500 ms counts as 60 s and gives 1, while 61 s
  // gives 2. Negative time gives 0.
  const auto seconds = std::max<long long>(left.count() / 1000, 0);
  return int((seconds + 59) / 60);
}

int flyoutOffset(bool lipShowing) { return lipShowing ? 16 + kLipVisible : 16; }

int flyoutMaxWidth(Flyout flyout) {
  switch (flyout) {
    case Flyout::speed: return 200;
    case Flyout::sleep: return 200;
    case Flyout::volume: return 300;
    case Flyout::appearance: return 360;
    case Flyout::chapters: return 360;
    case Flyout::upNext: return 340;
    case Flyout::more: return 320;
  }
  return 320;
}

int chapterListScroll(std::optional<int> currentIndex) {
  if (!currentIndex) return 0;
  // Indexes 0 to 3 stay at the top; index 5 gives 200 - 120 = 80, leaving three rows above the
  // current one.
  return std::clamp(*currentIndex * kChapterListRow - 120, 0, 1000000);
}

double volumeSliderStep(double value) {
  if (!std::isfinite(value)) return 0;
  return std::clamp(std::round(value / 5.0) * 5.0, 0.0, 200.0);
}

int volumePercent(double volume) { return std::isfinite(volume) ? int(std::lround(volume * 100.0)) : 0; }

int aaPanelMaxHeight(int windowHeight, bool lipShowing) {
  const int dock = lipShowing ? kDockHeightWithLip : kDockHeight;
  // An 800 high window with the lip gives 800 - 40 - 16 - 152 - 32 = 560; a 400 high one would
  // give 160 and is raised to 240.
  return std::clamp(windowHeight - 40 - 16 - dock - 32, 240, 720);
}

}  // namespace vn::playback
