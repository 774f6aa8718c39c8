// The Discover card, its caption and its placeholder.
#include "desktop/features/discover/discover_card.h"

#include "desktop/features/discover/discover_copy.h"
#include "desktop/features/discover/discover_downloads.h"
#include "desktop/features/discover/discover_state.h"
#include "desktop/features/discover/discover_controls.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_motion.h"
#include "desktop/theme/vn_type.h"
#include "desktop/ui/covers/book_cover.h"
#include "desktop/ui/kit/motion/motion_effects.h"
#include "desktop/ui/kit/panes/vn_panes.h"
#include "desktop/ui/kit/text/vn_text.h"

#include <QGraphicsEffect>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace vn::discover {

using namespace std::chrono_literals;
using desktoptheme::VnContext;
using desktoptheme::VnMotion;
using desktoptheme::VnTypeContext;

namespace {

// Builds the catalogue card and the bare cover button, and animates both through one graphics
// effect. The caption metrics are worked out first, because the card's fixed size, the caption's
// place under the cover and the line heights inside it all come from them. A change of hover,
// press or focus reaches statesChanged, which passes a target scale and rise to CoverMotion. The
// effect eases towards them and repaints the widget from a pixmap cut in two at the cover's lower
// edge. The make functions at the end choose the cover and status line for a catalogue item or a
// downloaded book and hand both to the card.
constexpr int kCoverGap = 10;
constexpr int kTitleGap = 2;
constexpr int kAuthorGap = 4;
constexpr int kBottom = 4;
constexpr qreal kMinCard = 156;

// Height of one text line at a line height of 1.4, rounded up so that no part of a pixel is lost:
// size 14 at scale 1 gives 19.6, so 20.
int line(qreal size, qreal scale) { return int(std::ceil(size * scale * 1.4)); }

}  // namespace

// At scale 1 the lines are 20, 19 and 18, the last raised from 17 by its floor of 18. The height
// also counts the gap between cover and caption: 20 + 10 + 2 + 19 + 4 + 18 + 4 = 77. Code that
// places the caption itself has to take kCoverGap off again.
DiscoverCaption discoverCaption(qreal textScale) {
  DiscoverCaption c;
  c.titleLine = line(14, textScale);
  c.authorLine = line(13, textScale);
  c.statusLine = std::max(line(12, textScale), 18);
  c.height = c.titleLine + kCoverGap + kTitleGap + c.authorLine + kAuthorGap + c.statusLine + kBottom;
  return c;
}

ResultsGrid resultsGrid(qreal available, qreal width) {
  ResultsGrid grid;
  grid.gap = width >= 1000 ? 24 : 16;
  // n cards have only n - 1 gaps, so one gap is added to the available width before dividing. With
  // 1000 available on a page 1100 wide the gap is 24 and 1024 / 180 gives 5 columns. The floor of
  // two columns wins over kMinCard: 300 available with a gap of 16 still gives two cards, each 142
  // wide.
  grid.columns = std::max(2, int(std::floor((available + grid.gap) / (grid.gap + kMinCard))));
  return grid;
}

