// A scrolled page whose part is built again stays where the reader had it,
// and a line that appears after the user's action is scrolled into view.
#pragma once

#include <QPointer>

class QScrollArea;
class QWidget;

namespace vn::kit {

// From its construction to its end, `inside` (a part of a page in a scroll
// area) may be built again: the scroll area is then put back at the place it
// had, once the new content has its size.
class ScrollKeeper {
 public:
  explicit ScrollKeeper(QWidget* inside);
  ~ScrollKeeper();
  ScrollKeeper(const ScrollKeeper&) = delete;
  ScrollKeeper& operator=(const ScrollKeeper&) = delete;

 private:
  QPointer<QScrollArea> area_;
  int value_ = 0;
};

// Scrolls the scroll area around `widget` so that it is in view, once laid out.
void bringIntoView(QWidget* widget);

}  // namespace vn::kit
