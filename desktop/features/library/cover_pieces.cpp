// Headings, captions, the cover card and the row of cards.
#include "desktop/features/library/cover_pieces.h"

#include "desktop/ui/kit/paint/library_icons.h"

#include <QGraphicsEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

#include "desktop/data/repositories/library_models.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_motion.h"
#include "desktop/theme/vn_type.h"
#include "desktop/ui/covers/book_cover.h"
#include "desktop/ui/formatting/format.h"
#include "desktop/ui/kit/motion/fade_toggle.h"
#include "desktop/ui/kit/motion/glide_offset.h"
#include "desktop/ui/kit/motion/motion_effects.h"
#include "desktop/ui/kit/panes/vn_panes.h"
#include "desktop/ui/kit/layout/shell_metrics.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/paint/vn_icon.h"
#include "desktop/ui/kit/panes/vn_indicators.h"
#include "desktop/ui/kit/paint/vn_paint.h"
#include "desktop/ui/kit/text/vn_text.h"

namespace vn::libraryscreen {

using desktoptheme::VnContext;
using desktoptheme::VnMotion;
using desktoptheme::VnTypeContext;
using namespace std::chrono_literals;

namespace {

// Builds the book covers, captions and headings of the library and the sideways row that shows
// them. A card puts cover and caption on an inner body that grows and lifts on hover, focus and
// press, while its play button stays outside that body. The row derives a card width from its own
// width, lays out an empty slot for each card, and fills slots as they come near the view.
// Scrolling, range changes and hover all end in sync(), which updates the arrows, the edge fade
// and the cards built so far. Card and row share overhangFor(), so a slot has room for a grown
// card.
constexpr qreal kCardGap = 24;

// Draws its widget in grey (luminance) at 45 % opacity.
class GreyEffect final : public QGraphicsEffect {
 public:
  using QGraphicsEffect::QGraphicsEffect;

 protected:
  // Works on a copy of the widget's picture. ARGB32 holds colours not multiplied by alpha, so the
  // weights act on the real colour and the alpha is kept as it was. The weights add up to 1: pure
  // red gives 0.2126 * 255, rounded to 54, and white stays 255.
  void draw(QPainter* painter) override {
    QPoint offset;
    const QPixmap source = sourcePixmap(Qt::LogicalCoordinates, &offset);
    QImage image = source.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < image.width(); ++x) {
        const QRgb c = line[x];
        const int l = std::clamp(static_cast<int>(std::lround(0.2126 * qRed(c) + 0.7152 * qGreen(c) + 0.0722 * qBlue(c))), 0, 255);
        line[x] = qRgba(l, l, l, qAlpha(c));
      }
    }
    // The ratio makes the image draw at its logical size: at a ratio of 2, 400 image pixels cover
    // 200 units.
    image.setDevicePixelRatio(source.devicePixelRatio());
    painter->save();
    // Multiplies the painter's opacity instead of replacing it, so a fade around the cover still
    // works: 0.5 becomes 0.225.
    painter->setOpacity(painter->opacity() * 0.45);
    painter->drawImage(offset, image);
    painter->restore();
  }
};

// A rounded pill with a 14 px icon and a label. The danger flag colours the icon alone; the text
// keeps its normal colour.
class PillLabel final : public kit::VnPressable {
 public:
  PillLabel(const QString& key, kit::VnIcon icon, const QString& label, qreal height, qreal inset, bool danger, QWidget* parent)
      : VnPressable(parent), icon_(icon), label_(label), height_(height), inset_(inset), danger_(danger) {
    setObjectName(key);
    setFocusRingEnabled(false);
  }
  QString label() const { return label_; }

