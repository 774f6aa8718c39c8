// Roles, exclusion and live regions through one accessibility factory.
#include "desktop/ui/kit/access/vn_semantics.h"

#include <QAccessibleWidget>
#include <QEvent>
#include <QVariant>
#include <QWidget>

#include <algorithm>

namespace vn::kit {

namespace {

// Lets widgets report roles, states, values and exclusion that their Qt class does not provide.
// Setters store what they are given as dynamic properties on the widget, and RoleAccessible reads
// those properties, or the widget's SemanticControl side, whenever a reader asks. roleFactory
// builds that interface only for widgets that have something to report, so the first property
// given may require dropping an interface Qt has already cached; later changes of a state or value
// text raise an event instead. Live regions stand apart: they keep whatever interface they have
// and use a description and an event filter.
const char kRole[] = "vnSemanticRole";
const char kExcluded[] = "vnSemanticsExcluded";
const char kLive[] = "vnLiveRegion";
const char kExpanded[] = "vnExpanded";
const char kSelected[] = "vnSelected";
const char kChecked[] = "vnChecked";
const char kValueText[] = "vnValueText";
const char kLiveDescription[] = "live region";

// Tests whether a property was ever set, not whether it is true: a widget given expanded = false
// is still expandable and needs the role interface.
bool hasStateProperty(const QObject* object) {
  return object->property(kExpanded).isValid() || object->property(kSelected).isValid() ||
         object->property(kChecked).isValid() || object->property(kValueText).isValid();
}

// Reads the role and states from the widget's properties and, for the kit's
// own controls, from the control each time, so a role or state given after
// the interface was made still counts.
class RoleAccessible final : public QAccessibleWidget,
                             public QAccessibleValueInterface,
                             public QAccessibleTextInterface {
 public:
  explicit RoleAccessible(QWidget* w) : QAccessibleWidget(w) {}
  // The first match wins: a role given explicitly, then exclusion, then the control's own role. An
  // excluded widget with an explicit role thus keeps that role, though it is still invisible and
  // without text. A widget with only expanded, selected or checked set becomes a button; a value
  // text alone does not change its role.
  QAccessible::Role role() const override {
    const QVariant role = widget()->property(kRole);
    if (role.isValid()) return static_cast<QAccessible::Role>(role.toInt());
    if (excluded()) return QAccessible::NoRole;
    if (auto* c = control()) return c->semanticRole();
    const QObject* w = widget();
    if (w->property(kExpanded).isValid() || w->property(kSelected).isValid() || w->property(kChecked).isValid())
      return QAccessible::Button;
    return QAccessibleWidget::role();
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    if (excluded()) s.invisible = true;
    // The control writes its states before the properties are applied, so a property overrides it:
    // after setSemanticChecked(widget, false) the widget reads as unchecked even if the control
    // set checked.
    if (auto* c = control()) c->addSemanticState(s);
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
    const QVariant checked = widget()->property(kChecked);
    if (checked.isValid()) {
      s.checkable = true;
      s.checked = checked.toBool();
      // A button that stays down is read as pressed.
      if (role() == QAccessible::Button) s.pressed = checked.toBool();
    }
    return s;
  }
  QString text(QAccessible::Text t) const override {
    if (excluded()) return {};
    // For the value, a text given with setSemanticValueText comes first, then the accessible
    // description of a control that has a value, then the bare number. A control at 0.5 without a
    // description is read as "0.5". Other kinds of text come from QAccessibleWidget.
    if (t == QAccessible::Value && widget()->property(kValueText).isValid())
      return widget()->property(kValueText).toString();
    if (t == QAccessible::Value && control()) {
      if (const auto v = control()->semanticValue()) {
        const QString said = widget()->accessibleDescription();
        return said.isEmpty() ? QString::number(v->current) : said;
      }
    }
    return QAccessibleWidget::text(t);
  }
  QStringList actionNames() const override {
    QStringList names;
    if (auto* c = control(); c && !excluded()) {
      names = c->semanticActions();
      // A checkable control toggles where a plain one is pressed.
      if (widget()->property(kChecked).isValid()) names.replaceInStrings(pressAction(), toggleAction());
    }
    return names + QAccessibleWidget::actionNames();
  }
  void doAction(const QString& name) override {
    // Press and toggle both reach the control as press, so a control needs to handle just that one
    // name. Checking against actionNames() refuses an action that is not on offer, as for an
    // excluded control. All else falls to the base class.
    if (control() && actionNames().contains(name) && (name == pressAction() || name == toggleAction())) {
      control()->runSemanticAction(pressAction());
      return;
    }
    QAccessibleWidget::doAction(name);
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    // The interfaces are offered only while there is something behind them: a value when the
    // control reports one, text when a value text was set. A reader would otherwise take any kit
    // control for a slider.
    if (type == QAccessible::ValueInterface && control() && control()->semanticValue())
      return static_cast<QAccessibleValueInterface*>(this);
    if (type == QAccessible::TextInterface && widget()->property(kValueText).isValid())
      return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QVariant currentValue() const override { return value().current; }
  void setCurrentValue(const QVariant& value) override {
    // A disabled widget ignores the request. The number is passed on without being limited to the
    // range, so that is up to the control.
    if (auto* c = control(); c && widget()->isEnabled()) c->setSemanticValue(value.toDouble());
  }
  QVariant maximumValue() const override { return value().maximum; }
  QVariant minimumValue() const override { return 0.0; }
  QVariant minimumStepSize() const override { return value().step; }

  // Read only: no selection, the caret at the start.
  void selection(int, int* start, int* end) const override { *start = *end = 0; }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  QString text(int start, int end) const override {
    // Both ends are limited to the text and a negative end means up to its end. For "Hello", (1,
    // 99) gives "ello", and (4, 2) gives an empty string, because end is raised to start.
    const QString all = shownText();
    start = std::clamp(start, 0, int(all.size()));
    end = end < 0 ? int(all.size()) : std::clamp(end, start, int(all.size()));
    return all.mid(start, end - start);
  }
  int characterCount() const override { return int(shownText().size()); }
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int offset, int* start, int* end) const override {
    *start = *end = offset;
    return {};
  }

 private:
  bool excluded() const { return widget()->property(kExcluded).toBool(); }
  QString shownText() const { return widget()->property(kValueText).toString(); }
  SemanticControl::Value value() const {
    auto* c = control();
    const auto v = c ? c->semanticValue() : std::nullopt;
    // With no control or no value, all fields read as 0, so the value methods need no check of
    // their own.
    return v.value_or(SemanticControl::Value{});
  }
  // Asked each time: while the widget is being destroyed its control part
  // is gone first, and a reader asking then is told about a plain widget.
  SemanticControl* control() const { return dynamic_cast<SemanticControl*>(widget()); }
};

QAccessibleInterface* roleFactory(const QString&, QObject* object) {
  if (!object || !object->isWidgetType()) return nullptr;
  // Any one of these is enough. The properties are read when the interface is built, which is why
  // the setters store a property before they drop the old interface.
  const bool given = dynamic_cast<SemanticControl*>(object) || object->property(kExcluded).toBool() || object->property(kRole).isValid() ||
                     hasStateProperty(object);
  return given ? new RoleAccessible(static_cast<QWidget*>(object)) : nullptr;
}

// Qt builds and keeps a widget's interface as soon as its name is set (even
// with no screen reader running), so one made before a role or state was
// given here is dropped, and the next query builds it again through the
// factory.
void dropStaleInterface(QWidget* widget) {
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
  // A RoleAccessible is kept, since it reads the properties anew at each question; only an
  // interface of another kind would miss them.
  if (iface && !dynamic_cast<RoleAccessible*>(iface)) QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
}

void installFactory() { installSemanticFactory(); }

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
    // Returning false lets the widget still handle its own show event.
    return false;
  }
};

}  // namespace

