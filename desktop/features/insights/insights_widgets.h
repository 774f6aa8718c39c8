// Pieces the insights cards share: sticky views that follow the chosen
// range, a pressable row, a headline-number band, and small layout helpers.
#pragma once

#include "desktop/features/insights/insights_state.h"
#include "desktop/features/insights/sticky_async.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QBoxLayout;

namespace vn::insightsscreen {

// A sticky view of the figure `family` for the chosen range; it follows the range.
template <class T>
StickyAsync<T>* rangeSticky(services::Registry& registry, const insights::InsightsStreamFamily<T>& family,
                            typename StickyAsync<T>::DataBuilder data, typename StickyAsync<T>::LoadingBuilder loading,
                            QWidget* parent) {
  auto* sticky = new StickyAsync<T>(registry, family(registry.read(insightsRangeProvider)), std::move(data),
                                    std::move(loading), {}, parent);
  const auto* f = &family;
  registry.watch(insightsRangeProvider, sticky, [sticky, f](const insights::TimeRange& range) { sticky->follow((*f)(range)); });
  return sticky;
}

// Calls `changed` whenever the chosen range's member of `family` changes, following the range.
template <class T>
void followRangeMember(services::Registry& registry, const insights::InsightsStreamFamily<T>& family, QObject* context,
                       std::function<void()> changed) {
  auto subscription = std::make_shared<services::Subscription>();
  const auto* f = &family;
  auto attach = [&registry, subscription, f, context, changed](const insights::TimeRange& range) {
    subscription->cancel();
    *subscription = registry.watch((*f)(range), context, [changed](const auto&) { changed(); });
    // The new member may already hold data, which a watch does not hand over.
    changed();
  };
  attach(registry.read(insightsRangeProvider));
  registry.watch(insightsRangeProvider, context, attach);
}

// The latest data of a stream cell, if it has any.
template <class P>
auto latest(services::Registry& registry, const P& provider) -> decltype(registry.read(provider).value) {
  try {
    return registry.read(provider).value;
  } catch (...) {
    return std::nullopt;
  }
}

// A focusable row that runs an action on a click, Enter or Space.
class PressableRow : public QWidget {
 public:
  PressableRow(std::function<void()> action, QWidget* parent = nullptr);
  void setSelected(bool selected);
  bool selected() const { return selected_; }
  void activate() { if (action_) action_(); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;

 private:
  std::function<void()> action_;
  bool hover_ = false;
  bool selected_ = false;
};

struct KpiCellSpec {
  QString label;
  QString value;
  std::vector<QString> notes;
  std::optional<QString> info;
  QWidget* chart = nullptr;
  QString id;
};

// Headline numbers: four a row from 720 pixels, else two.
class KpiBand final : public QWidget {
 public:
  static constexpr int kWideFrom = 720;
  KpiBand(std::vector<KpiCellSpec> cells, bool bare, QString key, QWidget* parent = nullptr);
  int columns() const { return columns_; }

 protected:
  void resizeEvent(QResizeEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void place();
  std::vector<QWidget*> cells_;
  bool bare_;
  int columns_ = 0;
};

// Bars of the current run beside the best one.
QWidget* makeStreakBars(qint64 current, qint64 best, QWidget* parent);
// A line, `height` high, in the divider colour.
QWidget* makeDivider(QWidget* parent);
QWidget* fixedSpace(int height, QWidget* parent);
// Removes and deletes every item of a layout.
void clearLayout(QBoxLayout* layout);

}  // namespace vn::insightsscreen
