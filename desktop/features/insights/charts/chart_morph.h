// Moves a chart's values to new data over 460 ms with the chart curve (at
// once under reduced motion): the first values show at once, later ones move
// from what is on screen. Under a page's ledger a keyed chart that is built
// again starts from what its previous build last showed; values set before
// the chart is first shown wait for it, so that it has found its ledger.
#pragma once

#include "desktop/features/insights/charts/chart_values.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QVariantAnimation;
class QWidget;

namespace vn::insightsscreen {

class RevealLedger;

class ChartMorph final : public QObject {
 public:
  ChartMorph(QWidget* owner, std::optional<QString> key);

  void set(ChartValues values);
  // What is on screen now (the target before the chart is first shown); the
  // same object until the next step, so painters can compare by identity.
  const std::shared_ptr<const ChartValues>& current() const { return current_; }
  const ChartValues& target() const { return to_; }
  bool running() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void apply(std::optional<ChartValues> onScreen);
  void step(double t);
  QWidget* owner_;
  std::optional<QString> key_;
  QVariantAnimation* animation_;
  ChartValues from_, to_;
  std::shared_ptr<const ChartValues> current_;
  std::weak_ptr<RevealLedger> ledger_;
  bool shown_ = false;
  bool hasValues_ = false;
};

}  // namespace vn::insightsscreen
