// What screen readers are told about a widget beyond its name: a role of
// its own (an image, a button), left out of the tree altogether, or a live
// region, which is read out when it shows and whenever its name changes.
// Qt has no live-region flag of its own, so a live region carries the
// description "live region" (as the announcer's label does) and raises the
// Alert and NameChanged events itself.
#pragma once

#include <QAccessible>
#include <QStringList>

#include <optional>

class QWidget;

namespace vn::kit {

// A control the kit paints itself tells screen readers what it is, what it
// is in, what they may do with it and, for a slider, where it stands. The
// role given with setSemanticRole still wins over the control's own.
class SemanticControl {
 public:
  struct Value {
    double current = 0;
    double maximum = 0;  // the range starts at 0
    double step = 0;     // 0: any value
  };

  virtual ~SemanticControl() = default;
  virtual QAccessible::Role semanticRole() const = 0;
  virtual void addSemanticState(QAccessible::State& state) const { (void)state; }
  // Names from QAccessibleActionInterface (pressAction, toggleAction).
  virtual QStringList semanticActions() const { return {}; }
  virtual void runSemanticAction(const QString& name) { (void)name; }
  virtual std::optional<Value> semanticValue() const { return std::nullopt; }
  virtual void setSemanticValue(double value) { (void)value; }
};

// Lets screen readers find the controls made from now on.
void installSemanticFactory();
// Tells a screen reader that a control's value moved.
void announceSemanticValue(QWidget* widget, double value);

// Reported with `role` instead of the widget's own.
void setSemanticRole(QWidget* widget, QAccessible::Role role);
// Reported as a heading named `text` (a pane's or a card's title).
void markHeading(QWidget* widget, const QString& text);
// Reported as expandable, expanded or collapsed (a button that folds out).
void setSemanticExpanded(QWidget* widget, bool expanded);
// Reported as selectable and, when `selected`, selected (a tab, a list row).
void setSemanticSelected(QWidget* widget, bool selected);
// Reported as checkable and, when `checked`, checked (a switch, a check box,
// a radio choice, a button that stays pressed).
void setSemanticChecked(QWidget* widget, bool checked);
// Reported with `text` as its value and as its text (the words a painted
// text view shows), so a reader can read it by line and word.
void setSemanticValueText(QWidget* widget, const QString& text);
// Reported as invisible and without text, so readers skip it.
void excludeSemantics(QWidget* widget);
bool semanticsExcluded(const QWidget* widget);
// Marks `widget` as a live region: shown, or renamed with setAccessibleName,
// it raises the events a screen reader reads out.
void setLiveRegion(QWidget* widget, bool live = true);
bool isLiveRegion(const QWidget* widget);

}  // namespace vn::kit
