// Spines of finished books: how many fit, their colours and letters, and the
// newest sliding in.
#include "desktop/features/companion/keepsake_shelf.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <array>
#include <cmath>

#include "desktop/theme/vn_motion.h"
#include "shared/core/services/ambient.h"
#include "shared/l10n/app_localizations.h"
#include "shared/theme/luminance.h"
#include "shared/theme/text_style.h"
#include "shared/theme/vn_colors.h"

namespace vn::desktopcompanion {

namespace {

// Draws a row of book spines from a list ordered newest first. The constructor creates the spine
// widgets and the label once; place() then decides through fitCount() how many of them show, sets
// the label text and moves everything against the right edge. It runs again on each resize,
// palette change or parent change, so it only hides, shows and moves what exists. The books and
// the spine widgets share one index, with 0 the newest, and shown_ is the count that the layout
// and moreLabel() both rely on.
constexpr std::array<QRgb, 6> kSpinePalette{0xFFC98A6A, 0xFF6F3825, 0xFFE9C9B5, 0xFFD9DED0, 0xFFF2D4CF, 0xFFE9DAB2};
constexpr QRgb kDarkLetter = 0xFF2B1B14;
constexpr QRgb kLightLetter = 0xFFF7F4EE;
constexpr double kDarkLetterFrom = 0.3;
constexpr qreal kSpineRadius = 1.5;
constexpr qreal kLabelSize = 11;
constexpr qreal kLetterSize = 9;

theme::VnTextStyle interStyle(qreal size, const QColor& color) {
  theme::VnTextStyle style;
  style.families = {QStringLiteral("Inter")};
  style.size = size;
  style.lineHeight = 1.0;
  style.color = color;
  return style;
}

// The shared colours of the phone-view host above `context`, the light set outside one.
const theme::VnColors& sharedColors(const QObject* context) {
  const theme::AppTheme* host = services::lookupAmbient<theme::AppTheme>(context);
  return host ? host->colors : theme::VnColors::light();
}

class Spine final : public QWidget {
 public:
  // Colour and letter are worked out once here, from the book's id and title, so painting needs no
  // access to the book.
  Spine(const Keepsake& book, QWidget* parent)
      : QWidget(parent), color_(keepsakeTintFor(book.id)), letter_(KeepsakeShelf::spineLetter(book.title)) {
    setObjectName(QStringLiteral("spine-") + book.id);
    // Presses pass through to the shelf, which handles the tap for the whole strip.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(static_cast<int>(KeepsakeShelf::kSpineWidth), static_cast<int>(KeepsakeShelf::kSpineHeight));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color_);
    p.drawRoundedRect(QRectF(rect()), kSpineRadius, kSpineRadius);
    // A book without a title keeps a plain coloured spine.
    if (letter_.isEmpty()) return;
    const QColor ink = QColor::fromRgba(theme::relativeLuminance(color_) >= kDarkLetterFrom ? kDarkLetter : kLightLetter);
    const theme::VnTextStyle style = interStyle(kLetterSize, ink);
    p.setFont(style.font());
    // The pen was switched off so that the spine has no outline; without a new one the letter
    // would not be drawn.
    p.setPen(ink);
    p.drawText(QRectF(rect()), Qt::AlignCenter, letter_);
  }

 private:
  QColor color_;
  QString letter_;
};

}  // namespace

quint32 fnv1a32(const QString& text) {
  quint32 hash = 0x811C9DC5u;
  for (const char byte : text.toUtf8()) {
    // The cast matters where char is signed: byte 0xC3 would otherwise widen to 0xFFFFFFC3 and
    // flip the upper 24 bits of the hash too.
    hash ^= static_cast<quint8>(byte);
    // The product is meant to wrap at 32 bits, which unsigned arithmetic guarantees.
    hash *= 16777619u;
  }
  return hash;
}

QColor keepsakeTintFor(const QString& bookId) {
  // The same id gives the same colour in every run. For example "a" hashes to 0xE40C292C, which
  // leaves 4 when divided by 6 and so takes the fifth colour. Reordering or resizing the palette
  // recolours existing books.
  return QColor::fromRgba(kSpinePalette[fnv1a32(bookId) % kSpinePalette.size()]);
}

QString KeepsakeShelf::spineLetter(const QString& title) {
  if (title.isEmpty()) return {};
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, title);
  // Cutting at a grapheme boundary keeps a base letter together with its combining accents, and a
  // surrogate pair whole. Upper-casing comes last and can lengthen the result, as "ß" becomes
  // "SS".
  const qsizetype end = graphemes.toNextBoundary();
  return title.left(end > 0 ? end : title.size()).toUpper();
}

int KeepsakeShelf::fitCount(qreal width, int total, const std::function<qreal(int)>& labelWidth) {
  const int cap = std::min(total, kMaxSpines);
  // A width that is infinite or not a number cannot be divided into spines, so only the cap limits
  // the count.
  if (!std::isfinite(width)) return cap;
  // The first test is needed even in a wide strip: 30 books take 330 and may fit, yet only 24 may
  // show, so the label is still required.
  if (total <= kMaxSpines && total * kPerSpine <= width) return total;
  // The label is measured for the full total because the real remainder depends on the result
  // being computed here.
  const qreal label = std::ceil(labelWidth(total));
  // With width 200, 20 books and a label 20 wide, all spines would need 220, so (200 - 26) / 11 =
  // 15.8 gives 15 spines and leaves 5 for the label.
  const int fit = static_cast<int>(std::floor((width - (label + kLabelGap)) / kPerSpine));
  // A strip narrower than its label gives a negative number, which becomes 0 spines.
  return std::clamp(fit, 0, cap);
}

