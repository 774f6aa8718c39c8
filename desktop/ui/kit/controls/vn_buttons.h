// The kit's buttons: icon button, text button, menu item, primary and
// secondary buttons, and the button style they share.
#pragma once

#include <QTimer>

#include <functional>
#include <optional>

#include "desktop/ui/kit/motion/animated_value.h"
#include "desktop/ui/kit/paint/vn_icon.h"
#include "desktop/ui/kit/controls/vn_pressable.h"
#include "shared/theme/text_style.h"

namespace vn::kit {

// The shared style of the primary and secondary buttons, resolved from states.
struct VnButtonStyle {
  // Chooses a filled button; without it the button is an outlined one on the canvas colour.
  bool primary = false;
  bool danger = false;
  // Held by value, so a style stays usable on its own after the lookup that made it.
  desktoptheme::VnPalette palette;

  QColor background(const VnStates& s) const;
  // Colour of label and icon; the busy ring takes its colour from ringColor instead.
  QColor foreground(const VnStates& s) const;
  QColor outline(const VnStates& s) const;
  theme::VnTextStyle text() const;
  static constexpr qreal kRadius = 8;
  // Padding on each side: a button is 40 wider and 24 taller than its content.
  static constexpr qreal kPaddingX = 20;
  static constexpr qreal kPaddingY = 12;
};
// Looks the palette up through `context`, the widget to be drawn. VnButtonBase calls this for each
// paint and size hint and keeps no style of its own.
VnButtonStyle vnButtonStyle(const QObject* context, bool primary, bool danger = false);

// A square or round button showing just an icon; its label serves as tooltip and accessible name.
// State changes set new targets in statesChanged, and paintContent draws whatever the animated
// values hold at that moment.
class VnIconButton final : public VnPressable {
 public:
  // Scale of the whole button while pressed: one of 36 px is drawn about 34.6 px wide, though its
  // geometry and hit area stay the same.
  static constexpr qreal kPressedScale = 0.96;
  static constexpr qreal kDisabledOpacity = 0.4;

  explicit VnIconButton(VnIcon icon, const QString& label, QWidget* parent = nullptr);
  void setIcon(VnIcon icon);
  void setLabel(const QString& label);
  void setButtonSize(qreal size);
  void setIconSize(qreal size);
  void setRound(bool round);
  void setBordered(bool bordered);
  void setFilled(bool filled);
  void setActive(bool active);
  void setIconColor(std::optional<QColor> color);

  VnIcon icon() const { return icon_; }
  // What the button draws now (targets once animations settle).
  QColor fillColor() const;
  // The colour for the current states, with the disabled fade included; it changes at once,
  // without an animation.
  QColor iconColor() const;
  qreal scale() const { return scale_.value(); }
  qreal iconOpacity() const;

 protected:
  void paintContent(QPainter& p, const QRectF& content, const VnStates& states) override;
  void statesChanged() override;
  // Follows setButtonSize alone; the icon size has no influence on the layout.
  QSizeF contentSizeHint() const override { return {size_, size_}; }

 private:
  QColor targetFill(const VnStates& s) const;
  QColor targetIconColor(const VnStates& s) const;
  void updateRadius();

  VnIcon icon_;
  // Null until the first change of icon, in which case paintContent draws no outgoing icon.
  VnIcon previousIcon_;
  qreal size_ = 36;
  qreal iconSize_ = 20;
  bool round_ = false;
  bool bordered_ = false;
  bool filled_ = false;
  bool active_ = false;
  // Empty means the colour comes from the palette, by active_ and onDark().
  std::optional<QColor> iconColor_;
  // Start and end of the current fade, with fillT_ as the progress between them. Once settled,
  // fillT_ is 1 and fillTo_ is what shows.
  QColor fillFrom_;
  QColor fillTo_;
  AnimatedValue fillT_;
  AnimatedValue scale_;
  // Progress of the icon swap: 0 shows the previous icon, 1 the current one.
  AnimatedValue iconT_;
};

// An accent-coloured label with an optional icon to its right; a fill appears behind them on
// hover.
class VnTextButton final : public VnPressable {
 public:
  VnTextButton(const QString& label, QWidget* parent = nullptr);
  void setLabel(const QString& label);
  void setIcon(VnIcon icon);
  qreal hoverAmount() const { return hover_.value(); }

