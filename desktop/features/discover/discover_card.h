// A catalogue book as the result grid shows it: cover, title, author and the
// status line, pressed to open the book; its caption metrics and placeholder.
#pragma once

#include "desktop/data/store/store_book_queries.h"
#include "shared/core/services/registry.h"
#include "shared/core/store/store_records.h"

#include <QPointer>
#include <QWidget>

#include "desktop/ui/kit/controls/vn_pressable.h"
#include "desktop/ui/kit/text/vn_text_scale.h"

#include <functional>

namespace vn::discover {

class CoverMotion;

// Title, author and status lines with their gaps, for a text scale (the
// window's own unless given).
struct DiscoverCaption {
  int titleLine = 0;
  int authorLine = 0;
  int statusLine = 0;
  int height = 0;
  bool operator==(const DiscoverCaption&) const = default;
};
DiscoverCaption discoverCaption(qreal textScale = kit::textScale());

// Columns and gap of the result grid for the available width A of a page W wide.
struct ResultsGrid {
  int columns = 2;
  int gap = 16;
  qreal cardWidth(qreal available) const { return (available - (columns - 1) * gap) / columns; }
  bool operator==(const ResultsGrid&) const = default;
};
ResultsGrid resultsGrid(qreal available, qreal width);

// A pressable cover with its caption under it: title, author ("Author not
// listed" when blank) and a status line. While hovered or focused the cover
// rises by 4 px; while pressed the card is drawn at 98.5 %.
class DiscoverCard final : public kit::VnPressable {
 public:
  static constexpr qreal kRise = 4;
  static constexpr qreal kPressedScale = 0.985;
  // `cover` fills the square on top; `status` takes the status line.
  DiscoverCard(const QString& title, const QString& author, QWidget* cover, QWidget* status, qreal width,
               std::function<void()> open, QWidget* parent = nullptr);
  // How far the cover is raised and the scale the card is drawn at now.
  qreal rise() const;
  qreal scale() const;

 protected:
  QSizeF contentSizeHint() const override;
  void paintContent(QPainter&, const QRectF&, const desktoptheme::VnStates&) override {}
  void statesChanged() override;

 private:
  qreal width_;
  int captionHeight_;
  QPointer<CoverMotion> motion_;
};

// A cover that opens its book: tooltip and label "Open <title>"; it rises by
// 4 px while hovered or focused.
class CoverButton final : public kit::VnPressable {
 public:
  CoverButton(const QString& title, QWidget* cover, qreal size, std::function<void()> open, QWidget* parent = nullptr);
  qreal rise() const;

 protected:
  QSizeF contentSizeHint() const override { return {size_, size_}; }
  void paintContent(QPainter&, const QRectF&, const desktoptheme::VnStates&) override {}
  void statesChanged() override;

 private:
  qreal size_;
  QPointer<CoverMotion> motion_;
};

DiscoverCard* makeDiscoverCard(services::Registry& registry, const store::StoreItem& item, qreal width,
                               std::function<void()> open, QWidget* parent = nullptr);
// A book downloaded from Discover as its row shows it: the library's own
// cover, the length (or "In your library"), opening `open`.
QWidget* makeDownloadedCard(const desktopstore::StoreDownloadedBook& book, qreal width, std::function<void()> open,
                            QWidget* parent = nullptr);
// The grey card: the square and three bars.
QWidget* makeDiscoverCardSkeleton(qreal width, QWidget* parent = nullptr);

}  // namespace vn::discover