 protected:
  // Has to add up the same parts that paintContent() lays out, in the same text style, or the
  // label is cut off. With an inset of 10 and a text 50 px wide, the pill is 20 + 14 + 6 + 50 = 90
  // px wide.
  QSizeF contentSizeHint() const override {
    return {2 * inset_ + 14 + 6 + kit::measureText(label_, style()).width(), height_};
  }
  void paintContent(QPainter& p, const QRectF& content, const desktoptheme::VnStates& states) override {
    const auto& palette = VnContext::vn(this);
    kit::drawBox(p, content, height_ / 2, states.hovered ? palette.hoverFill : palette.surface, palette.border);
    const QRectF icon(content.left() + inset_, content.top(), 14, content.height());
    kit::paintIcon(p, icon_, icon, 14, danger_ ? palette.danger : palette.textPrimary);
    // The text's rectangle runs to the pill's right edge and so includes the right inset. In a
    // pill 90 px wide with an inset of 10 it starts at 30 and is 60 px wide for a text of 50.
    kit::drawText(p, QRectF(icon.right() + 6, content.top(), content.right() - icon.right() - 6, content.height()),
                  Qt::AlignLeft | Qt::AlignVCenter, label_, style());
  }

 private:
  theme::VnTextStyle style() const { return VnTypeContext::type(this).body().withSize(13).withWeight(500); }
  kit::VnIcon icon_;
  QString label_;
  qreal height_, inset_;
  bool danger_;
};

// The play button's and the arrows' fades.
constexpr std::chrono::milliseconds kFade{150};
// How far beyond the visible part of a row its cards are built ahead.
constexpr int kBuildAhead = 250;

// Margins are cleared because Qt's style would otherwise add its own, and the fixed positions in
// the cards leave no room for them.
QVBoxLayout* column(QWidget* owner, int spacing = 0) {
  auto* col = new QVBoxLayout(owner);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(spacing);
  return col;
}

}  // namespace

// A widget holds one graphics effect at a time and takes ownership of it, so a cover needs an
// effect of its own.
QGraphicsEffect* makeMissingCoverEffect(QObject* parent) { return new GreyEffect(parent); }

kit::VnPressable* makeCoverPill(const QString& key, const kit::VnIcon& icon, const QString& label, qreal height,
                                qreal inset, bool danger, QWidget* parent) {
  return new PillLabel(key, icon, label, height, inset, danger, parent);
}

QWidget* makeMissingPill(QWidget* parent) {
  auto* pill = makeCoverPill(QStringLiteral("missing-pill"), kit::icons::warning, QStringLiteral("Missing"), 28, 10, true,
                             parent);
  // The pill is a pressable by type but serves as a plain sign here, so the mouse passes through
  // to what lies beneath.
  pill->setAttribute(Qt::WA_TransparentForMouseEvents);
  return pill;
}

// Picks a width that leaves part of a further card in view, as a hint that the row scrolls. For
// 1000 px, n is floor(1024 / 264 - 0.35) = 3 and the width is 1024 / 3.4 - 24, about 277: three
// whole cards and some 96 px of the fourth. For 600 px the formula gives 236, which is raised to
// the lower limit of 240. Narrow rows still count one card.
double carouselCardWidth(double inner) {
  const double n = std::max(1.0, std::floor((inner + 24) / 264 - 0.35));
  return std::clamp((inner + 24) / (n + 0.4) - 24, 240.0, 280.0);
}

PageTitle::PageTitle(const QString& title, const QString& subtitle, QWidget* parent)
    : QWidget(parent), title_(title), subtitle_(subtitle) {
  setObjectName(QStringLiteral("page-title"));
  const auto type = VnTypeContext::type(parent);
  auto* col = column(this);
  auto* heading = new kit::VnEllipsisText(title, type.display(), this);
  heading->setObjectName(QStringLiteral("page-title-text"));
  col->addWidget(heading);
  col->addSpacing(2);
  auto* sub = new kit::VnEllipsisText(subtitle, type.body().withColor(type.palette().textSecondary), this);
  sub->setObjectName(QStringLiteral("page-subtitle"));
  col->addWidget(sub);
}

