// The scroll and stage layouts of the reader.
#include "desktop/features/reader/views/flow_view.h"

#include "desktop/features/reader/chrome/reader_controls.h"
#include "desktop/features/reader/render/karaoke.h"
#include "desktop/features/reader/render/page_art.h"
#include "desktop/features/reader/views/play_from_here.h"
#include "desktop/theme/vn_type.h"
#include "desktop/ui/covers/book_cover.h"
#include "desktop/ui/kit/access/vn_semantics.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace vn::reader {

namespace {

// Taken off the width before the column is measured. The column is centred, so when width is the
// limit it leaves 32 on either side.
constexpr double kMeasureMargin = 64;
constexpr double kScrollMeasure = 34;
constexpr double kStageMeasure = 26;
// This share and the two below are of the view height and fit together. With a height of 1000, the
// first line rests at 380 when unscrolled, and the range made in refreshRange stops with the end
// of the text at 400, the height kFollowAt aims for, so even the last line can be followed there.
constexpr double kTopPadShare = 0.38;
constexpr double kBottomShare = 0.6;
// While the spoken line's top lies between these shares of the height, the scroll layout stays
// still. The stage layout ignores the band and moves for each new line.
constexpr double kBandTop = 0.22;
constexpr double kBandBottom = 0.62;
constexpr double kFollowAt = 0.4;
constexpr double kFadeTop = 32;
constexpr double kFadeBottom = 40;
constexpr double kStageVeilAlpha = 0.58;
constexpr double kStageVeilOutdent = 4;
constexpr int kPaperSeed = 7;
constexpr int kCoverSize = 220;

QColor withAlpha(QColor c, double alpha) {
  c.setAlphaF(float(alpha));
  return c;
}

// The maximum height cuts the text off after maxLines lines, with 2 spare pixels so that rounding
// does not clip the last one. Wrapping is on only when more than one line is allowed.
QLabel* sideLabel(QWidget* parent, const QString& text, const theme::VnTextStyle& style, int maxLines) {
  auto* l = new QLabel(text, parent);
  l->setFont(style.font());
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, style.color);
  l->setPalette(pal);
  l->setWordWrap(maxLines > 1);
  l->setMaximumHeight(int(std::ceil(QFontMetricsF(style.font()).lineSpacing() * maxLines)) + 2);
  l->setTextInteractionFlags(Qt::NoTextInteraction);
  return l;
}

}  // namespace

std::vector<FlowChunk> chunkLines(const std::vector<TsLine>& lines, double span) {
  std::vector<FlowChunk> chunks;
  size_t i = 0;
  while (i < lines.size()) {
    const double t = lines[i].top;
    // Starting one past i puts at least one line in each chunk, so the loop advances even when a
    // single line is taller than the span.
    size_t j = i + 1;
    while (j < lines.size() && lines[j].top < t + span) ++j;
    FlowChunk c;
    c.top = t;
    // The height reaches to the next chunk's top, so a paragraph gap between them belongs to the
    // upper chunk and the chunks meet without holes. The last chunk ends at the bottom of its last
    // line.
    c.height = j < lines.size() ? lines[j].top - t : lines[j - 1].top + lines[j - 1].height - t;
    for (size_t k = i; k < j; ++k) {
      TsLine line = lines[k];
      // Line tops become relative to the chunk, and visibleBlocks adds the chunk's own top back
      // through the block origin.
      line.top -= t;
      c.page.lines.push_back(std::move(line));
    }
    chunks.push_back(std::move(c));
    i = j;
  }
  return chunks;
}

// The column width: a multiple of the font size, limited by the room there is. At width 800 and
// font size 18, scroll gives min(736, 612) = 612 and stage gives 468. At width 50 the first value
// is -14, and the floor returns 18.
double flowMeasure(double width, double fontSize, bool stage) {
  const double measure = std::min(width - kMeasureMargin, fontSize * (stage ? kStageMeasure : kScrollMeasure));
  // A floor of one font size, so the typesetter never gets a width of zero or less.
  return std::max(measure, std::max(fontSize, 1.0));
}