// Draws the card with its cover part lifted and the whole scaled about its
// centre, easing both.
class CoverMotion final : public QGraphicsEffect {
 public:
  CoverMotion(qreal coverHeight, QObject* parent)
      : QGraphicsEffect(parent), coverHeight_(coverHeight), animation_(new QVariantAnimation(this)) {
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      // One animation drives both values, packed in a point: x is the scale and y is the rise. The
      // start and end values in to() must keep that order.
      const QPointF p = v.toPointF();
      scale_ = p.x();
      rise_ = p.y();
      update();
    });
  }
  void to(qreal scale, qreal rise, std::chrono::milliseconds duration) {
    // The new run starts from the values drawn now, not from the old target, so a pointer that
    // leaves halfway through the rise turns the cover back without a jump. A zero duration sets
    // the target at once.
    animation_->stop();
    if (duration.count() == 0) {
      scale_ = scale;
      rise_ = rise;
      update();
      return;
    }
    animation_->setStartValue(QPointF(scale_, rise_));
    animation_->setEndValue(QPointF(scale, rise));
    animation_->setDuration(int(duration.count()));
    animation_->start();
  }
  qreal scale() const { return scale_; }
  qreal rise() const { return rise_; }

 protected:
  // The raised cover is painted above the widget's own top edge; without these extra 4 px there
  // its upper strip would be cut off. The other sides need no room, since the scale never exceeds
  // 1.
  QRectF boundingRectFor(const QRectF& rect) const override { return rect.adjusted(0, -DiscoverCard::kRise, 0, 0); }
  void draw(QPainter* painter) override {
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset);
    const QSizeF size = pixmap.deviceIndependentSize();
    const qreal dpr = pixmap.devicePixelRatio();
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    const QPointF centre = QPointF(offset) + QPointF(size.width() / 2, size.height() / 2);
    painter->translate(centre);
    painter->scale(scale_, scale_);
    painter->translate(-centre);
    // The cover part goes up; the caption stays where it is.
    const qreal cut = std::clamp(coverHeight_ - offset.y(), 0.0, size.height());
    const QRectF top(0, 0, size.width(), cut);
    const QRectF rest(0, cut, size.width(), size.height() - cut);
    // drawPixmap takes its source rectangle in the pixmap's own pixels while the target is in
    // logical ones. At a device pixel ratio of 2 a cut at 184 is therefore row 368 of the source.
    const auto physical = [dpr](const QRectF& r) {
      return QRectF(r.x() * dpr, r.y() * dpr, r.width() * dpr, r.height() * dpr);
    };
    if (!top.isEmpty()) painter->drawPixmap(top.translated(QPointF(offset) - QPointF(0, rise_)), pixmap, physical(top));
    if (!rest.isEmpty()) painter->drawPixmap(rest.translated(offset), pixmap, physical(rest));
    painter->restore();
  }

 private:
  qreal coverHeight_;
  QVariantAnimation* animation_;
  qreal scale_ = 1;
  qreal rise_ = 0;
};

DiscoverCard::DiscoverCard(const QString& title, const QString& author, QWidget* cover, QWidget* status, qreal width,
                           std::function<void()> open, QWidget* parent)
    : VnPressable(parent), width_(width) {
  const DiscoverCaption metrics = discoverCaption();
  // Set before setFixedSize below, which reads it through contentSizeHint.
  captionHeight_ = metrics.height;
  const QString by = author.trimmed().isEmpty() ? QStringLiteral("Author not listed") : author.trimmed();
  setBorderRadius(12);
  setFocusRingOutside(false);
  setSemanticLabel(title + QStringLiteral(" by ") + by);
  setOnPressed(std::move(open));
  cover->setParent(this);
  // Mouse events pass through the cover, and through the caption below, to the card, so hover and
  // press cover its whole area.
  cover->setAttribute(Qt::WA_TransparentForMouseEvents);
  cover->setGeometry(0, 0, int(width), int(width));
  auto* caption = new QWidget(this);
  caption->setObjectName(QStringLiteral("discover-card-caption"));
  caption->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* column = new QVBoxLayout(caption);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  const auto type = VnTypeContext::type(parent ? parent : this);
  const auto& palette = VnContext::vn(parent ? parent : this);
  const theme::VnTextStyle titleStyle = [&] {
    theme::VnTextStyle s = type.bodyStrong().withColor(palette.textPrimary);
    // Has to match the factor in line(), from which the title's fixed height is taken.
    s.lineHeight = 1.4;
    return s;
  }();
  auto* name = new kit::VnEllipsisText(title, titleStyle, caption);
  name->setObjectName(QStringLiteral("discover-card-title"));
  name->setFixedHeight(metrics.titleLine);
  column->addWidget(name);
  column->addSpacing(kTitleGap);
  auto* byLine = new kit::VnEllipsisText(by, type.helper().withColor(palette.textMuted), caption);
  byLine->setObjectName(QStringLiteral("discover-card-author"));
  byLine->setFixedHeight(metrics.authorLine);
  column->addWidget(byLine);
  column->addSpacing(kAuthorGap);
  status->setParent(caption);
  status->setFixedHeight(metrics.statusLine);
  column->addWidget(status);
  column->addStretch(1);
  // The caption starts below the gap, so the gap is taken off its height: at width 180 and scale 1
  // it runs from 190 for 67 px and ends at 257, the card's full height.
  caption->setGeometry(0, int(width) + kCoverGap, int(width), metrics.height - kCoverGap);
  setFixedSize(contentSizeHint().toSize());
  motion_ = new CoverMotion(width, this);
  setGraphicsEffect(motion_);
}

QSizeF DiscoverCard::contentSizeHint() const { return {width_, width_ + captionHeight_}; }