// The texts take all the spare width, which pushes the trailing widget to the right edge. An empty
// subtitle adds neither its line nor the 2 px gap, and the header takes over the trailing widget.
SectionHeader::SectionHeader(const QString& title, const QString& subtitle, QWidget* trailing, QWidget* parent)
    : QWidget(parent) {
  const auto type = VnTypeContext::type(parent);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  auto* texts = new QWidget(this);
  auto* col = column(texts);
  col->addWidget(new kit::VnEllipsisText(title, type.modalTitle(), texts));
  if (!subtitle.isEmpty()) {
    col->addSpacing(2);
    col->addWidget(new kit::VnEllipsisText(subtitle, type.helper(), texts));
  }
  row->addWidget(texts, 1);
  if (trailing) {
    trailing->setParent(this);
    row->addWidget(trailing, 0, Qt::AlignRight | Qt::AlignVCenter);
  }
}

// Without a glyph the text comes back as it is; with one, both move into a new box that is
// returned instead. Callers must therefore lay out the returned widget and not the text they
// passed in.
QWidget* withTrailing(QWidget* text, QWidget* glyph, QWidget* parent) {
  if (!glyph) return text;
  auto* box = new QWidget(parent);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  text->setParent(box);
  glyph->setParent(box);
  row->addWidget(text, 1);
  row->addWidget(glyph, 0, Qt::AlignVCenter);
  return box;
}

MetaCaption::MetaCaption(const QString& title, const QStringList& lines, QWidget* glyph, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("meta-caption"));
  const auto type = VnTypeContext::type(parent);
  auto* col = column(this);
  col->addWidget(new kit::VnEllipsisText(title, type.bodyStrong(), this));
  for (int i = 0; i < lines.size(); ++i) {
    col->addSpacing(3);
    QWidget* line = new kit::VnEllipsisText(lines[i], type.helper(), this);
    // The glyph belongs to the last line: with two lines, the first stands alone and the second
    // shares its row with the glyph.
    if (i == lines.size() - 1) line = withTrailing(line, glyph, this);
    col->addWidget(line);
  }
  // The stretch keeps the lines together at the top when the caption is given more height than it
  // needs.
  col->addStretch(1);
}

ProgressCaption::ProgressCaption(const repositories::Book& book, QWidget* glyph, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("progress-caption"));
  const auto type = VnTypeContext::type(parent);
  auto* col = column(this);
  col->addWidget(new kit::VnEllipsisText(book.title, type.bodyStrong(), this));
  col->addSpacing(10);
  auto* bar = new kit::VnProgressBar(this);
  bar->setThickness(4);
  // The bar and its spoken name are given the same fraction, so what is shown and what is read out
  // agree.
  bar->setValue(book.fraction());
  kit::nameListeningProgress(bar, book.fraction());
  col->addWidget(bar);
  col->addSpacing(8);
  col->addWidget(withTrailing(new kit::VnEllipsisText(formatting::formatRemaining(book.remaining()), type.helper(), this),
                              glyph, this));
  col->addStretch(1);
}

