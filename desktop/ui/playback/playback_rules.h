// The dock's and its flyouts' rules that need no widgets: the width classes
// of the transport row, the speed and sleep choices, the scrubber's range,
// the skip icons and the flyouts' sizes and places.
#pragma once

#include <QString>

#include <array>
#include <chrono>
#include <functional>
#include <optional>

namespace vn::playback {

// Main pill height, and the dock's height with the transcription lip, 36 of
// whose height shows above the pill.
inline constexpr int kDockHeight = 116;
inline constexpr int kDockHeightWithLip = 152;
inline constexpr int kLipVisible = 36;

struct WidthClasses {
  bool wide = false;
  bool chapterButtons = false;
  bool compact = false;
  bool operator==(const WidthClasses&) const = default;
};

// What the right-hand controls measure, given the current classes: the
// width functions of the speed, sleep and pill controls.
struct ClusterMeasures {
  std::function<int()> speed;                                  // SpeedControl::widthFor
  std::function<int()> sleep;                                  // SleepControl::widthFor
  std::function<int(bool compact)> chaptersPill;               // DockPill::widthFor of the chapters pill
  std::function<int(bool compact)> readAlongPill;              // DockPill::widthFor of the read-along pill
};

// The width the title area needs to show the title and author beside the
// cover; below it shows only the cover.
inline constexpr int kTitleTextsWidth = 140;

struct TransportLayout {
  WidthClasses classes{};
  int transportWidth = 0;
  int room = 0;     // for the right-hand controls
  int need = 0;     // what they take at their natural size
  bool fits = true;
  // The box the controls are scaled into when they do not fit (0 when the
  // room is negative); their natural width when they do.
  int boxWidth = 0;
  // What is left between the transport and the controls for the title area.
  int titleRoom = 0;
};

WidthClasses widthClassesFor(int width);
int transportWidthFor(const WidthClasses& classes);
int rightClusterWidth(const WidthClasses& classes, const ClusterMeasures& measures);
// Starts from the classes of `width` and steps them down (wide, then the
// chapter buttons, then the pills' labels) while the controls do not fit, or
// while they would leave the title area too narrow for the title and author:
// the book's name matters more than separate volume and up-next buttons.
TransportLayout transportLayoutFor(int width, const ClusterMeasures& measures);

// The seconds whose number the skip icons show; any other value shows 30.
int skipIconSeconds(int seconds);
QString rewindLabel(int seconds);
QString forwardLabel(int seconds);
QString playPauseLabel(bool playing);

// The scrubber's total: the chapter's length, else the book's, else zero;
// its slider maximum in seconds, 1 when the total is not positive.
std::chrono::milliseconds scrubberTotal(std::optional<std::chrono::milliseconds> chapterDuration,
                                        std::chrono::milliseconds bookDuration);
double scrubberMaximum(std::chrono::milliseconds total);
// A slider value in seconds as whole milliseconds, rounded.
std::chrono::milliseconds secondsToMs(double seconds);

// Speed steps in their order, and whether a row of that value is selected.
inline constexpr std::array<double, 7> kSpeedSteps{0.8, 1.0, 1.15, 1.25, 1.5, 1.75, 2.0};
bool speedSelected(double current, double step);
// "speed-0.8", "speed-1.0", "speed-1.15".
QString speedKey(double step);

// Sleep choices after "Off", in minutes.
inline constexpr std::array<int, 4> kSleepMinutes{15, 30, 45, 60};
// Whole seconds left divided by 60, rounded up.
int sleepMinutesLeft(std::chrono::milliseconds left);

// Flyouts: distance above the trigger, maximum widths.
int flyoutOffset(bool lipShowing);
enum class Flyout { speed, sleep, volume, appearance, chapters, upNext, more };
int flyoutMaxWidth(Flyout flyout);

// The height of a row of the chapter list.
inline constexpr int kChapterListRow = 40;
// The chapter list's first scroll position: index × 40 − 120, clamped.
int chapterListScroll(std::optional<int> currentIndex);
// The volume slider's value, 0..200, to the nearest step of 5.
double volumeSliderStep(double value);
// Percentage of a volume, rounded.
int volumePercent(double volume);
// The appearance panel's maximum height in a window `windowHeight` high.
int aaPanelMaxHeight(int windowHeight, bool lipShowing);

}  // namespace vn::playback