qreal DiscoverCard::rise() const { return motion_ ? motion_->rise() : 0.0; }
qreal DiscoverCard::scale() const { return motion_ ? motion_->scale() : 1.0; }

void DiscoverCard::statesChanged() {
  // The effect is created last in the constructor, so a state change during construction finds no
  // motion and is ignored.
  if (!motion_) return;
  const auto s = states();
  // Focus from the keyboard raises it too; focus that came with a click does not.
  const bool raised = s.hovered || focusBorderVisible();
  // Scale and rise are independent: a card pressed under the pointer shrinks to 0.985 and stays
  // raised by 4.
  motion_->to(s.pressed ? kPressedScale : 1.0, raised ? kRise : 0.0, VnMotion::of(this, s.pressed ? 150ms : 200ms));
}

CoverButton::CoverButton(const QString& title, QWidget* cover, qreal size, std::function<void()> open, QWidget* parent)
    : VnPressable(parent), size_(size) {
  setObjectName(QStringLiteral("cover-button"));
  setBorderRadius(12);
  setFocusRingOutside(false);
  setSemanticLabel(QStringLiteral("Open ") + title);
  setToolTip(QStringLiteral("Open ") + title);
  setOnPressed(std::move(open));
  cover->setParent(this);
  cover->setAttribute(Qt::WA_TransparentForMouseEvents);
  cover->setGeometry(0, 0, int(size), int(size));
  setFixedSize(int(size), int(size));
  // The cover height is the whole button, so the cut leaves no lower part and everything drawn
  // rises together.
  motion_ = new CoverMotion(size, this);
  setGraphicsEffect(motion_);
}

qreal CoverButton::rise() const { return motion_ ? motion_->rise() : 0.0; }

void CoverButton::statesChanged() {
  if (!motion_) return;
  const auto s = states();
  // The scale stays at 1, so a press alone moves nothing here, unlike on the card.
  motion_->to(1.0, s.hovered || focusBorderVisible() ? DiscoverCard::kRise : 0.0, VnMotion::of(this, 200ms));
}

DiscoverCard* makeDiscoverCard(services::Registry& registry, const store::StoreItem& item, qreal width,
                               std::function<void()> open, QWidget* parent) {
  const QString author = item.author.value_or(QString());
  // No size is given, because the card's constructor sets the cover's geometry from its own width.
  // It also takes the cover and the status line as children.
  QWidget* cover = makeDiscoverCover(registry, item.title, author, item.coverUrl, std::nullopt, 12);
  auto* card = new DiscoverCard(item.title, author, cover, new CardStatusLine(registry, item), width, std::move(open), parent);
  card->setObjectName(QStringLiteral("discover-card-") + item.key());
  return card;
}

QWidget* makeDownloadedCard(const desktopstore::StoreDownloadedBook& book, qreal width, std::function<void()> open,
                            QWidget* parent) {
  const std::optional<QString> length =
      DiscoverCopy::lengthOf(book.duration ? std::optional(std::chrono::duration_cast<std::chrono::seconds>(*book.duration))
                                           : std::nullopt);
  auto* status = kit::makeStyledLabel(length.value_or(QStringLiteral("In your library")),
                                      VnTypeContext::type(parent).meta(), nullptr);
  status->setObjectName(QStringLiteral("downloaded-status"));
  auto* cover = new covers::BookCover(
      covers::BookCoverSpec{book.title, book.author, book.coverTemplateId, book.coverPath, std::nullopt, std::nullopt, 12});
  auto* card = new DiscoverCard(book.title, book.author, cover, status, width, std::move(open), parent);
  // Uses the same name prefix as a catalogue card, followed by the key of the store item the book
  // came from.
  card->setObjectName(QStringLiteral("discover-card-") + book.itemRef.key());
  return card;
}

QWidget* makeDiscoverCardSkeleton(qreal width, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(new kit::Skeleton(width, width, 12, box));
  column->addSpacing(14);
  // The bars shorten like title, author and status: at width 180 they are 144, 99 and 63 wide.
  column->addWidget(new kit::Skeleton(0.8 * width, 12, 8, box));
  column->addSpacing(10);
  column->addWidget(new kit::Skeleton(0.55 * width, 10, 8, box));
  column->addSpacing(10);
  column->addWidget(new kit::Skeleton(0.35 * width, 10, 8, box));
  box->setFixedWidth(int(width));
  return box;
}

}  // namespace vn::discover
