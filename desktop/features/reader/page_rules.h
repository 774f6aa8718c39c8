// The reader page's small rules: the stage scale, whether the book shows two
// pages, the panel's width, the bottom reserve, when a jump wakes the chrome,
// and the grow of the paged book into the freed space.
#pragma once

#include "desktop/features/reading/typeset/reader_layout.h"
#include "shared/core/prefs/reading_preferences.h"

#include <QRectF>
#include <QSizeF>
#include <QTransform>
#include <Qt>

#include <chrono>
#include <optional>

namespace vn::reader {

inline constexpr double kTitleBarHeight = 40;
inline constexpr double kTopBarHeight = 48;
inline constexpr double kTwoPagesMinWidth = 1199;
inline constexpr std::chrono::milliseconds kRefocusDelay{240};
// The book grows in 250 ms and shrinks back in 150 ms.
inline constexpr std::chrono::milliseconds kGrowIn{250};
inline constexpr std::chrono::milliseconds kGrowOut{150};

// (window height − 40 − 132) / 760, clamped to [0.72, 1.0].
double stageScale(double windowHeight);
// Two facing pages: the two-page layout, no pane open, at least 1199 px, and
// neither the dyslexia nor the vision profile.
bool showsTwoPages(ReaderLayout layout, bool paneOpen, double areaWidth, prefs::AccessibilityProfile profile);
// The reading area's width less 32, within [320, 1040].
double panelWidthFor(double areaWidth);
// 192 in alignment mode, 0 in full screen, else 132.
double bottomReserve(bool aligning, bool fullScreen);
// A jump of more than 5 s forward or 1 s back between two snapshots.
bool jumpWakes(std::chrono::milliseconds before, std::chrono::milliseconds after);

// What a key does while the narration is being aligned. Not consumed keys go
// on to the page's own handling; the ending, replay and play keys do nothing
// on a repeat but are still consumed, while held arrows keep stepping.
enum class AlignKeyEffect { pass, cancel, earlier, later, save, replay, toggle, swallow };
AlignKeyEffect alignKeyEffect(int key, Qt::KeyboardModifiers modifiers, bool repeat, bool paneOpen, bool pageFocused);

// The paged book grown into the space the faded chrome frees.
struct Grow {
  QPointF origin;  // the book's centre
  QPointF shift;   // to the target's centre
  double scale = 1;
  bool operator==(const Grow&) const = default;

  static Grow into(const QRectF& book, QSizeF view, double bottomReserve, double topInset);
  QTransform at(double t) const;
};

}  // namespace vn::reader