// Draws the card grown or shrunk about its centre and lifted, easing both.
class CoverCard::Motion final : public QGraphicsEffect {
 public:
  // One animation carries both values as a point, scale in x and lift in y, so they run on the
  // same clock and curve and cannot drift apart.
  explicit Motion(QObject* parent) : QGraphicsEffect(parent), animation_(new QVariantAnimation(this)) {
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      const QPointF p = v.toPointF();
      scale_ = p.x();
      lift_ = p.y();
      update();
    });
  }
  // Starts from the values now on screen, not from the last target, so a card left halfway through
  // growing shrinks back without a jump. A duration of 0 sets the values directly, after stopping
  // a run that would overwrite them.
  void to(qreal scale, qreal lift, std::chrono::milliseconds duration) {
    animation_->stop();
    if (duration.count() == 0) {
      scale_ = scale;
      lift_ = lift;
      update();
      return;
    }
    animation_->setStartValue(QPointF(scale_, lift_));
    animation_->setEndValue(QPointF(scale, lift));
    animation_->setDuration(int(duration.count()));
    animation_->start();
  }
  qreal scale() const { return scale_; }
  qreal lift() const { return lift_; }

 protected:
  // Qt needs to know how far the effect may paint outside the widget. The margin is 3 % of the
  // longer side, 10.2 px for a body of 260 by 340. It does not depend on the current scale, so the
  // animation can get by with update().
  QRectF boundingRectFor(const QRectF& rect) const override {
    const qreal m = 0.03 * std::max(rect.width(), rect.height());
    return rect.adjusted(-m, -m, m, m);
  }
  void draw(QPainter* painter) override {
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset);
    const QSizeF size = pixmap.deviceIndependentSize();
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    const QPointF centre = QPointF(offset) + QPointF(size.width() / 2, size.height() / 2);
    // Read from the last step up: the centre moves to the origin, the picture is scaled there, and
    // then it moves back, higher by the lift. The lift lies outside the scaling, so a lift of 4 is
    // 4 px at any scale.
    painter->translate(centre.x(), centre.y() - lift_);
    painter->scale(scale_, scale_);
    painter->translate(-centre);
    painter->drawPixmap(offset, pixmap);
    painter->restore();
  }

 private:
  QVariantAnimation* animation_;
  qreal scale_ = 1;
  qreal lift_ = 0;
};

// Also used by the row to size its slots before a card exists. A growth of 2 % on a 260 px card
// would reach out 2.6 px a side, rounded up to 3, plus 1. The bottom gets no room, and the top is
// capped at kMaxTopOverhang.
QMargins CoverCard::overhangFor(qreal width, qreal height) {
  // Grown about its centre the card reaches past each side by half its growth,
  // and the lift adds to that at the top; one more pixel for the smoothed edge.
  const qreal grow = (kRaisedScale - 1) / 2;
  const int side = int(std::ceil(width * grow)) + 1;
  const int top = std::min(kMaxTopOverhang, int(std::ceil(height * (grow + kLiftShare))) + 1);
  return {side, top, side, 0};
}

CoverCard::CoverCard(CoverCardSpec spec, qreal width, QWidget* caption, QWidget* playButton, QWidget* parent)
    : VnPressable(parent),
      width_(width),
      // A caption of a fixed height keeps it, so the card fills the room its row keeps for it.
      captionHeight_(caption ? std::max(caption->sizeHint().height(), caption->minimumHeight()) : 0),
      play_(playButton) {
  setObjectName(QStringLiteral("cover-card"));
  setBorderRadius(12);
  setFocusRingOutside(false);
  setSemanticLabel(spec.title + QStringLiteral(" by ") + spec.author);
  setOnPressed(spec.open);
  const QSizeF content = contentSizeHint();
  const QMargins room = overhangFor(content.width(), content.height());
  // Set before the geometry below, since the button's place and the fixed size both count the
  // overhang in.
  setOverhang(room);
  // The cover and caption move together on a body of their own: the row's
  // entrance animation holds the card's own effect slot.
  auto* body = new QWidget(this);
  body->setObjectName(QStringLiteral("cover-card-body"));
  // Mouse events pass through the body to the card, which is the widget that handles presses and
  // hover.
  body->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* cover = new covers::BookCover(
      covers::BookCoverSpec{spec.title, spec.author, spec.templateId, spec.coverPath, spec.coverUrl, width, 12}, body);
  cover->setAttribute(Qt::WA_TransparentForMouseEvents);
  cover->setGeometry(0, 0, int(width), int(width));
  if (spec.missing) {
    cover->setGraphicsEffect(makeMissingCoverEffect(cover));
    QWidget* pill = makeMissingPill(body);
    pill->resize(pill->sizeHint());
    // Sits 10 px from the left and bottom edges of the square cover: at a width of 260, a pill 28
    // px high starts at 222.
    pill->move(10, int(width - 10 - pill->height()));
  }
  if (caption) {
    caption->setParent(body);
    caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The 14 px gap below the cover is also counted in contentSizeHint(); change both together or
    // the caption is cut off.
    caption->setGeometry(0, int(width + 14), int(width), int(captionHeight_));
  }
  if (play_) {
    // The button is a child of the card and not of the body, so it still takes clicks and does not
    // grow with the cover. Its position adds the overhang, because the card's own origin lies
    // outside the cover.
    play_->setParent(this);
    play_->resize(play_->sizeHint());
    play_->move(room.left() + int(width - 14 - play_->width()), room.top() + int(width - 14 - play_->height()));
    playFade_ = new kit::FadeToggle(play_, kFade, false);
  }
  // Whole pixels, as the row's places are.
  setFixedSize(QSize(int(content.width()), int(content.height())).grownBy(room));
  body->setGeometry(contentRect().toRect());
  if (play_) play_->raise();
  // Made at the end of the constructor, so scale(), lift() and statesChanged() check for null and
  // treat a card without it as at rest.
  motion_ = new Motion(body);
  body->setGraphicsEffect(motion_);
}

