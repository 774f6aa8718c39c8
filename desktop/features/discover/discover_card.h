// A catalogue book as the result grid shows it: cover, title, author and the
// status line, pressed to open the book; its caption metrics and placeholder.
#pragma once

#include "desktop/data/store/store_book_queries.h"
#include "shared/core/services/registry.h"
#include "shared/core/store/store_records.h"

#include <QWidget>

#include "desktop/ui/kit/vn_text_scale.h"

#include <functional>

namespace vn::discover {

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

QWidget* makeDiscoverCard(services::Registry& registry, const store::StoreItem& item, qreal width,
                          std::function<void()> open, QWidget* parent = nullptr);
// A book downloaded from Discover as its row shows it: the library's own
// cover, the length (or "In your library"), opening `open`.
QWidget* makeDownloadedCard(const desktopstore::StoreDownloadedBook& book, qreal width, std::function<void()> open,
                            QWidget* parent = nullptr);
// The grey card: the square and three bars.
QWidget* makeDiscoverCardSkeleton(qreal width, QWidget* parent = nullptr);

}  // namespace vn::discover
