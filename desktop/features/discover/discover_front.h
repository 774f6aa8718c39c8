// The Discover front page: the featured book of the season between its row's
// header and strip, then one scrolling row per curated catalogue row, each
// with its title, its count, "See all" and the paging arrows; a row that
// failed keeps its title and offers to try again, an empty row is left out.
// When every row comes from the saved copy, a notice says so above the books
// already downloaded from Discover.
#pragma once

#include "desktop/data/store/store_book_queries.h"
#include "desktop/data/store/store_front_page.h"
#include "desktop/features/discover/discover_rows.h"
#include "shared/core/services/registry.h"

#include <QWidget>

#include <map>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace vn::discover {

class DiscoverRow final : public QWidget {
 public:
  DiscoverRow(services::Registry& registry, desktopstore::StoreRowSpec spec, int width, QWidget* parent = nullptr);
  void setPageWidth(int width);

 private:
  void rebuild();
  services::Registry& registry_;
  desktopstore::StoreRowSpec spec_;
  int width_;
  // The last content shown, kept while a retry reloads.
  std::optional<desktopstore::StoreRowContent> shown_;
};

// The seasonal row: its header, the featured book and the rest of its books.
class FeaturedSection final : public QWidget {
 public:
  FeaturedSection(services::Registry& registry, desktopstore::StoreRowSpec spec, int width, QWidget* parent = nullptr);
  void setPageWidth(int width);

 private:
  void rebuild();
  QWidget* hero(const desktopstore::StoreFeatured& featured, bool compact);
  services::Registry& registry_;
  desktopstore::StoreRowSpec spec_;
  int width_;
  std::optional<desktopstore::StoreRowContent> content_;
  services::AsyncValue<std::optional<desktopstore::StoreFeatured>> featured_;
};

// "Downloaded from Discover": the library's catalogue books, newest first;
// nothing while there are none.
class DownloadedRow final : public QWidget {
 public:
  DownloadedRow(services::Registry& registry, int width, QWidget* parent = nullptr);
  void setPageWidth(int width);

 private:
  void rebuild();
  services::Registry& registry_;
  int width_;
  std::vector<desktopstore::StoreDownloadedBook> books_;
};

class DiscoverFront final : public QWidget {
 public:
  DiscoverFront(services::Registry& registry, int width, QWidget* parent = nullptr);
  void setPageWidth(int width);
  // No arrived row is live and at least one came from the saved copy.
  bool savedCopy() const;

 private:
  void refreshSavedCopy();
  services::Registry& registry_;
  int width_;
  QWidget* savedCopy_ = nullptr;
  DownloadedRow* downloaded_ = nullptr;
  FeaturedSection* featured_ = nullptr;
  std::vector<DiscoverRow*> rows_;
  std::map<QString, desktopstore::StoreRowContent> arrived_;
};

}  // namespace vn::discover