ReaderFlowView::ReaderFlowView(ReaderViewData data, bool stage, QWidget* parent)
    : QAbstractScrollArea(parent), data_(std::move(data)), stage_(stage) {
  setObjectName(stage ? QStringLiteral("reader-stage") : QStringLiteral("reader-scroll"));
  viewport()->setObjectName(stage ? QStringLiteral("reader-stage-list") : QStringLiteral("reader-scroll-list"));
  viewport()->setMouseTracking(true);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFocusPolicy(Qt::NoFocus);
  animation_.setEasingCurve(QEasingCurve::InOutCubic);
  connect(&animation_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& v) { verticalScrollBar()->setValue(int(std::round(v.toDouble()))); });
  // An animated scroll counts as programmatic until it ends, so scrollTo leaves the flag set when
  // it starts the animation and it is cleared here.
  connect(&animation_, &QVariantAnimation::finished, this, [this] { programmatic_ = false; });
  connect(verticalScrollBar(), &QScrollBar::sliderPressed, this, [this] { userScrolled(); });
  setData(std::move(data_));
}

ReaderFlowView::~ReaderFlowView() {
  if (ink_) ink_->dispose();
  // The callback given to the link in setData captures this view, so it has to be withdrawn before
  // the view is gone.
  if (data_.link) data_.link->releaseReturnToNow(this);
}

void ReaderFlowView::setData(ReaderViewData data) {
  // Compared before data_ is overwritten, as the old clock is needed. The word signal is
  // reconnected only for a different clock or when no connection stands, so repeated calls never
  // stack up handlers.
  const bool newClock = !started_ || data.clock != data_.clock;
  data_ = std::move(data);
  if (newClock || !wordConnection_) {
    QObject::disconnect(wordConnection_);
    if (data_.clock)
      wordConnection_ = connect(&data_.clock->currentWord, &services::NotifierBase::changed, this, [this] { onWord(); });
  }
  started_ = true;
  if (data_.link) data_.link->setReturnToNow(this, [this] { returnToNow(); });
  if (!interactive()) hoverWord_.reset();
  QPalette pal = palette();
  pal.setColor(QPalette::Window, data_.palette.paper);
  pal.setColor(QPalette::Base, data_.palette.paper);
  setPalette(pal);
  // The strips outside the viewport, at the top and beside the stage text, are filled by the view
  // itself with the paper colour. The viewport needs no fill of its own because paintEvent covers
  // it.
  setAutoFillBackground(true);
  viewport()->setAutoFillBackground(false);
  // The margins and the side panel depend on sideWidth, and the pill needs the placed lines, so
  // the margins come first, then the layout, then the pill.
  setViewportMargins(int(sideWidth()), int(kTopInset), 0, 0);
  refreshSide();
  ensureLayout();
  refreshPill();
  refreshAccessibility();
  viewport()->update();
}

bool ReaderFlowView::interactive() const { return data_.playFromHere || data_.aligning; }

double ReaderFlowView::sideWidth() const { return stage_ && width() >= kStageSideMinWidth ? kStageSideWidth : 0; }

double ReaderFlowView::contentHeight() const {
  return chunks_.empty() ? 0 : chunks_.back().top + chunks_.back().height;
}

double ReaderFlowView::scrollOffset() const { return verticalScrollBar()->value(); }

