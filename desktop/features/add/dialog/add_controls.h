// The small controls the add dialog's steps share: the switch, the segmented
// chooser, the hairline and the dashed outline.
#pragma once

#include <QBoxLayout>
#include <QLabel>
#include <QWidget>

#include <functional>
#include <map>
#include <vector>

#include "desktop/ui/kit/motion/animated_value.h"
#include "desktop/ui/kit/paint/vn_icon.h"
#include "desktop/ui/kit/controls/vn_pressable.h"
#include "shared/theme/text_style.h"


namespace vn::add {

// A 40 by 20 pill in a 48 by 32 hit area. A press reports the opposite of
// the shown value; the switch keeps no state of its own.
class AddToggle final : public kit::VnPressable {
 public:
  static constexpr QSizeF kBox{48, 32};
  static constexpr QSizeF kPill{40, 20};
  static constexpr qreal kKnob = 11;

  explicit AddToggle(QWidget* parent = nullptr);
  void setValue(bool value);
  void setOnChanged(std::function<void(bool)> onChanged);
  void setLabel(const QString& label);
  bool value() const { return value_; }
  // 0 with the knob at the left, 1 at the right.
  qreal knobPosition() const { return position_.value(); }

 protected:
  void paintContent(QPainter& p, const QRectF& content, const kit::VnStates& states) override;
  QSizeF contentSizeHint() const override { return kBox; }

 private:
  bool value_ = false;
  std::function<void(bool)> onChanged_;
  kit::AnimatedValue position_;
};

// Index-based core of AddSegmented<T>. A press reports its option even when
// it is the selected one.
class AddSegmentedView final : public QWidget {
 public:
  explicit AddSegmentedView(QWidget* parent = nullptr);
  void setOptions(const QStringList& labels, int selected);
  void setOnChanged(std::function<void(int)> onChanged);
  void setGroupLabel(const QString& label);
  int selected() const { return selected_; }
  kit::VnPressable* option(int index) const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QHBoxLayout* row_;
  std::vector<kit::VnPressable*> options_;
  int selected_ = -1;
  std::function<void(int)> onChanged_;
};

template <class T>
class AddSegmented {
 public:
  explicit AddSegmented(QWidget* parent = nullptr) : view_(new AddSegmentedView(parent)) {}
  AddSegmentedView* view() const { return view_; }

  void set(std::vector<std::pair<T, QString>> options, const T& selected, std::function<void(const T&)> onChanged) {
    options_ = std::move(options);
    QStringList labels;
    int index = -1;
    for (size_t i = 0; i < options_.size(); ++i) {
      labels << options_[i].second;
      if (options_[i].first == selected) index = static_cast<int>(i);
    }
    view_->setOptions(labels, index);
    view_->setOnChanged([this, onChanged = std::move(onChanged)](int i) {
      if (onChanged && i >= 0 && i < static_cast<int>(options_.size())) onChanged(options_[i].first);
    });
  }

 private:
  AddSegmentedView* view_;
  std::vector<std::pair<T, QString>> options_;
};

// A 1-pixel line across the width; a soft one in the fainter hairline colour.
class AddRule final : public QWidget {
 public:
  explicit AddRule(bool soft = false, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  bool soft_;
};

// A text of the add dialog in one of the theme's styles; a one-line text is
// cut with an ellipsis when it does not fit, and so is a wrapped text at the
// end of its last allowed line. The full text stays in text().
class AddText final : public QLabel {
 public:
  enum class Tone { primary, secondary, muted, accent, danger, warning };
  AddText(const QString& text, QWidget* parent, Tone tone = Tone::primary, bool oneLine = false);
  void setStyle(const theme::VnTextStyle& style);
  void setTone(Tone tone);
  // Wraps over at most `lines` lines (0 for no limit).
  void setMaxLines(int lines);
  // The lines drawn at `width`, the last one cut with "…" when the text goes on.
  QStringList shownLines(int width) const;
  QStringList shownLines() const { return shownLines(contentsRect().width()); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void applyColors();
  // What the lines and the height follow besides the width: the text and its
  // format, the font and its resolution, the alignment, the margins, the
  // frame, the direction, the size limits and the line rules.
  QString shownKey() const;
  // Drops what was worked out for another shownKey().
  void keepFor(const QString& key) const;
  QStringList layOutLines(int width) const;
  int measureHeight(int width) const;
  static constexpr std::size_t kWidthsKept = 8;
  Tone tone_;
  bool oneLine_;
  int maxLines_ = 0;
  // The lines and heights last worked out, by width, while shownKey() stays
  // the same: the layout, the size hints and the painting ask for the same
  // widths again and again.
  mutable QString shownFor_;
  mutable std::map<int, QStringList> shownAt_;
  mutable std::map<int, int> heightAt_;
};

// The add dialog's own glyphs beside the kit's. The padlock, the folder and
// the circled exclamation mark are drawn by hand (paintAddGlyph), since the
// symbol fonts found on every platform lack them.
namespace glyphs {
inline constexpr kit::VnIcon padlock{0x1F512};
inline constexpr kit::VnIcon folder{0x1F5C0};
inline constexpr kit::VnIcon circledExclamation{0x2757};
inline constexpr kit::VnIcon cloud{0x2601};
inline constexpr kit::VnIcon refresh{0x21BB};
inline constexpr kit::VnIcon scissors{0x2702};
inline constexpr kit::VnIcon joining{0x21C4};
inline constexpr kit::VnIcon documents{0x2750};
inline constexpr kit::VnIcon minusCircle{0x2296};
inline constexpr kit::VnIcon handle{0x2630};
}  // namespace glyphs

// An icon of `size` logical pixels in the colour of its tone, optionally on a
// round badge of that colour.
class AddIcon final : public QWidget {
 public:

  AddIcon(kit::VnIcon icon, int size, QWidget* parent, bool badge = false, AddText::Tone tone = AddText::Tone::accent);
  kit::VnIcon icon() const { return icon_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  kit::VnIcon icon_;
  bool badge_;
  AddText::Tone tone_;
};

// A spinning ring of `size` logical pixels.
class AddSpinner final : public QWidget {
 public:
  explicit AddSpinner(int size, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  qreal phase_ = 0;
};

// Draws `icon` centred in `box` at `size` like kit::paintIcon, the dialog's
// hand-drawn glyphs included.
void paintAddGlyph(QPainter& p, kit::VnIcon icon, const QRectF& box, qreal size, const QColor& color);

// Strokes a dashed rounded outline (radius 12, 1.5 wide, 6 drawn and 4 apart) over `area`.
void paintDashedBorder(QPainter& p, const QRectF& area, const QColor& color);

}  // namespace vn::add

namespace vn::add {

// Takes `widget`'s layout and its direct children away (hidden at once, deleted later).
void clearWidget(QWidget* widget);

// A plain widget holding a box layout without margins; boxOf gives that layout back.
QWidget* addBox(QWidget* parent, QBoxLayout::Direction direction, int spacing);
QBoxLayout* boxOf(QWidget* widget);

}  // namespace vn::add
