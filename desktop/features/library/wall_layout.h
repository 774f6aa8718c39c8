// The geometry of the library's wall of covers for one width, and its rows
// (section headers, rows of cards, a spacer) for one list state, with the
// lookups between entry indexes, rows and scroll offsets.
#pragma once

#include <optional>
#include <variant>
#include <vector>

#include "desktop/data/library/library_records.h"

namespace vn::libraryscreen {

using desktoplibrary::LibraryListState;
using desktoplibrary::LibrarySection;

struct WallMetrics {
  static constexpr double kCaptionGap = 10;
  static constexpr double kCaptionHeight = 74;

  double width = 0;
  int columns = 2;
  double gap = 24;
  double rowGap = 28;
  double tileWidth = 0;

  double rowExtent() const { return tileWidth + kCaptionGap + kCaptionHeight + rowGap; }
  // Everything follows from the width.
  bool operator==(const WallMetrics& other) const { return width == other.width; }

  static WallMetrics of(double width);
};

struct WallHeaderRow {
  LibrarySection section;
  double extent() const;
};
struct WallCardsRow {
  int start = 0;
  int count = 0;
};
struct WallSpacerRow {
  static constexpr double kExtent = 24;
};
using WallRow = std::variant<WallHeaderRow, WallCardsRow, WallSpacerRow>;

// A block of consecutive cards rows holding consecutive entries.
struct WallRun {
  int count = 0;
  int firstRow = 0;
  int start = 0;
};

class WallLayout {
 public:
  static WallLayout of(const LibraryListState& state, const WallMetrics& metrics);

  const std::vector<WallRow>& rows() const { return rows_; }
  const std::vector<LibrarySection>& sections() const { return sections_; }
  const WallMetrics& metrics() const { return metrics_; }
  const std::vector<double>& offsets() const { return offsets_; }
  const std::vector<WallRun>& runs() const { return runs_; }
  double extent() const { return extent_; }
  double extentOf(int row) const;

  std::optional<int> headerRowOf(const QString& key) const;
  std::optional<int> rowOfIndex(int index) const;
  // The section whose header is nearest at or above wall offset `y`.
  std::optional<LibrarySection> sectionAtOffset(double y) const;

  // The sections as the wall heads them: "Today" folds into "This week".
  static std::vector<LibrarySection> mergedWeek(const std::vector<LibrarySection>& sections);

 private:
  void finish();
  std::vector<WallRow> rows_;
  std::vector<LibrarySection> sections_;
  WallMetrics metrics_;
  std::vector<double> offsets_;
  std::vector<WallRun> runs_;
  double extent_ = 0;
};

}  // namespace vn::libraryscreen
