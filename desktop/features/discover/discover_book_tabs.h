// The lower half of a catalogue book's page: one panel with three tabs, the
// sections with who reads them, the description with the facts, and the
// other recordings of the same work, each with a sample and a download
// control. A row of another recording opens it in place of this one.
#pragma once

#include "desktop/data/store/store_recordings.h"
#include "shared/core/services/registry.h"
#include "shared/core/store/store_detail.h"

#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

class QVBoxLayout;

namespace vn::discover {

class CategoryTab;

enum class DiscoverBookTab { sections, about, recordings };

// The sections as a table: number, title, reader and length; below 520 px
// the reader moves under the title and its column goes.
class SectionsTable final : public QWidget {
 public:
  static constexpr int kCompactBelow = 520;
  explicit SectionsTable(store::StoreDetail detail, QWidget* parent = nullptr);
  bool compact() const { return compact_.value_or(false); }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void build(bool compact);
  store::StoreDetail detail_;
  QVBoxLayout* column_ = nullptr;
  std::optional<bool> compact_;
};

// The recordings of the same work as a table: sample, reader, kind, length,
// year and download; below 620 px kind and year go and the download column
// narrows from 168 to 136.
class RecordingsTable final : public QWidget {
 public:
  static constexpr int kWideFrom = 620;
  RecordingsTable(services::Registry& registry, store::StoreDetail detail, QWidget* parent = nullptr);
  bool wide() const { return wide_.value_or(true); }
  void setGroup(const services::AsyncValue<desktopstore::StoreRecordingGroup>& group);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void build();
  services::Registry& registry_;
  store::StoreDetail detail_;
  std::optional<desktopstore::StoreRecordingGroup> group_;
  QVBoxLayout* column_ = nullptr;
  std::optional<bool> wide_;
};

class DiscoverBookTabs final : public QWidget {
 public:
  DiscoverBookTabs(services::Registry& registry, store::StoreDetail detail, QWidget* parent = nullptr);
  DiscoverBookTab current() const { return current_; }
  void select(DiscoverBookTab tab);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  services::Registry& registry_;
  DiscoverBookTab current_ = DiscoverBookTab::sections;
  std::vector<QPointer<CategoryTab>> tabs_;
  // One page per tab; only the selected one is shown, so the panel is as tall as it.
  std::vector<QWidget*> pages_;
};

}  // namespace vn::discover
