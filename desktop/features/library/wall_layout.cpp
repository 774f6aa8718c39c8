// Wall metrics, rows, runs and lookups.
#include "desktop/features/library/wall_layout.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "desktop/data/library/library_sql.h"

namespace vn::libraryscreen {

using desktoplibrary::LibrarySectionKind;

WallMetrics WallMetrics::of(double width) {
  WallMetrics m;
  m.width = width;
  const bool compact = width < 900;
  m.gap = compact ? 16 : 24;
  // n tiles need n * 150 plus n - 1 gaps, so one gap added to the width allows a plain division.
  // At 1000 that is 1024 / 174, or 5 columns. At 300 it is 316 / 166, or 1, which the clamp raises
  // to 2, with tiles narrower than 150.
  m.columns = std::clamp(static_cast<int>(std::floor((width + m.gap) / (150 + m.gap))), 2, 8);
  // Rounded down so that a row never exceeds the width: at 1000 with 5 columns a tile is 180, and
  // 5 tiles with 4 gaps take 996.
  m.tileWidth = std::floor((width - (m.columns - 1) * m.gap) / m.columns);
  m.rowGap = compact ? 24 : 28;
  return m;
}

double WallHeaderRow::extent() const { return section.kind == LibrarySectionKind::letter ? 74 : 66; }

namespace {

void addCards(std::vector<WallRow>& rows, int start, int count, int columns) {
  // Seven cards in 3 columns give rows of 3, 3 and 1, and a count of 0 gives none. `columns` must
  // be positive or the loop would not end; the metrics keep it at 2 or more.
  for (int k = 0; k < count; k += columns) rows.push_back(WallCardsRow{start + k, std::min(count - k, columns)});
}

// Start, count and kind stay those of the given section; only its key and label change.
LibrarySection asWeek(const LibrarySection& section, const QString& weekLabel) {
  LibrarySection week = section;
  week.key = QStringLiteral("week");
  week.label = weekLabel;
  return week;
}

}  // namespace

// Relies on "today" standing directly before "week". "Today" is stored under the key "week" at
// once, so a following "week" finds it as the last entry: starts 0 and 3 with counts 3 and 5
// become one section with start 0 and count 8.
std::vector<LibrarySection> WallLayout::mergedWeek(const std::vector<LibrarySection>& sections) {
  const QString weekLabel = desktoplibrary::LibrarySql::label(QStringLiteral("week"));
  std::vector<LibrarySection> out;
  for (const LibrarySection& section : sections) {
    const bool recent = section.key == QStringLiteral("today") || section.key == QStringLiteral("week");
    if (recent && !out.empty() && out.back().key == QStringLiteral("week")) {
      out.back().count += section.count;
      out.back().label = weekLabel;
    } else if (section.key == QStringLiteral("today")) {
      out.push_back(asWeek(section, weekLabel));
    } else {
      out.push_back(section);
    }
  }
  return out;
}

WallLayout WallLayout::of(const LibraryListState& state, const WallMetrics& metrics) {
  WallLayout layout;
  layout.metrics_ = metrics;
  const auto& given = state.sections.sections;
  const int sum = std::accumulate(given.begin(), given.end(), 0, [](int acc, const auto& s) { return acc + s.count; });
  // Headers are used only when the counts add up to the total. With sections summing to 38 and a
  // total of 40, two books would have no card, so the flat list is built instead.
  if (!given.empty() && sum == state.total && state.total > 0) {
    for (const LibrarySection& section : mergedWeek(given)) {
      // An empty section gets neither a header nor an entry in sections_.
      if (section.count == 0) continue;
      layout.sections_.push_back(section);
      layout.rows_.push_back(WallHeaderRow{section});
      addCards(layout.rows_, section.start, section.count, metrics.columns);
    }
  } else {
    layout.rows_.push_back(WallSpacerRow{});
    addCards(layout.rows_, 0, state.total, metrics.columns);
  }
  // Comes last because offsets and runs are derived from the finished rows, and the row heights
  // from metrics_.
  layout.finish();
  return layout;
}

double WallLayout::extentOf(int row) const {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return 0;
  const WallRow& r = rows_[static_cast<size_t>(row)];
  if (const auto* header = std::get_if<WallHeaderRow>(&r)) return header->extent();
  if (std::holds_alternative<WallCardsRow>(r)) return metrics_.rowExtent();
  return WallSpacerRow::kExtent;
}

// Stores the top of each row and joins neighbouring card rows into runs. A letter header followed
// by cards has the offsets 0 and 74, and the final sum is the height of the whole wall.
void WallLayout::finish() {
  double sum = 0;
  for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
    offsets_.push_back(sum);
    if (const auto* cards = std::get_if<WallCardsRow>(&rows_[static_cast<size_t>(i)])) {
      // A header ends a run even when the indices go on without a break, because rows on either
      // side of it cannot be found by one division.
      const bool continues = !runs_.empty() && i > 0 &&
                             std::holds_alternative<WallCardsRow>(rows_[static_cast<size_t>(i - 1)]) &&
                             runs_.back().start + runs_.back().count == cards->start;
      if (continues) runs_.back().count += cards->count;
      else runs_.push_back(WallRun{cards->count, i, cards->start});
    }
    sum += extentOf(i);
  }
  extent_ = sum;
}

// Looks at merged sections, so a former "today" is found under "week" and not under its own key.
std::optional<int> WallLayout::headerRowOf(const QString& key) const {
  for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
    const auto* header = std::get_if<WallHeaderRow>(&rows_[static_cast<size_t>(i)]);
    if (header && header->section.key == key) return i;
  }
  return std::nullopt;
}

std::optional<int> WallLayout::rowOfIndex(int index) const {
  for (const WallRun& run : runs_) {
    // Within a run only the last row can be short, so the division is exact. With 3 columns and a
    // run starting at index 0 in row 1, index 5 lies in row 1 + 5 / 3 = 2.
    if (index >= run.start && index < run.start + run.count) return run.firstRow + (index - run.start) / metrics_.columns;
  }
  return std::nullopt;
}

std::optional<LibrarySection> WallLayout::sectionAtOffset(double y) const {
  if (rows_.empty()) return std::nullopt;
  // The last row whose offset is at most y; the first when y lies above all.
  const auto after = std::upper_bound(offsets_.begin(), offsets_.end(), y);
  int row = after == offsets_.begin() ? 0 : static_cast<int>(after - offsets_.begin()) - 1;
  // Walks up from the row at y to the nearest header, which is the section that row belongs to.
  for (; row >= 0; --row) {
    if (const auto* header = std::get_if<WallHeaderRow>(&rows_[static_cast<size_t>(row)])) return header->section;
  }
  // The flat layout has no headers, so there is no section to name.
  if (sections_.empty()) return std::nullopt;
  return sections_.front();
}

}  // namespace vn::libraryscreen
