// A painted table told to screen readers as a table: its rows and cells, the
// column titles as the columns' descriptions, so a reader can walk it cell by
// cell instead of hearing one name for the whole.
#pragma once

#include <QStringList>

#include <functional>
#include <vector>

class QWidget;

namespace vn::kit {

struct AccessibleGrid {
  QStringList columns;
  std::vector<QStringList> rows;
};

// Reports `widget` as a table of what `grid` gives at the time of asking; the
// widget's own children are left out of the accessibility tree.
void setAccessibleGrid(QWidget* widget, std::function<AccessibleGrid()> grid);

}  // namespace vn::kit
