// The open reader, the slots of screens the shell does not host yet, and
// the typing check.
#include "desktop/state/shell_slots.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "desktop/state/corner_flyout.h"
#include "desktop/state/reader_open.h"
#include "shared/features/analytics/day_rollover.h"

namespace vn::state {

// Defines the providers of the open reader, the corner flyout and the day refresh, and tells
// whether keyboard focus lies in an editable field.
const services::NotifierProvider<ReaderOpenNotifier> readerOpenProvider{
    "readerOpenProvider", [](services::Ref&) { return std::make_shared<ReaderOpenNotifier>(); }};

const services::NotifierProvider<CornerFlyoutNotifier> cornerFlyoutProvider{
    "cornerFlyoutProvider", [](services::Ref&) { return std::make_shared<CornerFlyoutNotifier>(); }};

// The provider hands out the function itself; nothing is refreshed until a caller invokes it with
// a registry.
const services::Provider<NewDayRefresh> refreshIfNewDayProvider{
    "refreshIfNewDayProvider", [](services::Ref&) -> NewDayRefresh { return analytics::refreshIfNewDay; }};


bool textFieldHasFocus() {
  // Focus can sit on a part inside an editor, so the walk goes up. The nearest editor decides: a
  // read-only one answers false even if an editable one encloses it.
  for (const QWidget* w = QApplication::focusWidget(); w != nullptr; w = w->parentWidget()) {
    if (const auto* line = qobject_cast<const QLineEdit*>(w)) return !line->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(w)) return !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(w)) return !plain->isReadOnly();
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(w)) return !spin->isReadOnly();
    if (const auto* combo = qobject_cast<const QComboBox*>(w)) return combo->isEditable();
    // A dialog can have a parent widget in another window, whose fields must not count.
    if (w->isWindow()) break;
  }
  return false;
}

}  // namespace vn::state
