// The gutter wrapper of shell pages.
#include "desktop/ui/kit/layout/shell_metrics.h"

#include <QHBoxLayout>

#include <algorithm>

namespace vn::kit {

// Pads its child on both sides by the gutter read from ShellMetrics, first when built and again on
// each show, as the metrics above it may differ by then.
Gutter::Gutter(QWidget* child, QWidget* parent) : Gutter(child, 0, parent) {}

Gutter::Gutter(QWidget* child, int inset, QWidget* parent) : QWidget(parent), inset_(inset) {
  auto* layout = new QHBoxLayout(this);
  layout->setSpacing(0);
  layout->addWidget(child);
  refresh();
}

void Gutter::refresh() {
  // At width 1440 the gutter is 32, so an inset of 12 leaves 20.
  const int side = std::max(0, static_cast<int>(ShellMetrics::of(this).gutter()) - inset_);
  layout()->setContentsMargins(side, 0, side, 0);
}

void Gutter::showEvent(QShowEvent* event) {
  refresh();
  QWidget::showEvent(event);
}

}  // namespace vn::kit
