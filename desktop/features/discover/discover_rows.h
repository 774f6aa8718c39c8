// The pieces the front page's rows are built from: the edge fade of a strip
// that scrolls sideways, the arrow keys that move the focus within a group of
// controls, the strip of cards and the row header with its paging arrows.
#pragma once

#include "desktop/ui/kit/motion/motion_effects.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractScrollArea;
class QScrollArea;
class QVariantAnimation;

namespace vn::kit {
class VnIconButton;
}

namespace vn::discover {

// Cards of the front rows: 156 wide 24 apart from 1000 px, else 136 and 16.
struct RowSizes {
  int card = 156;
  int gap = 24;
  bool operator==(const RowSizes&) const = default;
};
RowSizes rowSizesFor(int width);

// How far one arrow press pages a strip: the viewport less 120, at least 160.
int rowPageStep(int viewport);

// Fades a sideways-scrolling area out towards the edges it can still scroll
// to (32 px behind, 64 px ahead), following its scroll bar; repaints only
// when one of the two edges flips.
class ScrollEdgeFade final : public QObject {
 public:
  explicit ScrollEdgeFade(QAbstractScrollArea* area);
  kit::ScrollEdges edges() const { return effect_ ? effect_->edges() : kit::ScrollEdges{}; }

 private:
  void sync();
  QPointer<QAbstractScrollArea> area_;
  QPointer<kit::EdgeFadeEffect> effect_;
};

// Left and Right (and Up and Down in the vertical form) move the keyboard
// focus to the nearest control that way inside `group`, skipping text
// fields, and scroll it into view; Space and Enter press it (the pressable
// controls do that themselves). Keys with modifiers pass on.
void installDiscoverKeys(QWidget* group, bool vertical);

// A strip of cards that scrolls sideways: 8 px in from the sides, 6 above and
// below, as high as a card's cover and caption plus 12; faded at the edges it
// can scroll to, arrow keys moving between its cards.
class CoverRow final : public QWidget {
 public:
  using CardBuilder = std::function<QWidget*(QWidget* parent, int index, qreal width)>;
  CoverRow(int count, CardBuilder builder, RowSizes sizes, const QString& label, QWidget* parent = nullptr);
  // Six grey cards under one shimmer.
  static CoverRow* loading(RowSizes sizes, const QString& label, QWidget* parent = nullptr);

  QScrollArea* list() const { return list_; }
  int offset() const;
  int maxOffset() const;
  void setOffset(int offset);
  kit::ScrollEdges edges() const;
  // One page back (-1) or forward (+1), never past either end; animated
  // unless motion is reduced.
  void page(int direction);

 private:
  QScrollArea* list_ = nullptr;
  ScrollEdgeFade* fade_ = nullptr;
  QPointer<QVariantAnimation> paging_;
};

// A row's title with its count, "See all" and the two paging arrows of its
// strip; an arrow is enabled only while the strip can move that way.
class RowHeader final : public QWidget {
 public:
  // `id` names the header's parts: "row-see-all-<id>", "row-scroll-left-<id>", …
  RowHeader(const QString& id, const QString& title, const std::optional<QString>& count, std::function<void()> seeAll,
            CoverRow* strip, QWidget* parent = nullptr);
  kit::VnIconButton* backArrow() const { return back_; }
  kit::VnIconButton* forwardArrow() const { return forward_; }

 private:
  void sync();
  QPointer<CoverRow> strip_;
  kit::VnIconButton* back_ = nullptr;
  kit::VnIconButton* forward_ = nullptr;
};

}  // namespace vn::discover
