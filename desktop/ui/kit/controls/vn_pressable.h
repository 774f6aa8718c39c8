// The pressable surface under every clickable control of the kit: hover,
// press and keyboard-focus states, activation by click or key, and the focus
// border while it has keyboard focus.
#pragma once

#include <QMarginsF>
#include <QWidget>

#include <functional>

#include "desktop/theme/vn_palette.h"
#include "desktop/theme/vn_theme.h"
#include "desktop/ui/kit/access/vn_semantics.h"

namespace vn::kit {

using desktoptheme::VnStates;

// Outer 2-px accent ring and inner 1-px canvas ring, around `content` or inside it.
void paintFocusBorder(QPainter& p, const QRectF& content, qreal radius, bool outside, bool onDark,
                      const desktoptheme::VnPalette& palette);

// Told to screen readers as a push button that a press runs, disabled while it
// has no action; setSemanticRole and setSemanticChecked say more.
class VnPressable : public QWidget, public SemanticControl {
 public:
  using Builder = std::function<void(QPainter&, const QRectF& content, const VnStates&)>;
  // Room kept around the content for a focus border drawn outside it.
  static constexpr qreal kRingExtent = 3;

  explicit VnPressable(QWidget* parent = nullptr);

  // No action means disabled: basic cursor, no focus, no activation.
  void setOnPressed(std::function<void()> onPressed);
  void setBuilder(Builder builder);
  void setSemanticLabel(const QString& label);
  void setBorderRadius(qreal radius);
  void setFocusRingOutside(bool outside);
  void setOnDark(bool onDark);
  void setFocusRingEnabled(bool enabled);
  void setAutofocus(bool autofocus);
  // Room around the content for drawing that reaches past it (a card that
  // grows while hovered); the pointer there is not over the control.
  void setOverhang(const QMarginsF& overhang);

  bool isActionable() const { return static_cast<bool>(onPressed_); }
  VnStates states() const;
  qreal borderRadius() const { return radius_; }
  bool onDark() const { return onDark_; }
  // The content area: the widget less its overhang and the focus-border room
  // when the border is drawn outside.
  QRectF contentRect() const;
  bool focusBorderVisible() const;
  // Runs the action as a click or activation key would.
  void activate();
  QSize sizeHint() const override;

  QAccessible::Role semanticRole() const override { return QAccessible::Button; }
  void addSemanticState(QAccessible::State& state) const override;
  QStringList semanticActions() const override;
  void runSemanticAction(const QString& name) override;

 protected:
  // Draws the content; the default calls the builder.
  virtual void paintContent(QPainter& p, const QRectF& content, const VnStates& states);
  // Called after hover, press, focus or the action changed.
  virtual void statesChanged() {}
  // Size of the content alone; the widget adds the focus-border room.
  virtual QSizeF contentSizeHint() const { return {36, 36}; }

  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void focusInEvent(QFocusEvent*) override;
  void focusOutEvent(QFocusEvent*) override;
  void showEvent(QShowEvent*) override;
  bool event(QEvent* e) override;

 private:
  void refreshInteraction();
  bool hits(const QPointF& position) const;
  void setHovered(bool hovered);

  std::function<void()> onPressed_;
  Builder builder_;
  QMarginsF overhang_;
  qreal radius_ = 8;
  bool ringOutside_ = true;
  bool ringEnabled_ = true;
  bool onDark_ = false;
  bool autofocus_ = false;
  bool hovered_ = false;
  bool pressed_ = false;
  // Where the press went down, on the screen.
  QPointF pressedAt_;
  static constexpr qreal kStillPointer = 4;
  bool keyboardFocus_ = false;
};

// A 40-px row on a hover-aware surface, filled with the reader colour set's
// hover colour while hovered or selected; no focus border.
class VnPressableRow final : public VnPressable {
 public:
  explicit VnPressableRow(QWidget* parent = nullptr);
  void setHoverColor(const QColor& c);
  void setSelected(bool selected);
  void setRow(QWidget* row);

  QAccessible::Role semanticRole() const override { return QAccessible::ListItem; }

 protected:
  void paintContent(QPainter& p, const QRectF& content, const VnStates& states) override;
  QSizeF contentSizeHint() const override;

 private:
  QColor hover_;
  bool selected_ = false;
};

}  // namespace vn::kit
