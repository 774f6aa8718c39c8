// Cards that float over a window's pages (toasts, the cards in its corners)
// and the cards they keep clear of (a modal's card): a floating card moves
// above or below what is in the way, or waits out of sight while neither has
// room, so none lies over the controls of a dialog the user must answer. It
// comes back at its own place once the way is clear again.
#pragma once

#include <QRect>

#include <functional>
#include <optional>

class QWidget;

namespace vn::kit {

// Floating cards in `w`'s window keep clear of `w` while it shows.
void keepCardsClearOf(QWidget* w);

// `floating` keeps clear of them: `place` runs again whenever one of them in
// its window comes, moves or goes (and lays the card out with placeClear).
void floatClear(QWidget* floating, std::function<void()> place);

// Where a card that wants `wanted` can lie within `area`: there, else right
// below or above what it keeps clear of; none while neither has room. Both
// rectangles are in `parent`'s coordinates.
std::optional<QRect> clearSpot(const QWidget* parent, const QRect& wanted, const QRect& area);

// Lays `card` at its clear spot within `area` (its parent's coordinates) and
// shows it while it has one and `shown` (its owner still wants it seen);
// out of sight it takes no clicks and no Tab focus. Answers whether it is in
// sight.
bool placeClear(QWidget* card, const QRect& wanted, const QRect& area, bool shown = true);

// Places the floating cards of `window` again.
void placeFloatingCardsOf(QWidget* window);

}  // namespace vn::kit