qreal CoverCard::scale() const { return motion_ ? motion_->scale() : 1.0; }
qreal CoverCard::lift() const { return motion_ ? motion_->lift() : 0.0; }

QSizeF CoverCard::contentSizeHint() const { return {width_, width_ + 14 + captionHeight_}; }

// A press overrides the raised scale but not the lift, so a hovered card shrinks in place instead
// of dropping. The button's own hover also keeps it shown, as the pointer may be on it and not
// count for the card.
void CoverCard::statesChanged() {
  const auto s = states();
  const bool raised = s.hovered || s.focused;
  if (playFade_) playFade_->setShown(raised || play_->underMouse());
  if (!motion_) return;
  const qreal scale = s.pressed ? kPressedScale : raised ? kRaisedScale : 1.0;
  motion_->to(scale, raised ? kLiftShare * contentRect().height() : 0, VnMotion::of(this, s.pressed ? 150ms : 200ms));
}

// Masks the list with a horizontal gradient: from 12 % at the edge to full
// over 32 px on the left and 72 px on the right, on the sides it can scroll to.
BookCarousel::BookCarousel(int count, CardBuilder builder, qreal captionHeight, const QString& semanticsLabel, QWidget* parent)
    : QWidget(parent), count_(count), builder_(std::move(builder)), captionHeight_(captionHeight) {
  setAttribute(Qt::WA_Hover);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("carousel-list"));
  scroll_->setAccessibleName(semanticsLabel);
  // The cards are the stops; the strip that scrolls them is none.
  scroll_->setFocusPolicy(Qt::NoFocus);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The content keeps the width it was given, wider than the view when there are many cards; a
  // resizable content would be fitted to the view instead.
  scroll_->setWidgetResizable(false);
  scroll_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  const auto arrow = [this](kit::VnIcon icon, const QString& label, const QString& key, int direction) {
    auto* button = new kit::VnIconButton(icon, label, this);
    button->setObjectName(key);
    button->setButtonSize(36);
    button->setIconSize(20);
    button->setRound(true);
    button->setBordered(true);
    button->setFilled(true);
    button->setOnPressed([this, direction] { page(direction); });
    return button;
  };
  back_ = arrow(icons::chevronLeft, QStringLiteral("Scroll back"), QStringLiteral("carousel-back"), -1);
  forward_ = arrow(icons::chevronRight, QStringLiteral("Scroll forward"), QStringLiteral("carousel-forward"), 1);
  backFade_ = new kit::FadeToggle(back_, kFade, false);
  forwardFade_ = new kit::FadeToggle(forward_, kFade, false);
  // A faint edge rather than a clear one: the arrows sit over it.
  fade_ = new kit::EdgeFadeEffect({32, 72, 0.12}, scroll_);
  scroll_->setGraphicsEffect(fade_);
  connect(scroll_->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { sync(); });
  // The range can change while the offset stays put, for instance when the row gets wider, and
  // that too can make an arrow appear or go.
  connect(scroll_->horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] { sync(); });
}

