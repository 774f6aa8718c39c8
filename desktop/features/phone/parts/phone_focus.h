// Keyboard focus across the phone screens' rebuilds. A focus node names the
// control that plays a part (the pane's "Copy pairing link", "Undo", a job's
// "Stop"): each rebuilt view binds the node to its new control. A section
// holds one rebuilt child; the control that had the focus in the old child
// hands it to the control with the same key in the new one.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace vn::phone {

class FocusNode {
 public:
  explicit FocusNode(QString debugLabel) : label_(std::move(debugLabel)) {}
  FocusNode(const FocusNode&) = delete;
  FocusNode& operator=(const FocusNode&) = delete;

  const QString& debugLabel() const { return label_; }
  void attach(QWidget* control) { control_ = control; }
  void detach() { control_ = nullptr; }
  QWidget* control() const { return control_; }
  // The control, or a control inside it, has the keyboard focus.
  bool hasFocus() const;
  // Bound to a control that is shown in a window and can take the focus.
  bool attached() const;
  void requestFocus() const;

 private:
  QString label_;
  QPointer<QWidget> control_;
};

// Binds `node` (when given) to `control`.
inline void bindFocus(FocusNode* node, QWidget* control) {
  if (node) node->attach(control);
}

class Section final : public QWidget {
 public:
  explicit Section(QWidget* parent = nullptr);
  // Shows `child` (none: nothing, and the section takes no space) in place
  // of the old child, which is deleted.
  void set(QWidget* child);
  QWidget* child() const { return child_; }

 private:
  QVBoxLayout* layout_;
  QPointer<QWidget> child_;
};

// The key of the control inside `root` that has the focus, or empty.
QString focusedKeyIn(const QWidget* root);
// Gives the focus to the control keyed `key` inside `root`, if there is one.
bool focusKeyIn(QWidget* root, const QString& key);

}  // namespace vn::phone
