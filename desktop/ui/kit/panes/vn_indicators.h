// Small passive pieces of the kit: progress bars, chips, badges, key hints and
// the monogram avatar.
#pragma once

#include <QWidget>

class QVariantAnimation;

#include "desktop/ui/kit/paint/vn_icon.h"
#include "desktop/ui/kit/controls/vn_pressable.h"

namespace vn::kit {

// Both bars are read as progress bars from 0 to 100.
class VnProgressBar final : public QWidget, public SemanticControl {
 public:
  explicit VnProgressBar(QWidget* parent = nullptr);
  void setValue(double fraction);
  void setThickness(qreal thickness);
  void setOnDark(bool onDark);
  // The shown per cent: the fraction × 100, clamped to 0..100 (not a number shows 0).
  double percent() const;
  QSize sizeHint() const override;
  QAccessible::Role semanticRole() const override { return QAccessible::ProgressBar; }
  std::optional<Value> semanticValue() const override { return Value{percent(), 100, 0}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  double value_ = 0;
  qreal thickness_ = 4;
  bool onDark_ = false;
};

// Names a book's listening bar for screen readers: "Listening progress", its
// value read as "<n>% listened".
void nameListeningProgress(VnProgressBar* bar, double fraction);

class TranscriptBar final : public QWidget, public SemanticControl {
 public:
  explicit TranscriptBar(QWidget* parent = nullptr);
  void setFraction(double fraction);
  void setHighlighted(bool highlighted);
  double shownFraction() const;
  QSize sizeHint() const override { return {120, 4}; }
  QAccessible::Role semanticRole() const override { return QAccessible::ProgressBar; }
  std::optional<Value> semanticValue() const override { return Value{shownFraction() * 100, 100, 0}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  double fraction_ = 0;
  bool highlighted_ = false;
};

// A pill-shaped label: chip (hoverFill, optional icon), badge (accent) or key hint (outlined).
class VnPill final : public QWidget {
 public:
  enum class Kind { chip, badge, keyHint };
  VnPill(Kind kind, const QString& label, QWidget* parent = nullptr);
  void setIcon(VnIcon icon);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QMarginsF padding() const;
  qreal radius() const;
  theme::VnTextStyle textStyle() const;
  Kind kind_;
  QString label_;
  VnIcon icon_;
};

QWidget* makeVnChip(const QString& label, VnIcon icon = {}, QWidget* parent = nullptr);
QWidget* makeVnBadge(const QString& label, QWidget* parent = nullptr);
QWidget* makeKeyHint(const QString& text, QWidget* parent = nullptr);

// The turning ring of work under way: `size` logical pixels, `stroke` wide,
// in the accent colour unless another is given.
class VnProgressRing final : public QWidget {
 public:
  VnProgressRing(qreal size, qreal stroke, QWidget* parent = nullptr);
  void setColor(const QColor& color);
  QColor color() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  qreal size_;
  qreal stroke_;
  QColor color_;
  QVariantAnimation* turn_;
};

class MonogramAvatar final : public VnPressable {
 public:
  MonogramAvatar(const QString& monogram, qreal size, QWidget* parent = nullptr);
  void setAction(std::function<void()> onPressed, const QString& tooltip = {});
  theme::VnTextStyle monogramStyle() const;
  // A picture until it has an action, then a button.
  QAccessible::Role semanticRole() const override {
    return isActionable() ? QAccessible::Button : QAccessible::Graphic;
  }
  void addSemanticState(QAccessible::State& state) const override {
    if (isActionable()) VnPressable::addSemanticState(state);
  }

 protected:
  void paintContent(QPainter& p, const QRectF& content, const VnStates& states) override;
  QSizeF contentSizeHint() const override { return {size_, size_}; }

 private:
  QString monogram_;
  qreal size_;
};

}  // namespace vn::kit
