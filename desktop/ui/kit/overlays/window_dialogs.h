// The dialogs shown over the whole window (a scrim and a card, children of the
// window itself): marked so the window's own keys know one is open, and the
// topmost found, so Escape reaches it and nothing behind it.
#pragma once

class QWidget;

namespace vn::kit {

// Marks `dialog` as a dialog over its window.
void markWindowDialog(QWidget* dialog);
// The topmost shown dialog over `window`, or none.
QWidget* topWindowDialog(const QWidget* window);
// Gives `dialog` the keyboard focus unless a control inside it already has it,
// so Escape and the other keys reach it and not the page behind.
void focusWindowDialog(QWidget* dialog);

}  // namespace vn::kit
