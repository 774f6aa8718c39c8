// The bar at the foot of the reader while the narration is being aligned:
// the offset, one word earlier or later, replay the last 3 seconds, back to
// the transcript's own timing, cancel and save. It is compact (no title, no
// button labels) when the full bar does not fit, and shrinks as a whole when
// even that does not.
#pragma once

#include "desktop/features/reading/typeset/reader_theme.h"

#include <QWidget>

#include <functional>

namespace vn::reader {

class ReaderIconButton;
class ReaderPill;
class AlignBarText;

struct AlignBarActions {
  std::function<void()> earlier, later, replay, reset, cancel, save;
};

// How the bar sits in a reading area `available` px wide.
struct AlignBarFit {
  double limit = 0;   // max(available − 32, 240)
  bool compact = false;
  double scale = 1;   // below 1 when the compact bar still exceeds the limit
};

class ReaderAlignBar final : public QWidget {
 public:
  static constexpr double kHeight = 44;
  static constexpr double kNarrowest = 240;
  static constexpr double kSideRoom = 32;

  ReaderAlignBar(const ReaderPalette& palette, AlignBarActions actions, QWidget* parent = nullptr);

  // Unscaled widths of the full and the compact bar; the full one is kept per
  // set of fonts, measured again only when they change.
  static double fullWidth();
  static double compactWidth();
  static AlignBarFit fit(double available);

  void set(const ReaderPalette& palette, qint64 offsetMs);
  // Lays the bar out for a reading area `available` px wide and resizes it.
  void fitTo(double available);
  bool compact() const { return compact_; }
  double scale() const { return scale_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void relayout();

  ReaderPalette palette_;
  qint64 offsetMs_ = 0;
  bool compact_ = false;
  double scale_ = 1;
  QWidget* title_;
  QWidget* value_;
  ReaderIconButton* earlier_;
  ReaderIconButton* later_;
  ReaderIconButton* replay_;
  AlignBarText* reset_;
  AlignBarText* cancel_;
  ReaderPill* save_;
  AlignBarActions actions_;
};

}  // namespace vn::reader
