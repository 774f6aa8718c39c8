// The table and cell interfaces over a painted grid.
#include "desktop/ui/kit/access/accessible_grid.h"

#include "desktop/ui/kit/access/vn_semantics.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QObject>
#include <QWidget>

#include <map>
#include <utility>

namespace vn::kit {

namespace {

// Presents a painted widget to screen readers as a table whose content is fetched anew for each
// question. setAccessibleGrid hangs a callback on the widget as a child object, and gridFactory
// builds a table interface just for widgets that carry such a child. The table interface calls
// back for its counts, titles and texts, and makes cell interfaces on demand, kept by row and
// column. A cell holds only its position and asks the table for everything that can change. The
// callback has to be in place before the widget's interface is queried, or the factory declines
// the widget.
const char kSourceName[] = "vn-accessible-grid";

// Holds the grid's source as a child of the widget, where the factory finds it.
class GridSource final : public QObject {
 public:
  GridSource(std::function<AccessibleGrid()> grid, QObject* parent) : QObject(parent), grid(std::move(grid)) {
    setObjectName(QString::fromLatin1(kSourceName));
  }
  std::function<AccessibleGrid()> grid;
};

// GridSource declares no Q_OBJECT, so the object name, not the type, is what singles it out among
// the widget's children. Looking at direct children only keeps the source of a grid nested deeper
// from being taken for this widget's own.
GridSource* sourceOf(const QObject* object) {
  return object->findChild<GridSource*>(QString::fromLatin1(kSourceName), Qt::FindDirectChildrenOnly);
}

class GridAccessible;

// One cell: no object of its own, named by its text.
class CellAccessible final : public QAccessibleInterface, public QAccessibleTableCellInterface {
 public:
  // The table is a plain pointer, not owned. It stays valid because the table's destructor deletes
  // the cells it registered.
  CellAccessible(const GridAccessible* table, int row, int column) : table_(table), row_(row), column_(column) {}

  bool isValid() const override { return true; }
  QObject* object() const override { return nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* parent() const override;
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QString text(QAccessible::Text t) const override;
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override;
  QAccessible::Role role() const override { return QAccessible::Cell; }
  QAccessible::State state() const override {
    QAccessible::State s;
    s.readOnly = true;
    return s;
  }
  // The caller casts the void pointer straight back to the table-cell interface, so it must
  // already point at that base. With two bases, a bare `this` would be the wrong address.
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::TableCellInterface ? static_cast<QAccessibleTableCellInterface*>(this) : nullptr;
  }

  bool isSelected() const override { return false; }
  QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
  QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
  int columnIndex() const override { return column_; }
  int rowIndex() const override { return row_; }
  int columnExtent() const override { return 1; }
  int rowExtent() const override { return 1; }
  QAccessibleInterface* table() const override { return parent(); }

 private:
  const GridAccessible* table_;
  int row_;
  int column_;
};

class GridAccessible final : public QAccessibleWidget, public QAccessibleTableInterface {
 public:
  explicit GridAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Table) {}
  ~GridAccessible() override {
    // Qt's accessibility cache owns the registered cells and would keep them after the table is
    // gone, each with a dangling table_. Deleting by id removes them from that cache as well.
    for (const auto& [key, id] : cells_) QAccessible::deleteAccessibleInterface(id);
  }

  // Runs the callback on every call, so one question from a reader can run it several times: it
  // should be cheap and free of side effects. Without a source, or with an empty callback, the
  // table has no rows and no columns.
  AccessibleGrid grid() const {
    GridSource* source = sourceOf(widget());
    return source && source->grid ? source->grid() : AccessibleGrid{};
  }

  int childCount() const override { return rowCount() * columnCount(); }
  QAccessibleInterface* child(int index) const override {
    // Cells are numbered row by row. With 3 columns, index 7 is row 7 / 3 = 2, column 7 % 3 = 1,
    // and indexOfChild turns that back into 2 * 3 + 1 = 7. The zero check keeps the division valid
    // for an empty grid.
    const int columns = columnCount();
    if (index < 0 || columns == 0 || index >= childCount()) return nullptr;
    return cellAt(index / columns, index % columns);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    const auto* cell = dynamic_cast<const CellAccessible*>(child);
    if (!cell) return -1;
    return cell->rowIndex() * columnCount() + cell->columnIndex();
  }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::TableInterface ? static_cast<QAccessibleTableInterface*>(this)
                                               : QAccessibleWidget::interface_cast(type);
  }

