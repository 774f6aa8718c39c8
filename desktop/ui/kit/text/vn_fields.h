// Text inputs of the kit: the box decoration of inputs, the search field, the
// app's own text context menu, and keeping typing keys away from app shortcuts.
#pragma once

#include <QLineEdit>
#include <QWidget>

#include <functional>

#include "desktop/theme/vn_palette.h"
#include "desktop/ui/kit/controls/vn_pressable.h"

namespace vn::kit {

// Fill canvas, radius 8; a 2-px accent border while focused, else 1 px in textDisabled.
struct VnInputDecoration {
  QColor fill;
  qreal radius = 8;
  QColor focusedBorder;
  QColor idleBorder;
  QColor border(const VnStates& s) const { return s.focused ? focusedBorder : idleBorder; }
  qreal borderWidth(const VnStates& s) const { return s.focused ? 2 : 1; }
};
VnInputDecoration vnInputDecoration(const desktoptheme::VnPalette& palette);

// A frameless field drawn on the kit's input box: body text, the theme's text,
// placeholder and selection colours on a clear base.
void applyVnFieldStyle(QLineEdit* field, const desktoptheme::VnPalette& palette);

// While `field` has focus, Space, Shift+Space, Enter and keypad Enter go to the
// field and never reach the application's shortcuts.
void installTextFieldKeys(QWidget* field);

// One entry of the text context menu: its label and what it does.
struct TextMenuEntry {
  QString label;
  std::function<void()> action;
};
// The entries the field offers for its selection and clipboard, labelled;
// entries without a label are dropped.
std::vector<TextMenuEntry> textMenuEntries(QLineEdit* field);
// Shows the app's context menu (key "vn-text-menu") for `field` at `globalPos`.
QWidget* showVnTextContextMenu(QLineEdit* field, const QPoint& globalPos);
// Makes `field` use the app's context menu.
void installVnTextContextMenu(QLineEdit* field);

// A single-line input in the kit's input box (the line edit keyed `key`),
// with the app's text menu and typing keys kept from app shortcuts.
class VnTextInput final : public QWidget {
 public:
  VnTextInput(const QString& key, QWidget* parent = nullptr);
  QLineEdit* edit() const { return edit_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void applyStyle();
  QLineEdit* edit_;
};

class VnSearchField final : public QWidget {
 public:
  explicit VnSearchField(const QString& hint, QWidget* parent = nullptr);
  void setOnChanged(std::function<void(const QString&)> onChanged);
  void setMaxWidth(int maxWidth);
  // Puts `w` at the field's end, after the text (a clear button, a key hint).
  void addTrailing(QWidget* w);
  QLineEdit* lineEdit() const { return edit_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void applyStyle();
  QLineEdit* edit_;
  std::function<void(const QString&)> onChanged_;
  bool hovered_ = false;
};

}  // namespace vn::kit
