// The Discover front page: the featured book of the season above its row,
// then one scrolling row per curated catalogue row, each with its title, its
// count and "See all"; a row that failed keeps its title and offers to try
// again, an empty row is left out.
#pragma once

#include "desktop/data/store/store_front_page.h"
#include "shared/core/services/registry.h"

#include <QWidget>

namespace vn::discover {

// Cards of the front rows: 156 wide 24 apart from 1000 px, else 136 and 16.
struct RowSizes {
  int card = 156;
  int gap = 24;
};
RowSizes rowSizesFor(int width);

class DiscoverRow final : public QWidget {
 public:
  DiscoverRow(services::Registry& registry, desktopstore::StoreRowSpec spec, QWidget* parent = nullptr);

 private:
  void showContent(const services::AsyncValue<desktopstore::StoreRowContent>& content);
  services::Registry& registry_;
  desktopstore::StoreRowSpec spec_;
  // The last content shown, kept while a retry reloads.
  std::optional<desktopstore::StoreRowContent> shown_;
};

class DiscoverFront final : public QWidget {
 public:
  explicit DiscoverFront(services::Registry& registry, QWidget* parent = nullptr);

 private:
  void showFeatured(const services::AsyncValue<std::optional<desktopstore::StoreFeatured>>& featured);
  services::Registry& registry_;
  QWidget* hero_ = nullptr;
};

}  // namespace vn::discover
