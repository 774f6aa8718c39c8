// One catalogue recording over the Discover page: cover, title, byline,
// chips and figures, the download control and a menu, then its sections and
// its description; a placeholder while the detail loads and a problem page
// when it cannot be shown.
#pragma once

#include "desktop/data/store/store_catalog.h"
#include "desktop/features/book/book_header.h"
#include "desktop/features/discover/discover_state.h"
#include "shared/core/services/async_value.h"
#include "shared/core/services/registry.h"

#include <QUrl>
#include <QWidget>

#include <optional>

namespace vn::discover {

// The catalogue's page of a recording when its address is an http or https
// URL with a host; none for anything else.
std::optional<QUrl> catalogPageUrl(const std::optional<QString>& address);

class DiscoverBookPage final : public QWidget {
 public:
  DiscoverBookPage(services::Registry& registry, DiscoverOpen open, QWidget* parent = nullptr);
  // Shows another recording in this page: its content is built afresh (first
  // tab, scrolled to the top) while the page, and the focus it holds, stay.
  void showRecording(DiscoverOpen open);
  const DiscoverOpen& recording() const { return open_; }
  // Narrow, short and the cover size of the loaded page as laid out now.
  const std::optional<bookscreen::BookLayout>& bookLayout() const { return layout_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void showDetail(const services::AsyncValue<desktopstore::StoreDetailResult>& value);
  void close();
  QWidget* backRow(QWidget* parent);
  QWidget* body(const store::StoreDetail& detail);
  QWidget* problem(desktopstore::StoreDetailStatus status);
  QWidget* skeleton();

  services::Registry& registry_;
  bookscreen::BookLayout measure() const;

  DiscoverOpen open_;
  services::Subscription detailWatch_;
  QWidget* content_ = nullptr;
  services::AsyncValue<desktopstore::StoreDetailResult> shown_;
  std::optional<bookscreen::BookLayout> layout_;
};

}  // namespace vn::discover