// The scroll bar is the one place that holds the offset. Setting it there clamps it to the range,
// and a real change comes back through valueChanged into sync().
int BookCarousel::offset() const { return scroll_->horizontalScrollBar()->value(); }
int BookCarousel::maxOffset() const { return scroll_->horizontalScrollBar()->maximum(); }
void BookCarousel::setOffset(int offset) { scroll_->horizontalScrollBar()->setValue(offset); }

// The 32 px are the row's margins, 8 above and 24 below. A card width of 265.4 and a caption
// height of 74 give 371.4, rounded up to 372.
QSize BookCarousel::sizeHint() const { return {800, int(std::ceil(captionHeight_ + cardWidth_ + 32))}; }

void BookCarousel::resizeEvent(QResizeEvent*) {
  gutter_ = kit::ShellMetrics::of(this).gutter();
  const qreal next = carouselCardWidth(width() - gutter_);
  if (next != cardWidth_) {
    // Stored before rebuilding, because setFixedHeight() can bring on another resize; that one
    // then finds the same width and does not rebuild again.
    cardWidth_ = next;
    rebuild();
    setFixedHeight(sizeHint().height());
  }
  scroll_->setGeometry(rect());
  placeArrows();
  sync();
}

// Replaces the whole content and returns to the old offset. A pending offset goes first and is
// used up here; with no content yet, the row starts at 0.
void BookCarousel::rebuild() {
  const int keep = pendingOffset_.value_or(scroll_->widget() ? offset() : 0);
  pendingOffset_.reset();
  auto* content = new QWidget;
  auto* row = new QHBoxLayout(content);
  // Each place holds its card's overhang too, so a grown card is not cut;
  // the cards themselves keep their gutters, gaps and room above.
  const QMargins room = CoverCard::overhangFor(cardWidth_, cardWidth_ + captionHeight_);
  row->setContentsMargins(int(gutter_) - room.left(), 8 - room.top(), int(gutter_) - room.right(), 24);
  // Neighbouring slots both include an overhang, so the spacing is reduced by the two. From one
  // card to the next it is still the card width plus 24 px, which buildNearView() relies on.
  row->setSpacing(int(kCardGap) - room.left() - room.right());
  // Every card has its place from the start; a card itself is built once its
  // place comes near the visible part of the row.
  slots_.clear();
  cards_.clear();
  for (int i = 0; i < count_; ++i) {
    auto* slot = new QWidget(content);
    // Adds only captionHeight_ to the square cover, so that value has to include a card's 14 px
    // gap as well as its text.
    slot->setFixedSize(int(cardWidth_) + room.left() + room.right(), int(cardWidth_ + captionHeight_) + room.top());
    auto* col = new QVBoxLayout(slot);
    col->setContentsMargins(0, 0, 0, 0);
    slots_.emplace_back(slot);
    cards_.emplace_back();
    row->addWidget(slot, 0, Qt::AlignTop);
  }
  content->adjustSize();
  // Both lists are filled by now. Installing the content can change the scroll range, which leads
  // through sync() to buildNearView(), and that reads cards_ up to count_.
  kit::setSeeThroughContent(*scroll_, content);
  setOffset(keep);
  buildNearView();
}

void BookCarousel::buildCard(int index, int maxAnimated) {
  QWidget* slot = slots_[size_t(index)];
  if (!slot) return;
  QWidget* card = builder_(slot, index, cardWidth_);
  auto* holder = new kit::VnFadeRise(card, index, maxAnimated, 8, slot);
  slot->layout()->addWidget(holder);
  cards_[size_t(index)] = holder;
  // The slot may be on screen already, so the new card is shown at once.
  holder->show();
}

