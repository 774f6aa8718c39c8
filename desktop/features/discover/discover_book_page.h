// One catalogue recording over the Discover page: cover, title, byline,
// chips and figures, the download control and a menu, then its sections and
// its description; a placeholder while the detail loads and a problem page
// when it cannot be shown.
#pragma once

#include "desktop/data/store/store_catalog.h"
#include "desktop/features/discover/discover_state.h"
#include "shared/core/services/async_value.h"
#include "shared/core/services/registry.h"

#include <QWidget>

namespace vn::discover {

class DiscoverBookPage final : public QWidget {
 public:
  DiscoverBookPage(services::Registry& registry, DiscoverOpen open, QWidget* parent = nullptr);
  // The cover side for the room there is: height − 240 within 140..232.
  static int coverSizeFor(int height, bool narrow);

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void showDetail(const services::AsyncValue<desktopstore::StoreDetailResult>& value);
  void close();
  QWidget* backRow(QWidget* parent);
  QWidget* body(const store::StoreDetail& detail);
  QWidget* problem(desktopstore::StoreDetailStatus status);
  QWidget* skeleton();

  services::Registry& registry_;
  DiscoverOpen open_;
  QWidget* content_ = nullptr;
};

}  // namespace vn::discover
