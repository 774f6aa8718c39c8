// Scopes of shell metrics in the widget tree, and the gutter wrapper.
#include "desktop/state/shell_metrics.h"

#include <QEvent>
#include <QHBoxLayout>

#include <cmath>

namespace vn::state {

// Stores shell metrics in a QObject child of a widget, where anything below finds them by walking
// up its parents. A change runs from setMetrics through the changed signal to the gutters, which
// reset their margins.
bool ShellMetrics::differsFrom(const ShellMetrics& other) const {
  if (std::isnan(width) || std::isnan(other.width) || std::isnan(dockInset) || std::isnan(other.dockInset)) {
    return true;
  }
  return width != other.width || dockInset != other.dockInset;
}

ShellMetrics ShellMetrics::of(const QObject* context) {
  if (auto* scope = ShellMetricsScope::find(context)) return scope->metrics();
  return {};
}

ShellMetricsScope::ShellMetricsScope(QWidget* root) : QObject(root) {
  setObjectName(QStringLiteral("vn-shell-metrics"));
}

ShellMetricsScope* ShellMetricsScope::attach(QWidget* root) {
  // Reusing the scope keeps one per widget, so gutters already connected to it keep receiving
  // changes.
  if (auto* existing = root->findChild<ShellMetricsScope*>(QString(), Qt::FindDirectChildrenOnly)) return existing;
  return new ShellMetricsScope(root);
}

ShellMetricsScope* ShellMetricsScope::find(const QObject* context) {
  for (const QObject* o = context; o; o = o->parent()) {
    if (auto* scope = o->findChild<ShellMetricsScope*>(QString(), Qt::FindDirectChildrenOnly)) return scope;
  }
  return nullptr;
}

void ShellMetricsScope::setMetrics(const ShellMetrics& metrics) {
  // Equal metrics are dropped here, sparing a relayout; a NaN width or inset is announced on every
  // call.
  if (!metrics.differsFrom(metrics_)) return;
  metrics_ = metrics;
  emit changed(metrics_);
}

Gutter::Gutter(QWidget* child, QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setSpacing(0);
  layout->addWidget(child);
  follow();
}

bool Gutter::event(QEvent* event) {
  // A gutter is often built before it is placed, so the nearest scope can change with its parent.
  if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) follow();
  return QWidget::event(event);
}

void Gutter::follow() {
  // Dropping the old connection first keeps a former scope from setting the margins.
  disconnect(scopeConnection_);
  if (auto* scope = ShellMetricsScope::find(this)) {
    scopeConnection_ = connect(scope, &ShellMetricsScope::changed, this, &Gutter::apply);
  }
  apply(ShellMetrics::of(this));
}

void Gutter::apply(const ShellMetrics& metrics) {
  const int side = static_cast<int>(metrics.gutter());
  layout()->setContentsMargins(side, 0, side, 0);
}

}  // namespace vn::state
