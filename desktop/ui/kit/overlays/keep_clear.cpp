// What floating cards keep clear of, and where that leaves them room.
#include "desktop/ui/kit/overlays/keep_clear.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace vn::kit {

namespace {

constexpr char kKeepClear[] = "vnCardsKeepClear";
constexpr int kClearGap = 16;

struct Floating {
  QPointer<QWidget> widget;
  std::function<void()> place;
};

// Both lists hold a few entries (the open modal's card; the window's toasts
// and corner cards), so a look-up walks them rather than the window's tree.
std::vector<QPointer<QWidget>>& marked() {
  static std::vector<QPointer<QWidget>> list;
  return list;
}

std::vector<Floating>& floating() {
  static std::vector<Floating> list;
  return list;
}

template <class List, class Gone>
void prune(List& list, Gone gone) {
  list.erase(std::remove_if(list.begin(), list.end(), gone), list.end());
}

// The rectangles, in `parent`'s coordinates, that cards floating in it keep clear of.
std::vector<QRect> clearancesIn(const QWidget* parent) {
  std::vector<QRect> out;
  const QWidget* window = parent->window();
  for (const QPointer<QWidget>& w : marked()) {
    if (!w || w->window() != window || !w->isVisible()) continue;
    out.emplace_back(parent->mapFrom(window, w->mapTo(window, QPoint(0, 0))), w->size());
  }
  return out;
}

bool crosses(const QRect& r, const std::vector<QRect>& clear) {
  return std::any_of(clear.begin(), clear.end(), [&](const QRect& c) { return c.intersects(r); });
}

// Places the floating cards again as what they keep clear of comes, moves and goes.
class ClearanceWatch final : public QObject {
 public:
  explicit ClearanceWatch(QWidget* watched) : QObject(watched) { watched->installEventFilter(this); }
  ~ClearanceWatch() override {
    // Told after the watched widget is gone, so it no longer counts.
    if (window_) QTimer::singleShot(0, window_.data(), [w = window_] { if (w) placeFloatingCardsOf(w); });
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Show:
      case QEvent::Hide:
      case QEvent::Move:
      case QEvent::Resize:
        if (auto* w = qobject_cast<QWidget*>(watched)) {
          window_ = w->window();
          placeFloatingCardsOf(window_);
        }
        break;
      default:
        break;
    }
    return false;
  }

 private:
  QPointer<QWidget> window_;
};

}  // namespace

void keepCardsClearOf(QWidget* w) {
  if (!w || w->property(kKeepClear).toBool()) return;
  w->setProperty(kKeepClear, true);
  prune(marked(), [](const QPointer<QWidget>& m) { return m.isNull(); });
  marked().emplace_back(w);
  new ClearanceWatch(w);
}

void floatClear(QWidget* widget, std::function<void()> place) {
  if (!widget || !place) return;
  prune(floating(), [](const Floating& f) { return f.widget.isNull(); });
  floating().push_back({widget, std::move(place)});
}

void placeFloatingCardsOf(QWidget* window) {
  if (!window) return;
  prune(floating(), [](const Floating& f) { return f.widget.isNull(); });
  // A card placed may come or go itself; the ones to place are fixed first.
  std::vector<Floating> now;
  for (const Floating& f : floating())
    if (f.widget->window() == window) now.push_back(f);
  for (const Floating& f : now)
    if (f.widget) f.place();
}

std::optional<QRect> clearSpot(const QWidget* parent, const QRect& wanted, const QRect& area) {
  const std::vector<QRect> clear = clearancesIn(parent);
  if (!crosses(wanted, clear)) return wanted;
  // Below what is in the way, then above it, within the area.
  for (const QRect& c : clear) {
    for (int y : {c.bottom() + 1 + kClearGap, c.top() - kClearGap - wanted.height()}) {
      const QRect moved(QPoint(wanted.left(), y), wanted.size());
      if (area.contains(moved) && !crosses(moved, clear)) return moved;
    }
  }
  return std::nullopt;
}

bool placeClear(QWidget* card, const QRect& wanted, const QRect& area, bool shown) {
  QWidget* parent = card ? card->parentWidget() : nullptr;
  if (!parent) return false;
  const std::optional<QRect> spot = clearSpot(parent, wanted, area);
  card->setGeometry(spot.value_or(wanted));
  const bool inSight = shown && spot.has_value();
  card->setVisible(inSight);
  if (inSight) card->raise();
  return inSight;
}

}  // namespace vn::kit