void ReaderFlowView::ensureLayout() {
  // Worked out from the widget's own size less the margins, so it does not depend on whether the
  // viewport has already been resized.
  const QSizeF size(std::max(0, width() - int(sideWidth())), std::max(0.0, height() - kTopInset));
  ViewLayoutKey inputs{size, stage_, data_.typography.style, data_.text, data_.palette, data_.chapterTitle};
  // Typesetting a chapter again is skipped while everything that shapes it is unchanged, which
  // makes setData cheap to call for other changes.
  if (inputs_ && *inputs_ == inputs) return;
  // The line at the top of the viewport keeps its place while the user reads freely.
  std::optional<std::pair<int, double>> anchor;
  // This must read the old lines_ and topPad_, before they are replaced below. It stores the first
  // word of the first text line still partly in view, and that line's distance from the viewport
  // top, negative if it is partly scrolled off. Headings have no words and are passed over.
  if (!following_ && inputs_) {
    const double offset = scrollOffset();
    for (const TsLine& line : lines_) {
      if (line.words.empty() || topPad_ + line.top + line.height <= offset) continue;
      anchor = std::pair<int, double>{line.firstWord(), topPad_ + line.top - offset};
      break;
    }
  }
  inputs_ = inputs;
  const double fontSize = data_.typography.fontSize;
  const double measure = flowMeasure(size.width(), fontSize, stage_);
  left_ = (size.width() - measure) / 2;
  topPad_ = kTopPadShare * size.height();
  viewHeight_ = size.height();
  lines_.clear();
  if (data_.text) {
    TextMeasurer measurer(data_.typography.style.bodyStyle);
    const std::optional<QString> heading = stage_ ? std::nullopt : data_.chapterTitle;
    lines_ = typesetBlock(*data_.text, heading, measurer, data_.typography.style, measure);
  }
  ++typesets_;
  chunks_ = chunkLines(lines_);
  if (ink_) ink_->dispose();
  // The ink is tied to the styles and palette, so it is made anew with each layout. The first call
  // always gets here, so paintEvent can rely on it.
  ink_ = std::make_unique<PageInk>(data_.typography.style.bodyStyle, data_.typography.style.headingStyle, data_.palette,
                                   data_.typography.style.lineHeight);
  // Line indexes from the old layout mean nothing in the new one.
  lastLine_ = -1;
  refreshRange();
  QPointer<ReaderFlowView> self(this);
  QTimer::singleShot(0, this, [self, anchor] {
    if (!self) return;
    if (!anchor) {
      self->follow(false, true);
      return;
    }
    const int line = self->lineOf(anchor->first);
    if (line < 0) return;
    self->programmatic_ = true;
    // Puts the anchored word's new line at the old distance. If its line stood 10 below the
    // viewport top and now lies at 1400 in the content, the view scrolls to 1390. The word is
    // looked up again because it may now fall in the middle of a different line.
    const double target = self->topPad_ + self->lines_[size_t(line)].top - anchor->second;
    self->verticalScrollBar()->setValue(int(std::round(std::clamp(target, 0.0, double(self->verticalScrollBar()->maximum())))));
    self->programmatic_ = false;
  });
}

void ReaderFlowView::refreshRange() {
  const double total = topPad_ + contentHeight() + kBottomShare * viewHeight_;
  const int max = std::max(0, int(std::ceil(total - viewport()->height())));
  verticalScrollBar()->setRange(0, chunks_.empty() ? 0 : max);
  verticalScrollBar()->setPageStep(std::max(1, viewport()->height()));
  verticalScrollBar()->setSingleStep(std::max(1, int(data_.typography.style.lineHeight)));
}