void installSemanticFactory() {
  // The static is initialised once per process, so the setters can call this each time at no real
  // cost.
  static const bool installed = [] {
    QAccessible::installFactory(roleFactory);
    return true;
  }();
  (void)installed;
}

void announceSemanticValue(QWidget* widget, double value) {
  if (!QAccessible::isActive()) return;
  QAccessibleValueChangeEvent event(widget, value);
  QAccessible::updateAccessibility(&event);
}

void setSemanticRole(QWidget* widget, QAccessible::Role role) {
  installFactory();
  widget->setProperty(kRole, static_cast<int>(role));
  dropStaleInterface(widget);
}

void markHeading(QWidget* widget, const QString& text) {
  // Setting the name can make Qt build a plain interface; setSemanticRole then drops it.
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
  // Has to be read before the write below, or the old and new values would always agree and no
  // change would be reported.
  const QVariant before = widget->property(name);
  widget->setProperty(name, value);
  // The first value turns the widget into one with this state, so its interface is rebuilt and no
  // event is raised. Calls with true, true, false therefore rebuild, do nothing, then raise one
  // state change.
  if (!before.isValid()) return dropStaleInterface(widget);
  if (before.toBool() == value) return;
  QAccessibleStateChangeEvent event(widget, changed);
  QAccessible::updateAccessibility(&event);
}

}  // namespace

void setSemanticExpanded(QWidget* widget, bool expanded) {
  // These flags name the states that flipped, not their new values; a reader gets those from
  // state(). Expanded and collapsed are opposites there, so both change together.
  QAccessible::State changed;
  changed.expanded = true;
  changed.collapsed = true;
  setStateProperty(widget, kExpanded, expanded, changed);
}

void setSemanticValueText(QWidget* widget, const QString& text) {
  installFactory();
  const QVariant before = widget->property(kValueText);
  widget->setProperty(kValueText, text);
  if (!before.isValid()) return dropStaleInterface(widget);
  // Painted views may set the same words again; only a real change is told, and only while a
  // reader is listening. The property is already stored by then, so a reader that starts later
  // finds the present text.
  if (before.toString() == text || !QAccessible::isActive()) return;
  QAccessibleValueChangeEvent event(widget, text);
  QAccessible::updateAccessibility(&event);
}

void setSemanticChecked(QWidget* widget, bool checked) {
  QAccessible::State changed;
  changed.checked = true;
  // state() reports a checked button as pressed too, so both flags move together.
  changed.pressed = true;
  setStateProperty(widget, kChecked, checked, changed);
}

void setSemanticSelected(QWidget* widget, bool selected) {
  QAccessible::State changed;
  changed.selected = true;
  setStateProperty(widget, kSelected, selected, changed);
}

bool semanticsExcluded(const QWidget* widget) { return widget->property(kExcluded).toBool(); }

void setLiveRegion(QWidget* widget, bool live) {
  // Marking a live region twice would otherwise install a second filter, and each show would be
  // read out twice.
  if (live == isLiveRegion(widget)) return;
  widget->setProperty(kLive, live);
  widget->setAccessibleDescription(live ? QString::fromLatin1(kLiveDescription) : QString());
  if (live) {
    // The watch is a child of the widget it filters, so it is destroyed along with it.
    widget->installEventFilter(new LiveRegionWatch(widget));
  } else {
    for (auto* watch : widget->findChildren<LiveRegionWatch*>(QString(), Qt::FindDirectChildrenOnly)) delete watch;
  }
}

bool isLiveRegion(const QWidget* widget) { return widget->property(kLive).toBool(); }

}  // namespace vn::kit
