// The dock's own pieces: its glyphs and timings, the pills it draws, the
// chooser rows of its lists, and the slide-and-fade of the dock and its lip.
#pragma once

#include "desktop/ui/kit/motion/animated_value.h"
#include "desktop/ui/kit/paint/vn_icon.h"
#include "desktop/ui/kit/controls/vn_pressable.h"

#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class QVariantAnimation;
class QVBoxLayout;

namespace vn::kit {
class OffsetFadeEffect;
class VnIconButton;
}  // namespace vn::kit
namespace vn::theme {
struct VnTextStyle;
}

namespace vn::playback::dock {

namespace glyph {
constexpr kit::VnIcon previous{0x21E4}, next{0x21E5}, play{0x25B6}, pause{0x2016};
constexpr kit::VnIcon moon{0x263E}, speaker{0x266A}, muted{0x2298}, textSize{0x0041}, more{0x22EF}, list{0x2630};
constexpr kit::VnIcon stack{0x2261}, quote{0x275D}, refresh{0x27F3}, close{0x2715};
}  // namespace glyph

constexpr std::chrono::milliseconds kDockIn{250}, kDockOut{120}, kLipIn{200}, kLipOut{120};
constexpr qreal kDockRise = 0.25, kLipRise = 0.45;

// The dock's 13 px medium text.
theme::VnTextStyle medium13(const QObject* c);
int pillWidthFor(const QObject* c, const QString& label, const QString& count);
int speedWidthFor(const QObject* c, double speed);
QString sleepText(std::chrono::milliseconds left);
int sleepWidthFor(const QObject* c, std::optional<std::chrono::milliseconds> left);
kit::VnIconButton* iconButton(QWidget* parent, const QString& key, kit::VnIcon icon, const QString& label, qreal size,
                              qreal iconSize);
// A chooser row of the speed and sleep lists.
QWidget* menuRow(QWidget* parent, const QString& key, const QString& label, bool selected, std::function<void()> act);
QVBoxLayout* column(QWidget* w, int margin, int top);

// A pill with an optional icon, label and count, drawn on the dock. It
// shrinks a little while pressed, and its colours ease between rest and lit
// (hovered, pressed or open).
class DockPill final : public kit::VnPressable {
 public:
  static constexpr qreal kPressedScale = 0.97;

  DockPill(QWidget* parent, const QString& key, kit::VnIcon icon, bool active);
  void set(const QString& label, const QString& count, bool open);
  void setIcon(kit::VnIcon icon);
  bool open() const { return open_; }
  // The drawn size as a share of the full pill, and how far its colours are
  // towards lit and towards open (0 at rest, 1 there).
  qreal scale() const { return scale_.value(); }
  qreal litAmount() const { return lit_.value(); }
  qreal openAmount() const { return openInk_.value(); }

 protected:
  QSizeF contentSizeHint() const override;
  void paintContent(QPainter& p, const QRectF& r, const desktoptheme::VnStates& states) override;
  void statesChanged() override;

 private:
  kit::VnIcon icon_;
  bool active_ = false;
  QString label_, count_;
  bool open_ = false;
  kit::AnimatedValue scale_;
  kit::AnimatedValue lit_;
  kit::AnimatedValue openInk_;
};

// The dock's title area: a pressable block whose hover fill eases in and out.
class HoverFillArea final : public kit::VnPressable {
 public:
  explicit HoverFillArea(QWidget* parent);
  // How much of the hover fill shows now (0 to 1).
  qreal fillAmount() const { return fill_.value(); }

 protected:
  void paintContent(QPainter& p, const QRectF& r, const desktoptheme::VnStates& states) override;
  void statesChanged() override;

 private:
  kit::AnimatedValue fill_;
};

// A text pill: the speed, or the sleep timer's minutes.
class TextPill final : public kit::VnPressable {
 public:
  TextPill(QWidget* parent, const QString& key);
  void set(const QString& text, int width, bool accent, bool open, kit::VnIcon icon = {});
  QString text() const { return text_; }

 protected:
  QSizeF contentSizeHint() const override { return {qreal(width_), 36}; }
  void paintContent(QPainter& p, const QRectF& r, const desktoptheme::VnStates& states) override;

 private:
  QString text_;
  int width_ = 44;
  bool accent_ = false;
  bool open_ = false;
  kit::VnIcon icon_;
};

// Slides a widget up into place from `share` of its height lower while it
// fades in, and back down while it fades out; hidden once it is out. The
// first change, a hidden window and reduced motion take effect at once.
class SlideFade {
 public:
  SlideFade(QWidget* target, qreal share, std::chrono::milliseconds in, std::chrono::milliseconds out,
            std::function<void()> settled);
  // The animation outlives this by a moment (the widget deletes it later).
  ~SlideFade();
  SlideFade(const SlideFade&) = delete;
  SlideFade& operator=(const SlideFade&) = delete;

  void set(bool shown);
  bool wanted() const { return wanted_.value_or(false); }
  // Shown, or still on its way out.
  bool present() const;
  QVariantAnimation* animation() const { return animation_; }

 private:
  void apply(qreal progress);
  void settle();

  QWidget* target_;
  qreal share_;
  std::chrono::milliseconds in_, out_;
  std::function<void()> settled_;
  kit::OffsetFadeEffect* effect_;
  QVariantAnimation* animation_;
  std::optional<bool> wanted_;
  qreal t_ = 1;
  qreal from_ = 1;
};

}  // namespace vn::playback::dock
