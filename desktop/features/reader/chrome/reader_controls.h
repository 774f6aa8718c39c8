// The two small controls every part of the reader's chrome uses: the square
// icon button (with an optional label) and the accent pill. Both take their
// colours from the reader palette.
#pragma once

#include "desktop/features/reading/typeset/reader_theme.h"
#include "desktop/ui/kit/controls/vn_pressable.h"
#include "desktop/ui/kit/motion/animated_value.h"
#include "desktop/ui/kit/paint/vn_icon.h"

#include <optional>

namespace vn::reader {

class ReaderIconButton final : public kit::VnPressable {
 public:
  // No action means disabled; the tooltip is also the spoken name.
  ReaderIconButton(kit::VnIcon icon, const QString& tooltip, const ReaderPalette& palette, QWidget* parent = nullptr);
  void setIcon(kit::VnIcon icon);
  void setTooltipText(const QString& tooltip);
  void setPalette(const ReaderPalette& palette);
  void setBox(qreal boxSize, qreal iconSize);
  void setActive(bool active);
  void setLabel(std::optional<QString> label, bool labelFirst = false);
  // Drawn and sized at `scale` of its natural size (a bar shrunk to fit).
  void setScale(qreal scale);

  bool active() const { return active_; }
  const std::optional<QString>& label() const { return label_; }
  // What the button draws now.
  QColor glyphColor() const;
  QColor fillColor() const;

 protected:
  void paintContent(QPainter& p, const QRectF& content, const kit::VnStates& states) override;
  void statesChanged() override;
  QSizeF contentSizeHint() const override;

 private:
  QColor targetFill() const;

  kit::VnIcon icon_;
  ReaderPalette palette_;
  qreal box_ = 36;
  qreal iconSize_ = 18;
  bool active_ = false;
  std::optional<QString> label_;
  bool labelFirst_ = false;
  qreal scale_ = 1;
  kit::AnimatedValue fill_;  // 0 transparent .. 1 panelRaised
};

class ReaderPill final : public kit::VnPressable {
 public:
  static constexpr qreal kHeight = 36;

  ReaderPill(const ReaderPalette& palette, const QString& label, std::optional<kit::VnIcon> icon = std::nullopt,
             QWidget* parent = nullptr);
  void setLabel(const QString& label);
  void setPalette(const ReaderPalette& palette);
  // Drawn and sized at `scale` of its natural size.
  void setScale(qreal scale);
  const QString& label() const { return label_; }
  QColor fillColor() const;

 protected:
  void paintContent(QPainter& p, const QRectF& content, const kit::VnStates& states) override;
  QSizeF contentSizeHint() const override;

 private:
  ReaderPalette palette_;
  QString label_;
  std::optional<kit::VnIcon> icon_;
  qreal scale_ = 1;
};

// Paints in `content` as if it were 1 / `scale` as large: the painter is
// scaled for the scope, and `natural()` is the unscaled box.
class ScaledPaint {
 public:
  ScaledPaint(QPainter& p, const QRectF& content, qreal scale);
  ~ScaledPaint();
  ScaledPaint(const ScaledPaint&) = delete;
  ScaledPaint& operator=(const ScaledPaint&) = delete;
  QRectF natural() const { return natural_; }

 private:
  QPainter& p_;
  QRectF natural_;
};

// `a` mixed `amount` (0..1) of the way towards `b`.
QColor mixColors(const QColor& a, const QColor& b, qreal amount);

}  // namespace vn::reader