KeepsakeShelf::KeepsakeShelf(std::vector<Keepsake> books, std::function<void()> onTap, bool celebrateNewest,
                             trends::ScreenScale scale, QWidget* parent)
    : QWidget(parent), books_(std::move(books)), onTap_(std::move(onTap)), celebrate_(celebrateNewest), scale_(scale) {
  setObjectName(QStringLiteral("keepsake-shelf"));
  setFixedHeight(kHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setCursor(onTap_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
  // Screen readers get the full number of books, whatever number of spines fits.
  setAccessibleName(l10n::l10n(this)->companionShelfSemantics(static_cast<int>(books_.size())));
  // Uses the same limit as fitCount(), so shown_ can never exceed the number of spine widgets that
  // place() indexes.
  const std::size_t most = std::min<std::size_t>(books_.size(), kMaxSpines);
  for (std::size_t i = 0; i < most; ++i) spines_.push_back(new Spine(books_[i], this));
  auto* more = new QLabel(this);
  more->setObjectName(QStringLiteral("keepsake-more"));
  more->setAttribute(Qt::WA_TransparentForMouseEvents);
  more_ = more;
  place();
}

qreal KeepsakeShelf::measureLabel(int count) const {
  const theme::VnTextStyle style = interStyle(scale_.sp(kLabelSize), Qt::black);
  return QFontMetricsF(style.font()).horizontalAdvance(l10n::l10n(this)->companionShelfMore(count));
}

QString KeepsakeShelf::moreLabel() const {
  const int total = static_cast<int>(books_.size());
  // Depends on shown_, so place() must update that before it asks for the text.
  return total > shown_ ? l10n::l10n(this)->companionShelfMore(total - shown_) : QString();
}

void KeepsakeShelf::place() {
  const int total = static_cast<int>(books_.size());
  shown_ = fitCount(width(), total, [this](int count) { return measureLabel(count); });
  auto* more = static_cast<QLabel*>(more_);
  const theme::VnTextStyle labelStyle =
      interStyle(scale_.sp(kLabelSize), sharedColors(this).textPrimary);
  more->setFont(labelStyle.font());
  more->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(labelStyle.color.name(QColor::HexArgb)));
  more->setText(moreLabel());
  // The label takes its new size here because the positions below are computed from its width and
  // height.
  more->adjustSize();
  more->setVisible(!more->text().isEmpty());
  // The row: the shown spines, oldest left, then the label; its bottom-right
  // corner sits on the strip's, and whatever does not fit on the left is cut.
  const qreal labelWidth = more->isVisible() ? kLabelGap + more->width() : 0;
  const qreal rowWidth = shown_ * kPerSpine + labelWidth;
  const qreal left = width() - rowWidth;
  for (std::size_t i = 0; i < spines_.size(); ++i) spines_[i]->setVisible(static_cast<int>(i) < shown_);
  for (int slot = 0; slot < shown_; ++slot) {
    // Slot 0 is the oldest shown: the (shown_ - 1)-th newest.
    QWidget* spine = spines_[shown_ - 1 - slot];
    // With width 200, three spines and no label, the row is 33 wide and starts at 167. Slots 0, 1
    // and 2 then hold spines 2, 1 and 0 at x = 170, 181 and 192, the newest ending exactly at 200.
    spine->move(static_cast<int>(std::lround(left + slot * kPerSpine + kSpineGap)), kHeight - spine->height());
  }
  more->move(static_cast<int>(std::lround(width() - more->width())), kHeight - more->height());
  // A layout of a hidden or zero-width shelf does not use up the slide; it stays pending for a
  // later call.
  if (celebrate_ && !slid_ && shown_ > 0 && isVisible() && width() > 0) {
    // Set before the reduced-motion check, so the one slide counts as done even when it is
    // skipped, and later resizes cannot start it.
    slid_ = true;
    QWidget* newest = spines_.front();
    if (!desktoptheme::VnMotion::reduced(this)) {
      auto* slide = new QPropertyAnimation(newest, "pos", newest);
      slide->setDuration(kSlideMs);
      slide->setStartValue(newest->pos() + QPoint(static_cast<int>(kSlideFrom), 0));
      // The loop above has already moved the spine, so its current position is the resting place
      // to slide to.
      slide->setEndValue(newest->pos());
      slide->setEasingCurve(QEasingCurve::OutCubic);
      slide->start(QAbstractAnimation::DeleteWhenStopped);
    }
  }
}

void KeepsakeShelf::resizeEvent(QResizeEvent*) { place(); }

void KeepsakeShelf::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Either event can change the theme found above this widget, and a new parent can also change
  // the strings, so the label is styled and measured again.
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) place();
}

void KeepsakeShelf::mouseReleaseEvent(QMouseEvent* event) {
  // Releasing outside the strip cancels the tap, and an empty callback is skipped.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) onTap_();
  QWidget::mouseReleaseEvent(event);
}

}  // namespace vn::desktopcompanion