int ReaderFlowView::lineOf(int word) const {
  if (word < 0) return -1;
  int lo = 0;
  int hi = int(lines_.size()) - 1;
  int found = -1;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    const int first = lines_[size_t(mid)].firstWord();
    if (first <= word) {  // a heading (-1) lies before every word
      if (first >= 0) found = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return found;
}

// Finds the last paragraph starting at or before the word. With starts 0, 40 and 95, word 40 gives
// 1 and word 39 gives 0. Word -1 gives -1, which stands for no paragraph.
int ReaderFlowView::paragraphOf(int word) const {
  if (!data_.text) return -1;
  const auto& starts = data_.text->paragraphStarts;
  const auto it = std::upper_bound(starts.begin(), starts.end(), word);
  return int(it - starts.begin()) - 1;
}

void ReaderFlowView::scrollTo(double target, bool animate) {
  programmatic_ = true;
  animation_.stop();
  if (animate && !data_.reducedMotion) {
    animation_.setDuration(int(kFollowDuration.count()));
    animation_.setStartValue(scrollOffset());
    animation_.setEndValue(target);
    animation_.start();
    return;
  }
  verticalScrollBar()->setValue(int(std::round(target)));
  programmatic_ = false;
}

// Brings the spoken line to kFollowAt of the height. With force it also runs while hidden, for a
// line already handled and for a line inside the band. A new layout, showing the view and
// returnToNow need that.
void ReaderFlowView::follow(bool animate, bool force) {
  if (!isVisible() && !force) return;
  if (!data_.clock) return;
  const int line = lineOf(data_.clock->currentWord.value());
  if (line < 0 || (!force && line == lastLine_)) return;
  lastLine_ = line;
  const double top = lines_[size_t(line)].top;
  const double position = viewHeight_ > 0 ? (topPad_ + top - scrollOffset()) / viewHeight_ : 0;
  // With a height of 1000, a line at 500 is left alone, while one that has reached 650 is moved up
  // to 400.
  if (!force && !stage_ && position >= kBandTop && position <= kBandBottom) return;
  const double target = std::clamp(topPad_ + top - kFollowAt * viewHeight_, 0.0, double(verticalScrollBar()->maximum()));
  scrollTo(target, animate);
}

void ReaderFlowView::onWord() {
  viewport()->update();
  if (following_) follow();
}

// Reading freely begins here: the view stops following and tells the link. Scrolls made by the
// view itself are kept out by programmatic_.
void ReaderFlowView::userScrolled() {
  if (programmatic_ || !following_) return;
  following_ = false;
  if (data_.link) data_.link->following.set(false);
}

void ReaderFlowView::returnToNow() {
  following_ = true;
  if (data_.link) data_.link->following.set(true);
  follow(true, true);
}

std::vector<PlacedBlock> ReaderFlowView::visibleBlocks() const {
  std::vector<PlacedBlock> out;
  const double offset = scrollOffset();
  for (const FlowChunk& c : chunks_) {
    const double top = topPad_ + c.top;
    // Keeps chunks that touch the visible range. The origins handed out are in viewport
    // coordinates, the same as mouse positions, so painting and hit testing share them.
    if (top + c.height < offset || top > offset + viewHeight_) continue;
    out.push_back({c.page, QPointF(left_, top - offset)});
  }
  return out;
}

void ReaderFlowView::paintEvent(QPaintEvent*) {
  QPainter screen(viewport());
  const QRect area = viewport()->rect();
  screen.fillRect(area, data_.palette.paper);
  if (!stage_ && data_.palette.theme == ReaderTheme::truePaper && data_.paperTile) {
    paintPaper(screen, QRectF(area), data_.palette, kPaperSeed, PageSide::single, data_.paperTile,
               1.0 / viewport()->devicePixelRatioF());
  }
  if (area.isEmpty()) return;
  const qreal dpr = viewport()->devicePixelRatioF();
  // The text is drawn on a transparent layer of its own because the fade at the end erases pixels.
  // Done straight on the screen, it would erase the paper as well.
  QImage layer(area.size() * dpr, QImage::Format_ARGB32_Premultiplied);
  layer.setDevicePixelRatio(dpr);
  layer.fill(Qt::transparent);
  {
    QPainter p(&layer);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const std::vector<PlacedBlock> blocks = visibleBlocks();
    const int word = data_.clock ? data_.clock->currentWord.value() : -1;
    const double lh = data_.typography.style.lineHeight;
    // Painted before the words so that the highlight lies under the text.
    KaraokeUnderPainter{blocks, word, data_.palette, lh, data_.typography.fontSize, data_.marks, data_.text.get()}.paint(p);
    for (const PlacedBlock& b : blocks) {
      for (const TsLine& line : b.page.lines) {
        if (line.heading) {
          ink_->heading().paint(p, *line.heading, b.origin + QPointF(0, line.top));
          continue;
        }
        for (const TsWord& w : line.words)
          ink_->body().paint(p, w.text, b.origin + QPointF(w.x, line.top), w.letterSpacing);
      }
    }
    if (stage_) {
      if (data_.marks.dimUnread) {
        const int paragraph = paragraphOf(word);
        const QColor veil = withAlpha(data_.palette.paper, kStageVeilAlpha);
        for (const PlacedBlock& b : blocks)
          for (const TsLine& line : b.page.lines) {
            // Every paragraph but the current one is veiled, those already read included. The veil
            // is the paper colour over the words, so they look paler, and it ends just past the
            // last word of each line.
            if (line.words.empty() || line.paragraph == paragraph) continue;
            const TsWord& last = line.words.back();
            p.fillRect(QRectF(QPointF(b.origin.x() - kStageVeilOutdent, b.origin.y() + line.top),
                              QPointF(b.origin.x() + last.x + last.width + kStageVeilOutdent,
                                      b.origin.y() + line.top + line.height)),
                       veil);
          }
      }
    } else {
      KaraokeOverPainter{blocks, word, data_.palette, data_.marks}.paint(p);
    }
    // Fades the column in over its top and out over its bottom.
    const double h = area.height();
    // Only the mask's alpha counts with DestinationIn. At a height of 800 the column is fully
    // opaque from 0.04 to 0.95 of it and fades out towards both ends. The min and max keep the
    // stops within 0 to 1 in a very low window.
    QLinearGradient mask(0, 0, 0, h);
    if (h > 0) {
      mask.setColorAt(0, Qt::transparent);
      mask.setColorAt(std::min(1.0, kFadeTop / h), Qt::black);
      mask.setColorAt(std::max(0.0, 1 - kFadeBottom / h), Qt::black);
      mask.setColorAt(1, Qt::transparent);
    }
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    p.fillRect(QRectF(area), mask);
  }
  screen.drawImage(QPointF(0, 0), layer);
}

void ReaderFlowView::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  setViewportMargins(int(sideWidth()), int(kTopInset), 0, 0);
  refreshSide();
  ensureLayout();
  // Called again because ensureLayout returns early when its inputs are unchanged, and the range
  // also depends on the viewport's height.
  refreshRange();
  refreshPill();
}

