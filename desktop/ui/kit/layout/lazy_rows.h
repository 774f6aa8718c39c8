// A column of equal-height rows that exist as widgets only while they are in
// or near the view of the scroll areas around it, so a list of thousands
// costs what one screenful costs.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <vector>


namespace vn::kit {

class LazyRows final : public QWidget {
 public:
  // Builds the widget of row `index` as a child of `parent`.
  using Make = std::function<QWidget*(int index, QWidget* parent)>;
  // Rows built beyond each edge of the view, so a short scroll or a Tab
  // finds its row ready.
  static constexpr int kOverscan = 3;

  LazyRows(int rowHeight, Make make, QWidget* parent = nullptr);

  // Lets every row go; the rows of the new count are built as they come
  // into view.
  void setCount(int count);
  int count() const { return count_; }
  int rowHeight() const { return rowHeight_; }
  // The built row of `index`, or none.
  QWidget* row(int index) const;
  // The indices of the rows built now, in order.
  std::vector<int> built() const;
  // Builds row `index` again if it is built now (its look changed).
  void remake(int index);
  // Builds again every row built now.
  void remakeAll();
  // Builds the rows in view now (they are otherwise built as the view moves).
  void sync();
  // Scrolls the nearest scroll area around the rows to show row `index` and
  // answers its widget, built now if it was not (for a key that jumps to a
  // row far off, as End does). None for an index out of range.
  QWidget* reveal(int index);

  QSize sizeHint() const override;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QRect shownArea() const;
  void followScrollAreas();  // and every other ancestor
  void place(int index, QWidget* row) const;
  QWidget* build(int index);
  void drop(QWidget* row) const;
  int indexHolding(const QWidget* widget) const;
  void orderTabs();

  int rowHeight_;
  Make make_;
  int count_ = 0;
  std::map<int, QWidget*> rows_;
  // The rows' place in the focus chain: rows built later are chained after
  // it in index order, not at the end of the window's chain.
  QWidget* anchor_;
  // The widgets around the rows, whose moves and sizes change what shows.
  std::vector<QPointer<QWidget>> followed_;
  bool syncing_ = false;
};

}  // namespace vn::kit
