// What screen readers are told about a widget beyond its name: a role of
// its own (an image, a button), left out of the tree altogether, or a live
// region, which is read out when it shows and whenever its name changes.
// Qt has no live-region flag of its own, so a live region carries the
// description "live region" (as the announcer's label does) and raises the
// Alert and NameChanged events itself.
#pragma once

#include <QAccessible>

class QString;
class QWidget;

namespace vn::kit {

// Reported with `role` instead of the widget's own.
void setSemanticRole(QWidget* widget, QAccessible::Role role);
// Reported as a heading named `text` (a pane's or a card's title).
void markHeading(QWidget* widget, const QString& text);
// Reported as expandable, expanded or collapsed (a button that folds out).
void setSemanticExpanded(QWidget* widget, bool expanded);
// Reported as selectable and, when `selected`, selected (a tab, a list row).
void setSemanticSelected(QWidget* widget, bool selected);
// Reported as invisible and without text, so readers skip it.
void excludeSemantics(QWidget* widget);
bool semanticsExcluded(const QWidget* widget);
// Marks `widget` as a live region: shown, or renamed with setAccessibleName,
// it raises the events a screen reader reads out.
void setLiveRegion(QWidget* widget, bool live = true);
bool isLiveRegion(const QWidget* widget);

}  // namespace vn::kit
