// The A–Z jump rail beside the library wall: its layout rules, its painter
// and the rail itself (click, drag or type a letter to jump to its section).
#pragma once

#include <QColor>
#include <QSet>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "shared/theme/text_style.h"

namespace vn::libraryscreen {

inline constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

struct JumpRailLayout {
  static constexpr double kWidth = 32;
  static constexpr double kInset = 6;
  static double slot(double height) { return (height - 2 * kInset) / 26; }
  static double centreOf(int index, double height) { return (index + 0.5) * slot(height) + kInset; }
  // The letter index 0..25 under y.
  static int indexAt(double y, double height);
  // The ascending letter indexes that get a printed label; A and Z always do.
  static std::vector<int> labelled(double height);
  // The nearest available letter at or after `index`, else the nearest before
  // it, else none.
  static std::optional<QChar> chooseAt(int index, const QSet<QChar>& available);
};

// Draws the labelled letters and the dots between them.
struct RailPainter {
  QSet<QChar> available;
  std::optional<QChar> current;
  theme::VnTextStyle base;
  QColor currentColor;
  QColor availableColor;
  QColor faintColor;

  void paint(QPainter& p, const QSizeF& size) const;
  bool shouldRepaint(const RailPainter& old) const;
};

class JumpRail final : public QWidget {
 public:
  using Jump = std::function<void(QChar letter)>;
  // `sections`: letter-section key to count; keys that are not one letter A–Z are ignored.
  JumpRail(std::map<QString, int> sections, std::optional<QString> current, Jump onLetter, QWidget* parent = nullptr);

  void setCurrent(std::optional<QString> current);
  const QSet<QChar>& available() const { return available_; }
  std::optional<QChar> current() const { return current_; }
  bool hovered() const { return hovered_; }
  bool focusVisible() const { return focusVisible_; }
  QSize sizeHint() const override { return {int(JumpRailLayout::kWidth), 200}; }
  RailPainter painter() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void focusInEvent(QFocusEvent*) override;
  void focusOutEvent(QFocusEvent*) override;

 private:
  void fireAt(double y);
  void fire(QChar letter);
  QSet<QChar> available_;
  std::optional<QChar> current_;
  Jump onLetter_;
  std::optional<QChar> lastFired_;
  bool hovered_ = false;
  bool focusVisible_ = false;
};

// The dashed outline of the empty library: dashes of 6 every 11 along a
// rounded rectangle of radius 12, 1.5 wide.
struct DashedBorder {
  QColor color;
  void paint(QPainter& p, const QSizeF& size) const;
  bool shouldRepaint(const DashedBorder& old) const { return old.color != color; }
};

// The transcript progress ring: a track circle and, above 0, an arc from 12
// o'clock clockwise over the clamped value's share of a turn.
struct RingPainter {
  double value = 0;
  QColor track;
  QColor progress;
  void paint(QPainter& p, const QSizeF& size) const;
  bool shouldRepaint(const RingPainter& old) const {
    return old.value != value || old.track != track || old.progress != progress;
  }
};

}  // namespace vn::libraryscreen