 protected:
  void paintContent(QPainter& p, const QRectF& content, const VnStates& states) override;
  void statesChanged() override;
  QSizeF contentSizeHint() const override;

 private:
  QString label_;
  VnIcon icon_;
  // Runs between 0 and 1 and scales the opacity of the hover fill.
  AnimatedValue hover_;
};

// A 40-px row with an icon, a label and an optional shortcut at the right edge. It reads its
// states on each paint and changes colours without animation, so it does not override
// statesChanged.
class VnMenuItem final : public VnPressable {
 public:
  VnMenuItem(VnIcon icon, const QString& label, QWidget* parent = nullptr);
  void setShortcut(const QString& shortcut);
  void setDanger(bool danger);
  QColor labelColor() const;
  QAccessible::Role semanticRole() const override { return QAccessible::MenuItem; }

 protected:
  void paintContent(QPainter& p, const QRectF& content, const VnStates& states) override;
  QSizeF contentSizeHint() const override;

 private:
  VnIcon icon_;
  QString label_;
  // Empty means no shortcut, and the label may then use the full width.
  QString shortcut_;
  bool danger_ = false;
};

// Label with an optional 16-px icon or, while busy, a 16-px ring in its place.
class VnButtonBase : public VnPressable {
 public:
  VnButtonBase(const QString& label, bool primary, QWidget* parent);
  void setLabel(const QString& label);
  void setIcon(VnIcon icon);
  // Draws the icon instead of paintIcon, for glyphs a feature paints by hand.
  using IconPainter = std::function<void(QPainter&, VnIcon, const QRectF& box, qreal size, const QColor&)>;
  // An empty painter brings back paintIcon.
  void setIconPainter(IconPainter painter);
  // While busy the action is withheld, so the button is disabled.
  void setBusy(bool busy);
  // Replaces setOnPressed for these buttons: an action given straight to setOnPressed would be
  // overwritten by the next applyAction.
  void setAction(std::function<void()> action);
  // A primary button filled, a secondary one labelled, in the danger colour.
  void setDanger(bool danger);
  bool busy() const { return busy_; }
  VnButtonStyle style() const;
  void addSemanticState(QAccessible::State& state) const override;

 protected:
  void paintContent(QPainter& p, const QRectF& content, const VnStates& states) override;
  QSizeF contentSizeHint() const override;
  // Called only while busy. Subclasses choose a colour that stands out on their own fill.
  virtual QColor ringColor(const VnButtonStyle& s, const VnStates& states) const = 0;

 private:
  // Has to run after each change of busy_ or action_, to bring the pressable's action in line with
  // them.
  void applyAction();
  QString label_;
  VnIcon icon_;
  IconPainter iconPainter_;
  bool primary_;
  bool danger_ = false;
  bool busy_ = false;
  // The action as given by the caller, kept while busy; the base class holds the one in force.
  std::function<void()> action_;
  QTimer spin_;
  // Position of the ring as a fraction of a turn, in [0, 1).
  qreal phase_ = 0;
};

class VnPrimaryButton final : public VnButtonBase {
 public:
  explicit VnPrimaryButton(const QString& label, QWidget* parent = nullptr) : VnButtonBase(label, true, parent) {}

 protected:
  // A busy button counts as disabled, yet the ring keeps the full onAccent colour while the label
  // turns to textDisabled.
  QColor ringColor(const VnButtonStyle& s, const VnStates&) const override { return s.palette.onAccent; }
};

// The outlined counterpart: its fill is the canvas colour, so the ring uses the accent to be seen.
class VnSecondaryButton final : public VnButtonBase {
 public:
  explicit VnSecondaryButton(const QString& label, QWidget* parent = nullptr) : VnButtonBase(label, false, parent) {}
  void setRunning(bool running) { setBusy(running); }

 protected:
  QColor ringColor(const VnButtonStyle& s, const VnStates&) const override { return s.palette.accent; }
};

}  // namespace vn::kit
