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
const char kSelected[] = "vnSelected";
const char kLiveDescription[] = "live region";

// Reads the role and states from the widget's properties each time, so a
// role or state given after the interface was made still counts.
class RoleAccessible final : public QAccessibleWidget {
 public:
  explicit RoleAccessible(QWidget* w) : QAccessibleWidget(w) {}
  QAccessible::Role role() const override {
    const QVariant role = widget()->property(kRole);
    if (role.isValid()) return static_cast<QAccessible::Role>(role.toInt());
    const bool stated = widget()->property(kExpanded).isValid() || widget()->property(kSelected).isValid();
    if (stated) return QAccessible::Button;
    return excluded() ? QAccessible::NoRole : QAccessibleWidget::role();
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    if (excluded()) s.invisible = true;
    const QVariant expanded = widget()->property(kExpanded);
    if (expanded.isValid()) {
      s.expandable = true;
      s.expanded = expanded.toBool();
      s.collapsed = !expanded.toBool();
    }
    const QVariant selected = widget()->property(kSelected);
    if (selected.isValid()) {
      s.selectable = true;
      s.selected = selected.toBool();
    }
    return s;
  }
  QString text(QAccessible::Text t) const override { return excluded() ? QString() : QAccessibleWidget::text(t); }

 private:
  bool excluded() const { return widget()->property(kExcluded).toBool(); }
};

QAccessibleInterface* roleFactory(const QString&, QObject* object) {
  if (!object || !object->isWidgetType()) return nullptr;
  const bool given = object->property(kExcluded).toBool() || object->property(kRole).isValid() ||
                     object->property(kExpanded).isValid() || object->property(kSelected).isValid();
  return given ? new RoleAccessible(static_cast<QWidget*>(object)) : nullptr;
}

// Qt builds and keeps a widget's interface as soon as its name is set (even
// with no screen reader running), so one made before a role or state was
// given here is dropped, and the next query builds it again through the
// factory.
void dropStaleInterface(QWidget* widget) {
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
  if (iface && !dynamic_cast<RoleAccessible*>(iface)) QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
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
  dropStaleInterface(widget);
}

void markHeading(QWidget* widget, const QString& text) {
  widget->setAccessibleName(text);
  setSemanticRole(widget, QAccessible::Heading);
}

void excludeSemantics(QWidget* widget) {
  installFactory();
  widget->setProperty(kExcluded, true);
  dropStaleInterface(widget);
}

namespace {

// Keeps a boolean state on `widget` and tells a screen reader when it flips.
void setStateProperty(QWidget* widget, const char* name, bool value, QAccessible::State changed) {
  installFactory();
  const QVariant before = widget->property(name);
  widget->setProperty(name, value);
  if (!before.isValid()) return dropStaleInterface(widget);
  if (before.toBool() == value) return;
  QAccessibleStateChangeEvent event(widget, changed);
  QAccessible::updateAccessibility(&event);
}

}  // namespace

void setSemanticExpanded(QWidget* widget, bool expanded) {
  QAccessible::State changed;
  changed.expanded = true;
  changed.collapsed = true;
  setStateProperty(widget, kExpanded, expanded, changed);
}

void setSemanticSelected(QWidget* widget, bool selected) {
  QAccessible::State changed;
  changed.selected = true;
  setStateProperty(widget, kSelected, selected, changed);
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