// Safe to call repeatedly, as a filled slot is skipped. In a row 1000 px wide with a gutter of 40,
// cards are 265 px wide and 289 px apart. At offset 0 the limit is 1250, so cards 0 to 4 are
// built: the fifth starts at 1196, the sixth at 1485.
void BookCarousel::buildNearView() {
  const int step = int(cardWidth_) + int(kCardGap);
  if (step <= 0) return;
  const int from = offset() - kBuildAhead;
  const int to = offset() + scroll_->viewport()->width() + kBuildAhead;
  for (int i = 0; i < count_; ++i) {
    const int left = int(gutter_) + i * step;
    if (left + int(cardWidth_) < from || left > to || cards_[size_t(i)]) continue;
    buildCard(i, 6);
  }
}

int BookCarousel::builtCards() const {
  return int(std::count_if(cards_.begin(), cards_.end(), [](const auto& c) { return !c.isNull(); }));
}

void BookCarousel::refreshCard(int index) {
  // A card not built yet is built from the row's current books when it comes into view.
  if (index < 0 || size_t(index) >= cards_.size() || !cards_[size_t(index)]) return;
  kit::VnFadeRise* old = cards_[size_t(index)];
  old->hide();
  // Losing its parent takes the old card out of the slot's layout, which leaves the place free for
  // the new one. Deletion waits, as the refresh may have been started from inside the card.
  old->setParent(nullptr);
  old->deleteLater();
  // In place and settled: a refreshed card does not rise in again.
  buildCard(index, 0);
}

void BookCarousel::placeArrows() {
  // The cover starts 8 px down and is as high as it is wide, so this is 20 px above its middle:
  // 120 for a card width of 265.
  const int top = int(cardWidth_ / 2 + 8 - 20);
  back_->resize(back_->sizeHint());
  forward_->resize(forward_->sizeHint());
  back_->move(int(gutter_ - 20), top);
  forward_->move(width() - 20 - forward_->width(), top);
  back_->raise();
  forward_->raise();
}

void BookCarousel::sync() {
  const kit::ScrollEdges edges = kit::scrollEdgesOf(offset(), maxOffset());
  // An arrow is there while the row can scroll its way, and fades with the hover.
  const auto arrow = [this](kit::FadeToggle* fade, bool there, bool wasThere) {
    // An arrow that can no longer scroll goes at once, and one that has just become useful appears
    // at once if the pointer is over the row. Fading is left to changes of hover, which is why the
    // last state of both sides is remembered below.
    if (!there) fade->jump(false);
    else if (!wasThere) fade->jump(hovered_);
    else fade->setShown(hovered_);
  };
  arrow(backFade_, edges.back, canBack_);
  arrow(forwardFade_, edges.forward, canForward_);
  canBack_ = edges.back;
  canForward_ = edges.forward;
  fade_->set(edges);
  buildNearView();
}

// Moves by as many cards as fit whole once 80 px are set aside. With 1000 px and cards of 277.2 px
// that is floor(920 / 301.2) = 3, so the first page forward ends at 904. The clamp stops it at
// either end, and a row narrower than a card still moves by one.
void BookCarousel::page(int direction) {
  const qreal w = cardWidth_;
  const qreal inner = width() - gutter_;
  const int perPage = std::max(1, static_cast<int>(std::floor((inner - 80) / (w + kCardGap))));
  const int target = std::clamp(static_cast<int>(std::lround(offset() + perPage * (w + kCardGap) * direction)), 0, maxOffset());
  kit::glideOffset(this, offset(), target, VnMotion::of(this, 500ms), [this](int v) { setOffset(v); });
}

bool BookCarousel::edgeFaded() const { return fade_->isEnabled(); }

void BookCarousel::enterEvent(QEnterEvent*) {
  // The flag has to be set before sync(), which reads it to decide whether the arrows show.
  hovered_ = true;
  sync();
}

void BookCarousel::leaveEvent(QEvent*) {
  hovered_ = false;
  sync();
}

}  // namespace vn::libraryscreen
