// Roles, exclusion and live regions through one accessibility factory.
#include "desktop/ui/kit/vn_semantics.h"

#include <QAccessibleWidget>
#include <QEvent>
#include <QVariant>
#include <QWidget>

namespace vn::kit {

namespace {

const char kRole[] = "vnSemanticRole";
const char kExcluded[] = "vnSemanticsExcluded";
const char kLive[] = "vnLiveRegion";
const char kExpanded[] = "vnExpanded";
const char kLiveDescription[] = "live region";

class RoleAccessible final : public QAccessibleWidget {
 public:
  RoleAccessible(QWidget* w, QAccessible::Role role, bool excluded) : QAccessibleWidget(w, role), excluded_(excluded) {}
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    if (excluded_) s.invisible = true;
    const QVariant expanded = widget()->property(kExpanded);
    if (expanded.isValid()) {
      s.expandable = true;
      s.expanded = expanded.toBool();
      s.collapsed = !expanded.toBool();
    }
    return s;
  }
  QString text(QAccessible::Text t) const override { return excluded_ ? QString() : QAccessibleWidget::text(t); }

 private:
  bool excluded_;
};

QAccessibleInterface* roleFactory(const QString&, QObject* object) {
  if (!object || !object->isWidgetType()) return nullptr;
  const bool excluded = object->property(kExcluded).toBool();
  const QVariant role = object->property(kRole);
  if (!excluded && !role.isValid() && !object->property(kExpanded).isValid()) return nullptr;
  const QAccessible::Role fallback =
      object->property(kExpanded).isValid() ? QAccessible::Button : QAccessible::NoRole;
  const auto r = role.isValid() ? static_cast<QAccessible::Role>(role.toInt()) : fallback;
  return new RoleAccessible(static_cast<QWidget*>(object), r, excluded);
}

void installFactory() {
  static const bool installed = [] {
    QAccessible::installFactory(roleFactory);
    return true;
  }();
  (void)installed;
}

// Raises the events a screen reader reads out when a live region shows.
class LiveRegionWatch final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched->property(kLive).toBool()) {
      QAccessibleEvent alert(watched, QAccessible::Alert);
      QAccessible::updateAccessibility(&alert);
      QAccessibleEvent named(watched, QAccessible::NameChanged);
      QAccessible::updateAccessibility(&named);
    }
    return false;
  }
};

}  // namespace

void setSemanticRole(QWidget* widget, QAccessible::Role role) {
  installFactory();
  widget->setProperty(kRole, static_cast<int>(role));
}

void excludeSemantics(QWidget* widget) {
  installFactory();
  widget->setProperty(kExcluded, true);
}

void setSemanticExpanded(QWidget* widget, bool expanded) {
  installFactory();
  const QVariant before = widget->property(kExpanded);
  widget->setProperty(kExpanded, expanded);
  if (before.isValid() && before.toBool() != expanded) {
    QAccessible::State changed;
    changed.expanded = true;
    changed.collapsed = true;
    QAccessibleStateChangeEvent event(widget, changed);
    QAccessible::updateAccessibility(&event);
  }
}

bool semanticsExcluded(const QWidget* widget) { return widget->property(kExcluded).toBool(); }

void setLiveRegion(QWidget* widget, bool live) {
  if (live == isLiveRegion(widget)) return;
  widget->setProperty(kLive, live);
  widget->setAccessibleDescription(live ? QString::fromLatin1(kLiveDescription) : QString());
  if (live) {
    widget->installEventFilter(new LiveRegionWatch(widget));
  } else {
    for (auto* watch : widget->findChildren<LiveRegionWatch*>(QString(), Qt::FindDirectChildrenOnly)) delete watch;
  }
}

bool isLiveRegion(const QWidget* widget) { return widget->property(kLive).toBool(); }

}  // namespace vn::kit