void ReaderFlowView::showEvent(QShowEvent* e) {
  QAbstractScrollArea::showEvent(e);
  QPointer<ReaderFlowView> self(this);
  // Waits for the event loop, so the link is updated and the scroll made after the show event has
  // been dealt with.
  QTimer::singleShot(0, this, [self] {
    if (!self) return;
    if (self->data_.link) {
      self->data_.link->pageLabel.set(std::nullopt);
      self->data_.link->following.set(self->following_);
    }
    self->follow(false, true);
  });
}

void ReaderFlowView::wheelEvent(QWheelEvent* e) {
  userScrolled();
  QAbstractScrollArea::wheelEvent(e);
}

// The base class is not called: nothing is shifted, since paintEvent places the text from the
// scroll offset. The hover is dropped because another word now lies under the pointer.
void ReaderFlowView::scrollContentsBy(int, int) {
  if (hoverWord_) setHover(std::nullopt);
  viewport()->update();
}

void ReaderFlowView::setHover(std::optional<int> word) {
  if (word == hoverWord_) return;
  hoverWord_ = word;
  refreshPill();
}

void ReaderFlowView::mouseMoveEvent(QMouseEvent* e) {
  if (!interactive()) return;
  setHover(wordAtPoint(visibleBlocks(), e->position()));
  viewport()->setCursor(hoverWord_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void ReaderFlowView::mousePressEvent(QMouseEvent* e) {
  if (!interactive() || e->button() != Qt::LeftButton) return;
  const std::optional<int> word = wordAtPoint(visibleBlocks(), e->position());
  if (word && data_.onSeekWord) data_.onSeekWord(*word, true);
}

void ReaderFlowView::leaveEvent(QEvent* e) {
  QAbstractScrollArea::leaveEvent(e);
  // Moving onto the pill must not clear the hover, or the pill would hide before it could be
  // clicked. Its geometry is in this view's coordinates, hence the mapping of the cursor.
  if (pill_ && pill_->isVisible() && pill_->geometry().contains(mapFromGlobal(QCursor::pos()))) return;
  setHover(std::nullopt);
}

void ReaderFlowView::refreshPill() {
  const bool show = hoverWord_ && contentHeight() > 0 && !data_.aligning && data_.text && data_.clock &&
                    *hoverWord_ < int(data_.text->timings.size());
  std::vector<QRectF> rects;
  if (show) rects = wordRects(visibleBlocks(), *hoverWord_, data_.typography.style.lineHeight);
  // Also empty when the hovered word is in no visible block, so the pill hides in that case too.
  if (rects.empty()) {
    if (pill_) pill_->hide();
    return;
  }
  // Word rectangles are in viewport coordinates while the pill is a child of the view, so the
  // viewport's margins are added.
  const QRectF r = rects.front().translated(sideWidth(), kTopInset);
  showPlayFromHere(pill_, this, data_, *hoverWord_, playFromHereRect(r).topLeft());
}

void ReaderFlowView::refreshSide() {
  const bool wanted = sideWidth() > 0;
  if (!wanted) {
    if (side_) side_->hide();
    return;
  }
  // The panel is rebuilt whole on each call, so a changed book, chapter title or palette needs no
  // update code for single labels.
  delete side_;
  auto* side = new QWidget(this);
  side->setObjectName(QStringLiteral("reader-stage-side"));
  auto* l = new QVBoxLayout(side);
  l->setContentsMargins(40, 0, 24, 0);
  l->setSpacing(12);
  l->addStretch();
  covers::BookCoverSpec spec{data_.book.title, data_.book.author, data_.book.coverTemplateId, data_.book.coverPath,
                             std::nullopt, std::optional<qreal>(kCoverSize), 12};
  auto* cover = new covers::BookCover(spec, side);
  cover->setFixedSize(kCoverSize, kCoverSize);
  l->addWidget(cover);
  // Only the fonts of this type set matter here, as each style gets its colour from the reader's
  // palette below.
  const desktoptheme::VnType type{desktoptheme::VnPalette::light()};
  l->addWidget(sideLabel(side, data_.book.title, type.h1().withColor(data_.palette.panelText), 3));
  l->addWidget(sideLabel(side, data_.book.author, type.bodyLarge().withColor(data_.palette.panelTextMuted), 1));
  if (data_.chapterTitle)
    l->addWidget(sideLabel(side, *data_.chapterTitle, type.label().withColor(data_.palette.panelText), 2));
  l->addStretch();
  side->setGeometry(0, 0, int(kStageSideWidth), height());
  // A child made after its parent is already on screen stays hidden until it is shown.
  side->show();
  side_ = side;
}

namespace {

// The transcript as a screen reader reads it: its words, a line per paragraph.
QString spokenTranscript(const ReaderText& text) {
  QStringList paragraphs;
  for (int p = 0; p < text.paragraphCount(); ++p) {
    const int from = text.paragraphStarts[size_t(p)];
    paragraphs << text.words.mid(from, text.paragraphEnd(p) - from).join(u' ');
  }
  return paragraphs.join(u'\n');
}

}  // namespace

void ReaderFlowView::refreshAccessibility() {
  const QString hint = wordClickHint(data_);
  viewport()->setAccessibleDescription(hint);
  viewport()->setAccessibleName(data_.chapterTitle.value_or(data_.book.title));
  // Joining the whole chapter is done only when the text changes. The flag covers a first call
  // without text, where spokenFor_ would already match and the role would never be set.
  if (!spoken_ || spokenFor_ != data_.text) {
    spoken_ = true;
    spokenFor_ = data_.text;
    kit::setSemanticRole(viewport(), QAccessible::Document);
    kit::setSemanticValueText(viewport(), data_.text ? spokenTranscript(*data_.text) : QString());
  }
  viewport()->setCursor(Qt::ArrowCursor);
}

}  // namespace vn::reader