  QAccessibleInterface* caption() const override { return nullptr; }
  QAccessibleInterface* summary() const override { return nullptr; }
  QAccessibleInterface* cellAt(int row, int column) const override {
    // The bounds are checked against the present grid before the map is consulted, so a cell made
    // while the grid was larger is not handed out after it shrinks. It stays in cells_ and is used
    // again if the grid grows back.
    if (row < 0 || column < 0 || row >= rowCount() || column >= columnCount()) return nullptr;
    const auto key = std::make_pair(row, column);
    auto it = cells_.find(key);
    if (it == cells_.end()) {
      auto* cell = new CellAccessible(this, row, column);
      // Registering hands the cell to Qt's cache; the map keeps only the id. Asking twice for one
      // position therefore gives the same interface.
      it = cells_.emplace(key, QAccessible::registerAccessibleInterface(cell)).first;
    }
    return QAccessible::accessibleInterface(it->second);
  }
  int selectedCellCount() const override { return 0; }
  QList<QAccessibleInterface*> selectedCells() const override { return {}; }
  QString columnDescription(int column) const override { return grid().columns.value(column); }
  QString rowDescription(int) const override { return {}; }
  int selectedColumnCount() const override { return 0; }
  int selectedRowCount() const override { return 0; }
  int columnCount() const override { return static_cast<int>(grid().columns.size()); }
  int rowCount() const override { return static_cast<int>(grid().rows.size()); }
  QList<int> selectedColumns() const override { return {}; }
  QList<int> selectedRows() const override { return {}; }
  bool isColumnSelected(int) const override { return false; }
  bool isRowSelected(int) const override { return false; }
  bool selectRow(int) override { return false; }
  bool selectColumn(int) override { return false; }
  bool unselectRow(int) override { return false; }
  bool unselectColumn(int) override { return false; }
  void modelChange(QAccessibleTableModelChangeEvent*) override {}

  QString cellText(int row, int column) const {
    const AccessibleGrid g = grid();
    // A reader may still hold a cell whose row has gone, so the row is checked again here. value()
    // gives an empty string where a row has fewer texts than there are columns.
    if (row < 0 || row >= static_cast<int>(g.rows.size())) return {};
    return g.rows[static_cast<size_t>(row)].value(column);
  }

 private:
  mutable std::map<std::pair<int, int>, QAccessible::Id> cells_;
};

QAccessibleInterface* CellAccessible::parent() const { return const_cast<GridAccessible*>(table_); }
QString CellAccessible::text(QAccessible::Text t) const {
  if (t == QAccessible::Name) return table_->cellText(row_, column_);
  if (t == QAccessible::Description) return table_->columnDescription(column_);
  return {};
}
// An AccessibleGrid carries texts and no geometry, so a cell reports the rectangle of the whole
// table.
QRect CellAccessible::rect() const { return table_->rect(); }

QAccessibleInterface* gridFactory(const QString&, QObject* object) {
  // Returning null leaves the object to the other factories and to Qt's default. The widget check
  // also makes the static_cast below valid.
  if (!object || !object->isWidgetType() || !sourceOf(object)) return nullptr;
  return new GridAccessible(static_cast<QWidget*>(object));
}

}  // namespace

void setAccessibleGrid(QWidget* widget, std::function<AccessibleGrid()> grid) {
  static const bool installed = [] {
    QAccessible::installFactory(gridFactory);
    return true;
  }();
  (void)installed;
  // The old source goes first: both bear the same name, and sourceOf could otherwise still find
  // the old one.
  if (GridSource* old = sourceOf(widget)) delete old;
  new GridSource(std::move(grid), widget);
  // Reaches descendants at any depth, but only those that exist at this moment.
  for (QWidget* part : widget->findChildren<QWidget*>()) excludeSemantics(part);
  // An interface built before the source was attached is of another kind and is dropped, so that
  // the next query reaches gridFactory. A GridAccessible can stay, since it looks up the source at
  // each call and so picks up the new one.
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
  if (iface && !dynamic_cast<GridAccessible*>(iface)) QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
}

}  // namespace vn::kit
