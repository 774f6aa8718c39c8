// The keepsake shelf of the reading nook: a spine for each finished book,
// newest at the right, as many as fit (at most 24), then "+N" for the rest.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

#include "shared/features/trends/screen_scale.h"

namespace vn::desktopcompanion {

// The standard 32-bit FNV-1a of the text's UTF-8 bytes.
quint32 fnv1a32(const QString& text);
// The spine colour of a book: the hash of its id indexes six colours.
QColor keepsakeTintFor(const QString& bookId);

struct Keepsake {
  QString id;
  QString title;
  bool operator==(const Keepsake&) const = default;
};

class KeepsakeShelf final : public QWidget {
 public:
  static constexpr int kHeight = 40;
  static constexpr int kMaxSpines = 24;
  static constexpr qreal kSpineWidth = 8;
  static constexpr qreal kSpineHeight = 34;
  static constexpr qreal kSpineGap = 3;
  static constexpr qreal kPerSpine = kSpineWidth + kSpineGap;
  static constexpr qreal kLabelGap = 6;
  static constexpr int kSlideMs = 300;
  static constexpr qreal kSlideFrom = 40;

  // `books` newest first; `onTap` (may be empty) runs on a tap anywhere on the strip.
  KeepsakeShelf(std::vector<Keepsake> books, std::function<void()> onTap, bool celebrateNewest,
                trends::ScreenScale scale = {}, QWidget* parent = nullptr);

  // How many spines fit in `width` for `total` books; `labelWidth` measures
  // the one-line "+N" label and is asked only when they might not all fit.
  static int fitCount(qreal width, int total, const std::function<qreal(int)>& labelWidth);
  // The book's letter: the first user-perceived character of the title, upper-cased.
  static QString spineLetter(const QString& title);

  int shownCount() const { return shown_; }
  // "+N" for the books not shown, or empty.
  QString moreLabel() const;
  QSize sizeHint() const override { return {320, kHeight}; }

 protected:
  void resizeEvent(QResizeEvent*) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void place();
  qreal measureLabel(int count) const;

  std::vector<Keepsake> books_;
  std::function<void()> onTap_;
  bool celebrate_;
  trends::ScreenScale scale_;
  int shown_ = 0;
  std::vector<QWidget*> spines_;
  QWidget* more_ = nullptr;
  bool slid_ = false;
};

}  // namespace vn::desktopcompanion
