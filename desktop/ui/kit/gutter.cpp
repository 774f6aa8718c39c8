// The gutter wrapper of shell pages.
#include "desktop/ui/kit/shell_metrics.h"

#include <QHBoxLayout>

namespace vn::kit {

// Wraps one child in equal side margins taken from the shell metrics.
Gutter::Gutter(QWidget* child, QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setSpacing(0);
  layout->addWidget(child);
  refresh();
}

void Gutter::refresh() {
  const int side = static_cast<int>(ShellMetrics::of(this).gutter());
  layout()->setContentsMargins(side, 0, side, 0);
}

// Reads the gutter again before showing, so a width that changed while hidden is picked up.
void Gutter::showEvent(QShowEvent* event) {
  refresh();
  QWidget::showEvent(event);
}

}  // namespace vn::kit
