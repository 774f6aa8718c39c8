// The paged layouts of the reader.
#include "desktop/features/reader/views/book_view.h"

#include "desktop/features/reader/chrome/reader_controls.h"
#include "desktop/features/reader/curl/page_curl_painter.h"
#include "desktop/features/reader/render/karaoke.h"
#include "desktop/features/reader/views/play_from_here.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vn::reader {

namespace {

using std::chrono::milliseconds;

// Shows a paginated book as one page or a spread, follows the spoken word and turns sheets by key,
// click, wheel, drag or narration. ensureLayout typesets the text into pages for the pager, and
// painting stacks a cached paper layer, the karaoke marks, a cached text layer, the veil and any
// running curl. A turn lives in curl_: while it is set, new turns and word following are held
// back, and the pager moves to the new view when the turn lands. Work that must wait until a frame
// has been drawn goes through afterFrame. Pointer positions are converted to layout coordinates
// before they are used, and the pill's position is converted back.
constexpr double kPi = std::numbers::pi;
// The cached layers reach this far past the layout, for the book's shadow.
constexpr int kLayerPad = 64;
// sheetsDrawn adds one to the scaled share, so a stack has between 1 and 7 sheets.
constexpr int kMostSheets = 6;
// A grab this close to the top or the bottom of the page takes that corner.
constexpr double kCornerBand = 0.18;
constexpr double kCornerInset = 0.5;
constexpr double kRadiusShrink = 0.35;
constexpr double kSettlePerPixel = 0.35;
constexpr double kSettleBase = 120;
constexpr double kShortestSettle = 140;
constexpr double kLongestSettle = 420;
constexpr double kPillHitGrow = 4;
constexpr int kShowThroughSeed = 5003;
// A mouse wheel's angle delta (eighths of a degree) in scroll pixels: one
// notch of 120 is one step of the wheel accumulator.
constexpr double kWheelPixelsPerEighth = 0.5;
// A trackpad's horizontal pan counts twice, against the fingers.
constexpr double kPanFactor = -2;
constexpr QSize kWarmUpSize{64, 48};
constexpr quint32 kWarmUpGrey = 0xFFEEEEEE;

double distance(QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

QPointF lerp(QPointF a, QPointF b, double t) { return a + (b - a) * t; }

}  // namespace

int sheetsDrawn(int count, int pages) {
  // At least one page is assumed, so an empty book does not divide by zero.
  const int p = std::max(pages, 1);
  // Half of 100 pages gives 0.5 * 6 + 1 = 4 sheets. Counts outside the book are clamped, so a
  // negative rest still draws one sheet.
  return int(std::lround(double(std::clamp(count, 0, p)) / p * kMostSheets + 1));
}

milliseconds settleDuration(double d) {
  // A distance of 200 px takes 190 ms. 40 px would take 134 and is raised to 140; very long ways
  // stop at 420.
  return milliseconds(std::lround(std::clamp(kSettlePerPixel * d + kSettleBase, kShortestSettle, kLongestSettle)));
}

ReaderBookView::ReaderBookView(ReaderViewData data, bool twoPages, QWidget* parent)
    : QWidget(parent), twoPages_(twoPages) {
  setObjectName(QStringLiteral("reader-book"));
  // Hovering needs move events while no button is held.
  setMouseTracking(true);
  setFocusPolicy(Qt::NoFocus);
  setData(std::move(data), twoPages);
}

// The word connection and the link's callback both lead back into this view, so they are let go
// first. The curl is disposed at once instead of after a frame, as no further frame will be drawn.
ReaderBookView::~ReaderBookView() {
  QObject::disconnect(wordConnection_);
  if (data_.link) data_.link->releaseReturnToNow(this);
  delete controller_;
  if (curl_) curl_->dispose();
  curl_.reset();
  if (ink_) ink_->dispose();
}

void ReaderBookView::setData(ReaderViewData data, bool twoPages) {
  // Compared before data_ is replaced, as the old clock is gone afterwards. The connection is kept
  // when the clock stays the same, so repeated calls do not stack up handlers.
  const bool newClock = !wordConnection_ || data.clock != data_.clock;
  data_ = std::move(data);
  twoPages_ = twoPages;
  if (newClock) {
    QObject::disconnect(wordConnection_);
    if (data_.clock)
      wordConnection_ = connect(&data_.clock->currentWord, &services::NotifierBase::changed, this, [this] { onWord(); });
  }
  if (data_.link) data_.link->setReturnToNow(this, [this] { returnToNow(); });
  if (!interactive()) hover_.reset();
  setAccessibleDescription(wordClickHint(data_));
  // The layout comes before the pill, because it may drop the hovered word and it sets the
  // geometry the pill is placed by.
  ensureLayout();
  refreshPill();
  refreshCursor();
  update();
}

void ReaderBookView::setTwoPages(bool twoPages) {
  if (twoPages == twoPages_) return;
  twoPages_ = twoPages;
  ensureLayout();
  refreshPill();
  update();
}

void ReaderBookView::setLayoutRect(std::optional<QRectF> rect) {
  if (rect == layoutRect_) return;
  layoutRect_ = rect;
  ensureLayout();
  refreshPill();
  update();
}

// The transform affects drawing and hit positions but not the page layout, so nothing is typeset
// again; just the pill, a widget of its own, has to move.
void ReaderBookView::setDisplayTransform(const QTransform& transform) {
  if (transform == display_) return;
  display_ = transform;
  refreshPill();
  update();
}

QSizeF ReaderBookView::layoutSize() const { return layoutRect_ ? layoutRect_->size() : QSizeF(size()); }

// Undoes fromLayout step by step: first the layout corner, then the display transform. Both must
// match the order used in paintEvent, or clicks would hit other words than the ones shown.
QPointF ReaderBookView::toLayout(QPointF p) const {
  const QPointF local = p - (layoutRect_ ? layoutRect_->topLeft() : QPointF());
  return display_.inverted().map(local);
}

QPointF ReaderBookView::fromLayout(QPointF p) const {
  return display_.map(p) + (layoutRect_ ? layoutRect_->topLeft() : QPointF());
}

int ReaderBookView::currentWord() const { return data_.clock ? data_.clock->currentWord.value() : -1; }

bool ReaderBookView::turning() const { return curl_ != nullptr; }

// Half a sine wave: 0 at the start, the full reach at 0.5 and back to 0 at 1, so the book swings
// out and returns without a jump.
double ReaderBookView::bounceOffset() const { return resistDirection_ * kBounceReach * std::sin(kPi * bounceValue_); }

// ---- layout

void ReaderBookView::ensureLayout() {
  const QSizeF size = layoutSize();
  ViewLayoutKey key{size, twoPages_, data_.typography.style, data_.text, data_.palette, data_.chapterTitle};
  // An unchanged key ends here, which makes it cheap for setters and resize events to call this
  // freely.
  if (key_ && *key_ == key) return;
  // A running curl holds images and a sheet of the old geometry, so it cannot go on over the new
  // pages.
  cancelCurl();
  // While following, the narrator's word stays in view; otherwise the first
  // word the reader was looking at.
  const int anchor = !pager_ || pager_->following() ? currentWord() : pager_->firstWordInView();
  key_ = key;
  // Part of the layer key, so both cached layers are drawn again after a new layout.
  ++generation_;
  // A missing font size falls back to 16, as the line height is divided by it just below.
  const double fontSize = data_.typography.fontSize > 0 ? data_.typography.fontSize : 16;
  const ReaderTypeStyle& style = data_.typography.style;
  geometry_ = BookGeometry::compute(size, twoPages_, fontSize, style.lineHeight / fontSize,
                                    data_.immersive ? kImmersiveBookMargin : kBookMargin);
  // The geometry decides the final line height. Typesetting, the word painters and the marks all
  // take this one value, or they would drift apart down the page.
  const double lh = geometry_.lineHeight;
  std::vector<TsPage> pages;
  if (data_.text) {
    TextMeasurer measurer(style.bodyStyle);
    const std::vector<TsLine> lines =
        typesetBlock(*data_.text, data_.chapterTitle, measurer, style.copyWith(lh), geometry_.textSize.width());
    pages = paginate(lines, geometry_.textSize.height());
  }
  const int perView = twoPages_ ? 2 : 1;
  if (!pager_) {
    pager_ = std::make_unique<ReaderPager>(pages, perView);
    // The first relayout runs before the listener is set, so building the pager does not report
    // back into this unfinished layout.
    pager_->relayout(std::move(pages), perView, anchor);
    pager_->setListener([this] {
      update();
      afterFrame([this] { syncLink(); });
    });
  } else {
    pager_->relayout(std::move(pages), perView, anchor);
  }
  // The cached words belong to the old style, palette and line height, so the painters are
  // replaced as a whole.
  if (ink_) ink_->dispose();
  ink_ = std::make_unique<PageInk>(style.bodyStyle, style.headingStyle, data_.palette, lh);
  hover_.reset();
  afterFrame([this] { syncLink(); });
}

// A page number outside the book gives a blank page: paper and seed are set, but there is no text,
// folio or running head. buildRun counts on this when it asks for pages past the end.
PageArtSpec ReaderBookView::spec(int page, int frame) const {
  PageArtSpec s;
  s.frame = geometry_.frames[size_t(frame)];
  const int count = pager_ ? int(pager_->pages().size()) : 0;
  const bool present = page >= 0 && page < count;
  if (present) s.page = pager_->pages()[size_t(page)];
  s.palette = data_.palette;
  s.lineHeight = geometry_.lineHeight;
  s.folio = present ? QString::number(page + 1) : QString();
  if (present) {
    s.runningHead = s.frame.side == PageSide::right ? data_.bookTitle : data_.chapterTitle.value_or(data_.bookTitle);
  }
  s.tile = data_.paperTile;
  // The page number as seed gives neighbouring pages different cuts of the paper tile and keeps a
  // page's cut the same in the view and in a curl.
  s.seed = page;
  // One tile pixel covers one device pixel: at a ratio of 2 the tile is drawn at half size.
  s.tileScale = 1.0 / devicePixelRatioF();
  return s;
}

std::vector<PageArtSpec> ReaderBookView::viewSpecs(int view) const {
  std::vector<PageArtSpec> out;
  if (!pager_) return out;
  for (size_t i = 0; i < geometry_.frames.size(); ++i) out.push_back(spec(view * pager_->perView() + int(i), int(i)));
  return out;
}

// The pages in view with the corner of their text area, leaving out blanks. The marks, the hit
// tests and the pill all use these blocks, so they agree on where a word is.
std::vector<PlacedBlock> ReaderBookView::blocks() const {
  std::vector<PlacedBlock> out;
  if (!pager_) return out;
  const std::vector<std::optional<TsPage>> pages = pager_->pagesOf(pager_->view());
  for (size_t i = 0; i < pages.size() && i < geometry_.frames.size(); ++i)
    if (pages[i]) out.push_back({*pages[i], geometry_.frames[i].text.topLeft()});
  return out;
}

std::pair<int, int> ReaderBookView::sheets() const {
  if (!pager_) return {sheetsDrawn(0, 1), sheetsDrawn(0, 1)};
  const int pages = std::max(int(pager_->pages().size()), 1);
  const int first = pager_->view() * pager_->perView();
  // Pages before the view make the left stack and pages after it the right one. In 100 pages at
  // view 10 of a spread, 20 before give 2 sheets and 78 after give 6. An odd last spread yields -1
  // here, which sheetsDrawn clamps.
  return {sheetsDrawn(first, pages), sheetsDrawn(pages - first - pager_->perView(), pages)};
}

// ---- frames

void ReaderBookView::afterFrame(std::function<void()> work) {
  afterFrame_.push_back(std::move(work));
  if (isVisible()) {
    update();
    return;
  }
  // Nothing is drawn while hidden: the work waits for no frame.
  postAfterFrame();
}

void ReaderBookView::postAfterFrame() {
  // One timer serves the whole queue, so several paints before it fires do not run the work twice.
  if (afterFrame_.empty() || afterFramePosted_) return;
  afterFramePosted_ = true;
  QTimer::singleShot(0, this, [this] {
    afterFramePosted_ = false;
    // The queue is moved out before it runs, because a piece of work may queue more; that goes
    // into the fresh list instead of changing the one being walked.
    auto work = std::move(afterFrame_);
    afterFrame_.clear();
    for (auto& w : work) w();
  });
}

void ReaderBookView::syncLink() {
  if (!data_.link || !pager_) return;
  data_.link->following.set(pager_->following());
  const int pages = int(pager_->pages().size());
  data_.link->pageLabel.set(QString::number(pager_->view() * pager_->perView() + 1) + QStringLiteral(" / ") +
                            QString::number(pages));
  QRectF book;
  for (const PageFrame& f : geometry_.frames) book = book.isNull() ? f.paper : book.united(f.paper);
  data_.link->bookRect.set(book.adjusted(-kBookRectGrow, -kBookRectGrow, kBookRectGrow, kBookRectGrow));
}

void ReaderBookView::renderLayers(qreal ratio) {
  // The current word is not part of the key, so a new word costs just the marks while paper and
  // text stay cached. The tile's cache key brings a redraw once the tile has loaded.
  const LayerKey key{pager_ ? pager_->view() : -1, generation_, data_.paperTile ? data_.paperTile->cacheKey() : 0,
                     ratio};
  if (key == layerKey_ && !paperLayer_.isNull()) return;
  layerKey_ = key;
  const QSizeF size = layoutSize() + QSizeF(2 * kLayerPad, 2 * kLayerPad);
  const QSize pixels(int(std::ceil(size.width() * ratio)), int(std::ceil(size.height() * ratio)));
  paperLayer_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
  // The text has a transparent layer of its own so that the tint and wash can go between paper and
  // glyphs.
  textLayer_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
  for (QImage* layer : {&paperLayer_, &textLayer_}) {
    layer->setDevicePixelRatio(ratio);
    layer->fill(Qt::transparent);
  }
  if (!pager_) return;
  const std::vector<PageArtSpec> specs = viewSpecs(pager_->view());
  {
    QPainter p(&paperLayer_);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(kLayerPad, kLayerPad);
    std::vector<QRectF> papers;
    for (const PageFrame& f : geometry_.frames) papers.push_back(f.paper);
    const auto [left, right] = sheets();
    paintBookBase(p, papers, data_.palette, left, right);
    for (const PageArtSpec& s : specs) paintPageBackground(p, s);
  }
  {
    QPainter p(&textLayer_);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.translate(kLayerPad, kLayerPad);
    for (const PageArtSpec& s : specs) paintPageText(p, s, *ink_);
  }
}

void ReaderBookView::paintEvent(QPaintEvent*) {
  if (pager_ && ink_) {
    const qreal ratio = devicePixelRatioF();
    renderLayers(ratio);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (layoutRect_) p.translate(layoutRect_->topLeft());
    // Combined with the translation instead of replacing it. The display transform acts first on a
    // point and the layout corner is added after, as in fromLayout.
    p.setTransform(display_, true);
    p.translate(bounceOffset(), 0);
    p.drawImage(QPointF(-kLayerPad, -kLayerPad), paperLayer_);
    const std::vector<PlacedBlock> spread = blocks();
    const int word = currentWord();
    const double lh = geometry_.lineHeight;
    KaraokeUnderPainter{spread, word, data_.palette, lh, data_.typography.fontSize, data_.marks, data_.text.get()}.paint(p);
    p.drawImage(QPointF(-kLayerPad, -kLayerPad), textLayer_);
    KaraokeOverPainter{spread, word, data_.palette, data_.marks}.paint(p);
    // The curl comes last and covers the marks, with its images standing for the pages while the
    // pager still holds the old view.
    if (curl_) PageCurlPainter{&curl_->images(), curl_->currentGeometry()}.paint(p);
  }
  if (!warmUpAsked_) {
    warmUpAsked_ = true;
    // Pushed straight into the queue, as afterFrame would ask for another repaint from inside this
    // one.
    afterFrame_.push_back([this] { warmUp(); });
  }
  // The frame is drawn once this paint has finished.
  postAfterFrame();
}

void ReaderBookView::resizeEvent(QResizeEvent*) {
  ensureLayout();
  refreshPill();
}

// ---- following and turning

void ReaderBookView::onWord() {
  // The highlight moves with each word, even when no page has to turn or a curl is running.
  update();
  // During a curl the pager's view is about to change, so no decision is made now; finishCurl
  // calls this again afterwards.
  if (!pager_ || curl_) return;
  const int word = currentWord();
  switch (pager_->narratorAt(word)) {
    case FollowAction::jump:
      // The narrator is somewhere else in the book, so the view changes without an animation.
      pager_->goTo(pager_->viewOfWord(word), false);
      break;
    case FollowAction::turn:
      turn(true, true);
      break;
    case FollowAction::none:
      break;
  }
}

// True tells the caller that the key was used; other keys are left to it.
bool ReaderBookView::handleKey(QKeyEvent* e) {
  if (e->type() != QEvent::KeyPress) return false;
  switch (e->key()) {
    case Qt::Key_Right:
    case Qt::Key_PageDown:
      next();
      return true;
    case Qt::Key_Left:
    case Qt::Key_PageUp:
      previous();
      return true;
    case Qt::Key_Space:
      if (e->modifiers() & Qt::ShiftModifier) {
        previous();
      } else {
        next();
      }
      return true;
    default:
      return false;
  }
}

void ReaderBookView::userTurn(bool forward) {
  if (!pager_ || curl_) return;
  // At either end of the book the page nudges instead of turning.
  if ((forward && pager_->atLast()) || (!forward && pager_->view() == 0)) {
    resist(forward);
    return;
  }
  turn(false, forward);
}

// Needs a pager and no running curl, which the callers see to. The pager moves in the landing, so
// until then the old view is still the current one.
void ReaderBookView::turn(bool narrator, bool forward, bool landFollowing) {
  const int target = pager_->view() + (forward ? 1 : -1);
  if (target < 0 || target >= pager_->views()) return;
  const Landing landing = [this, target, narrator, landFollowing] {
    if (narrator || landFollowing) {
      pager_->goTo(target, false);
    } else {
      // The reader's own turns pass true and the spoken word; the narrator's turns and a return to
      // the spoken place pass false.
      pager_->goTo(target, true, currentWord());
    }
  };
  if (data_.reducedMotion) {
    landing();
    return;
  }
  // A run is always built for the lower of its two views, as both directions move the same sheet.
  // Going back from view 4 builds view 3 and plays it in reverse.
  const std::shared_ptr<CurlRun> run = buildRun(forward ? pager_->view() : target, forward);
  curl_ = run;
  QVariantAnimation* controller = startController(narrator ? kNarratorTurn : kUserTurn);
  connect(controller, &QVariantAnimation::valueChanged, this, [this, run](const QVariant& value) {
    // A backward turn runs from 1 to 0, starting with the sheet lying turned over.
    const double v = run->forward() ? value.toDouble() : 1 - value.toDouble();
    const QRectF& s = run->sheet();
    run->geometry().set(CurlGeometry(run->corner(), curlPathPoint(s, run->corner(), v), s,
                                     kCurlRadius * s.width() * (1 - kRadiusShrink * v)));
    update();
  });
  connect(controller, &QVariantAnimation::finished, this, [this, run, landing] {
    // The run may have been cancelled or replaced in the meantime, and a stale one must not move
    // the pager.
    if (curl_ == run) finishCurl(run, landing, true);
  });
  controller->start();
  update();
}

QVariantAnimation* ReaderBookView::startController(milliseconds duration) {
  // Deleting the old animation also cuts its connections, so two runs never drive the curl at
  // once.
  delete controller_;
  auto* controller = new QVariantAnimation(this);
  controller->setStartValue(0.0);
  controller->setEndValue(1.0);
  controller->setDuration(int(duration.count()));
  controller_ = controller;
  return controller;
}

void ReaderBookView::finishCurl(const std::shared_ptr<CurlRun>& run, const Landing& landing, bool committed) {
  // The pager moves and the curl goes within the same step, before the next paint, so no frame
  // shows the old view uncovered. An abandoned drag skips the landing and leaves the view as it
  // was.
  if (committed && landing) landing();
  if (curl_ == run) curl_.reset();
  refreshCursor();
  // The run's images are on screen until the frame that no longer shows them.
  afterFrame([run] { run->dispose(); });
  // Catches up with words spoken during the curl, which onWord did not act on.
  afterFrame([this] { onWord(); });
  update();
}

// Drops the turn without its landing, so the pager stays on the view it had. The images are
// disposed after the next frame, as in finishCurl.
void ReaderBookView::cancelCurl() {
  if (controller_) controller_->stop();
  delete controller_;
  if (!curl_) return;
  const std::shared_ptr<CurlRun> run = std::move(curl_);
  curl_.reset();
  afterFrame([run] { run->dispose(); });
  update();
}

void ReaderBookView::resist(bool forward) {
  // The book gives way in the direction of the attempted turn: left for forward, right for back.
  resistDirection_ = forward ? -1 : 1;
  if (data_.reducedMotion) return;
  if (!bounce_) {
    bounce_ = new QVariantAnimation(this);
    bounce_->setObjectName("reader-book-nudge");
    bounce_->setStartValue(0.0);
    bounce_->setEndValue(1.0);
    bounce_->setDuration(int(kBounce.count()));
    connect(bounce_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      bounceValue_ = v.toDouble();
      update();
    });
    connect(bounce_, &QVariantAnimation::finished, this, [this] {
      bounceValue_ = 0;
      update();
    });
  }
  // Starts over from rest, so repeated keys at the end of the book restart the nudge.
  bounce_->stop();
  bounceValue_ = 0;
  bounce_->start();
}

void ReaderBookView::returnToNow() {
  if (!pager_) return;
  // The reader's request goes before a running turn, and turn needs curl_ to be empty.
  cancelCurl();
  const int word = currentWord();
  const int v = pager_->viewOfWord(word);
  // A neighbouring view is reached by a visible turn that lands following the narrator. Any other
  // distance, including none, is left to the pager without an animation.
  if (v == pager_->view() + 1) {
    turn(true, true, true);
  } else if (v == pager_->view() - 1) {
    turn(true, false, true);
  } else {
    pager_->returnToNow(word);
  }
}

// ---- images of a turn

QImage ReaderBookView::showThroughImage(const PageArtSpec& s, qreal ratio) {
  const QRectF paper = s.frame.paper;
  QImage image(int(std::ceil(paper.width() * ratio)), int(std::ceil(paper.height() * ratio)),
               QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  // The text gets an image of its own so that it fades as one piece. Painted directly with
  // opacity, a word and its bleed would fade separately and look darker where they overlap.
  QImage text(image.size(), QImage::Format_ARGB32_Premultiplied);
  text.setDevicePixelRatio(ratio);
  text.fill(Qt::transparent);
  {
    QPainter t(&text);
    t.setRenderHint(QPainter::TextAntialiasing);
    t.translate(-paper.topLeft());
    paintPageText(t, s, *ink_);
  }
  QPainter p(&image);
  p.translate(-paper.topLeft());
  // The shifted seed gives the back of the sheet another cut of the paper tile than its front.
  paintPaper(p, paper, s.palette, s.seed + kShowThroughSeed, s.frame.side, s.tile);
  // Both images start at the paper's corner, so the text goes on at the origin without the page
  // offset.
  p.resetTransform();
  p.setOpacity(s.palette.showThrough);
  p.drawImage(QPointF(0, 0), text);
  return image;
}

std::shared_ptr<CurlRun> ReaderBookView::buildRun(int view, bool forward, std::optional<QPointF> corner) {
  const qreal d = devicePixelRatioF();
  const std::vector<PageFrame>& frames = geometry_.frames;
  // The last frame is the sheet that moves: the right page of a spread or the single page.
  const QRectF sheet = frames.back().paper;
  const int f = view * pager_->perView();
  CurlImages images;
  images.pixelRatio = d;
  if (twoPages_) {
    // For view 3 of a spread, f is 6: page 7 is the front of the turning sheet and 8 its back,
    // while 6 and 9 lie beneath. The second argument is the frame where a page will lie, so 8 gets
    // the gutter and head of a left page.
    images.under.push_back({pageImage(spec(f, 0), *ink_, d), frames[0].paper});
    images.under.push_back({pageImage(spec(f + 3, 1), *ink_, d), frames[1].paper});
    images.front = pageImage(spec(f + 1, 1), *ink_, d);
    images.back = pageImage(spec(f + 2, 0), *ink_, d);
    images.mirrorBack = true;
  } else {
    images.under.push_back({pageImage(spec(f + 1, 0), *ink_, d), sheet});
    images.front = pageImage(spec(f, 0), *ink_, d);
    // A single page has no facing page to land on, so its back shows its own text faintly through
    // the paper.
    images.back = showThroughImage(spec(f, 0), d);
    images.mirrorBack = false;
  }
  const QPointF c = corner.value_or(QPointF(sheet.right(), sheet.bottom() - kCornerInset));
  return std::make_shared<CurlRun>(std::move(images), sheet, c, view, forward, kCurlRadius * sheet.width());
}

// Runs the curl painter once on tiny images after the first frame and throws the result away, so
// that first-use costs fall here and not in the first real turn.
void ReaderBookView::warmUp() {
  if (warmedUp_) return;
  warmedUp_ = true;
  const QRectF rect(32, 0, 32, 48);
  QImage grey(kWarmUpSize, QImage::Format_ARGB32_Premultiplied);
  grey.fill(Qt::transparent);
  {
    QPicture picture;
    QPainter q(&picture);
    q.fillRect(rect, QColor::fromRgba(kWarmUpGrey));
    q.end();
    QPainter p(&grey);
    p.drawPicture(0, 0, picture);
  }
  const CurlImages images{{{grey, rect}}, grey, grey, true, 1};
  QImage out(kWarmUpSize, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  QPainter p(&out);
  PageCurlPainter{&images, CurlGeometry(QPointF(64, 48), QPointF(40, 30), rect, 6)}.paint(p);
}

// ---- pointer

QPointF ReaderBookView::dragPoint(const CurlRun& run, QPointF pointer) const {
  // In these cases the sheet's corner can simply follow the pointer.
  if (twoPages_ || run.forward()) return pointer;
  const QRectF& s = run.sheet();
  // On a single page the turned-over end lies outside the sheet, where the pointer would hardly
  // reach. The way across the page is stretched over the whole path: with a sheet from 0 to 400
  // and the mirror at -400, a pointer at 100 gives -200.
  const double across = std::clamp((pointer.x() - s.left()) / s.width(), 0.0, 1.0);
  return {run.mirror().x() + (run.corner().x() - run.mirror().x()) * across, pointer.y()};
}

void ReaderBookView::onDown(QPointF at, qint64 timeMs) {
  if (curl_ || !pager_) return;
  down_ = at;
  velocity_.reset();
  velocity_.add(timeMs, at);
  armed_ = false;
  armedBack_ = false;
  const QRectF last = geometry_.frames.back().paper;
  const QRectF first = geometry_.frames.front().paper;
  // A press near an outer edge only arms a drag; the curl starts once the pointer has moved, so a
  // plain click there still works as a tap. The last and first views arm nothing in the direction
  // that has no page.
  if (at.x() > last.right() - kGrabInside && at.x() < last.right() + kGrabOutside && !pager_->atLast()) {
    armed_ = true;
  } else if (at.x() < first.left() + kGrabInside && at.x() > first.left() - kGrabOutside && pager_->view() > 0) {
    armed_ = true;
    armedBack_ = true;
  }
}

void ReaderBookView::onMove(QPointF at, qint64 timeMs) {
  if (!down_) return;
  velocity_.add(timeMs, at);
  if (curl_ && curl_->dragging()) {
    const QRectF& s = curl_->sheet();
    curl_->geometry().set(CurlGeometry(curl_->corner(), dragPoint(*curl_, at), s, kCurlRadius * s.width()));
    update();
    return;
  }
  // Small movements stay a click. With reduced motion a drag never lifts the page.
  if (curl_ || !armed_ || distance(at, *down_) <= kDragSlop || data_.reducedMotion) return;
  const QRectF s = geometry_.frames.back().paper;
  double y = std::clamp(at.y(), s.top(), s.bottom());
  // On a page from 0 to 600, a grab below 492 takes the bottom corner at 599.5 and one above 108
  // the top corner at 0.5. Between them the sheet is held where it was grabbed.
  if (y > s.bottom() - kCornerBand * s.height()) y = s.bottom() - kCornerInset;
  if (y < s.top() + kCornerBand * s.height()) y = s.top() + kCornerInset;
  // The corner is on the right edge for backward drags too, as the run describes the same sheet
  // lying turned over.
  const QPointF corner(s.right(), y);
  const std::shared_ptr<CurlRun> run =
      armedBack_ ? buildRun(pager_->view() - 1, false, corner) : buildRun(pager_->view(), true, corner);
  run->setDragging(true);
  run->geometry().set(CurlGeometry(corner, dragPoint(*run, at), s, kCurlRadius * s.width()));
  curl_ = run;
  // The pill belongs to a word on the page being lifted, so it goes away with the hover.
  hover_.reset();
  refreshPill();
  refreshCursor();
  update();
}

void ReaderBookView::onUp(QPointF at) {
  const std::optional<QPointF> down = down_;
  down_.reset();
  if (curl_ && curl_->dragging()) {
    const std::shared_ptr<CurlRun> run = curl_;
    run->setDragging(false);
    const double vx = velocity_.velocity().x();
    const double a = run->progressOf(run->currentGeometry().drag());
    // Past the middle or a quick flick in the turn's direction commits, and a quick flick the
    // other way always calls it off. Forward at 0.3 with a fast leftward flick turns; at 0.7 with
    // a fast rightward one it falls back.
    const bool commit = run->forward() ? (a > 0.5 || vx < -kFling) && vx < kFling
                                       : (a < 0.5 || vx > kFling) && vx > -kFling;
    // A backward run was built for the view it leads to, so its own view is the target.
    const int target = run->forward() ? run->view() + 1 : run->view();
    Landing landing;
    if (commit) landing = [this, target] { pager_->goTo(target, true, currentWord()); };
    // The sheet ends turned over when a forward turn commits or a backward one is called off, and
    // ends at its corner in the two other cases.
    settle(run, std::move(landing), run->forward() == commit);
    return;
  }
  // A longer drag that lifted no page is not a click either.
  if (down && distance(at, *down) <= kDragSlop) tap(at);
}

// An empty landing marks an abandoned drag: the sheet still glides to its end, but the pager does
// not move.
void ReaderBookView::settle(const std::shared_ptr<CurlRun>& run, Landing landing, bool toMirror) {
  const QPointF from = run->currentGeometry().drag();
  const QPointF to = toMirror ? run->mirror() : run->corner();
  QVariantAnimation* controller = startController(settleDuration(distance(from, to)));
  connect(controller, &QVariantAnimation::valueChanged, this, [this, run, from, to](const QVariant& value) {
    const QRectF& s = run->sheet();
    run->geometry().set(
        CurlGeometry(run->corner(), lerp(from, to, easeOutCubic(value.toDouble())), s, kCurlRadius * s.width()));
    update();
  });
  connect(controller, &QVariantAnimation::finished, this, [this, run, landing] {
    if (curl_ == run) finishCurl(run, landing, bool(landing));
  });
  controller->start();
}

void ReaderBookView::tap(QPointF at) {
  if (curl_ || !pager_) return;
  const std::vector<PlacedBlock> spread = blocks();
  const double lh = geometry_.lineHeight;
  if (hover_ && !data_.aligning) {
    const std::vector<QRectF> rects = wordRects(spread, *hover_, lh);
    // A near miss around the pill is swallowed, so it neither seeks the word beneath nor turns the
    // page.
    if (!rects.empty() &&
        playFromHereRect(rects.front()).adjusted(-kPillHitGrow, -kPillHitGrow, kPillHitGrow, kPillHitGrow).contains(at))
      return;
  }
  if (const std::optional<int> word = wordAtPoint(spread, at)) {
    if (interactive() && data_.onSeekWord) data_.onSeekWord(*word, true);
    // A click on a word ends here even if seeking is not possible, so it never turns a page.
    return;
  }
  // Beyond the paper's outer edges a click turns; blank paper between the words does nothing.
  if (at.x() > geometry_.frames.back().paper.right()) {
    next();
  } else if (at.x() < geometry_.frames.front().paper.left()) {
    previous();
  }
}

void ReaderBookView::onHover(std::optional<QPointF> at) {
  if (!pager_ || curl_ || !interactive()) return;
  const std::optional<int> word = at ? wordAtPoint(blocks(), *at) : std::nullopt;
  // Moving within one word changes nothing, so the pill is not placed again for each mouse event.
  if (word == hover_) return;
  hover_ = word;
  refreshPill();
  refreshCursor();
}

void ReaderBookView::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  const QPointF at = toLayout(e->position());
  // The layout may cover just part of the widget, and presses around it are not for the book.
  if (!QRectF(QPointF(0, 0), layoutSize()).contains(at)) return;
  onDown(at, qint64(e->timestamp()));
}

void ReaderBookView::mouseMoveEvent(QMouseEvent* e) {
  const QPointF at = toLayout(e->position());
  // While the button is held, movement belongs to the drag and the hover stays as it is.
  if (down_) {
    onMove(at, qint64(e->timestamp()));
    return;
  }
  onHover(at);
}

void ReaderBookView::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !down_) return;
  onUp(toLayout(e->position()));
}

void ReaderBookView::leaveEvent(QEvent* e) {
  QWidget::leaveEvent(e);
  // Moving onto the pill is not leaving the word.
  if (pill_ && pill_->isVisible() && pill_->geometry().contains(mapFromGlobal(QCursor::pos()))) return;
  onHover(std::nullopt);
}

void ReaderBookView::wheelEvent(QWheelEvent* e) {
  e->accept();
  // The event's own time, so the cool-down counts from when the user scrolled.
  const qint64 at = e->timestamp() != 0 ? qint64(e->timestamp())
                                        : std::chrono::duration_cast<milliseconds>(
                                              std::chrono::steady_clock::now().time_since_epoch())
                                              .count();
  if (e->phase() != Qt::NoScrollPhase && !e->pixelDelta().isNull()) {
    // A trackpad's pan: only its horizontal part turns.
    if (e->pixelDelta().x() != 0) scrollTurn(kPanFactor * e->pixelDelta().x(), at);
    return;
  }
  // Signs are flipped so that scrolling down is positive: a notch of -120 becomes +60, a forward
  // turn.
  const QPointF d = e->pixelDelta().isNull() ? -QPointF(e->angleDelta()) * kWheelPixelsPerEighth : -QPointF(e->pixelDelta());
  // The stronger axis counts, and a tie goes to the horizontal one.
  scrollTurn(std::abs(d.y()) > std::abs(d.x()) ? d.y() : d.x(), at);
}

void ReaderBookView::scrollTurn(double delta, qint64 timeMs) {
  // Scrolling during the cool-down or a curl is dropped, not saved up; otherwise the tail of one
  // long swipe would turn several pages.
  if ((wheelQuietUntil_ && timeMs < *wheelQuietUntil_) || curl_) return;
  wheelSum_ += delta;
  if (std::abs(wheelSum_) < kWheelStep) return;
  const bool forward = wheelSum_ > 0;
  // The part beyond the step is dropped as well, so one strong push makes one turn.
  wheelSum_ = 0;
  wheelQuietUntil_ = timeMs + kWheelCoolDown.count();
  if (forward) {
    next();
  } else {
    previous();
  }
}

// ---- the pill and the cursor

void ReaderBookView::refreshPill() {
  // The word needs an entry in the timings, as without one there is no place to play from; words
  // past the end of that list get no pill.
  const bool wanted = hover_ && !curl_ && !data_.aligning && data_.text && data_.clock &&
                      *hover_ < int(data_.text->timings.size());
  const std::vector<QRectF> rects = wanted ? wordRects(blocks(), *hover_, geometry_.lineHeight) : std::vector<QRectF>{};
  if (rects.empty()) {
    if (pill_) pill_->hide();
    return;
  }
  // A word with several rectangles gets the pill at its first one. The pill is placed in this
  // widget's coordinates, hence the conversion from layout ones.
  showPlayFromHere(pill_, this, data_, *hover_, fromLayout(playFromHereRect(rects.front()).topLeft()));
}

void ReaderBookView::refreshCursor() { setCursor(hover_ && !curl_ ? Qt::PointingHandCursor : Qt::ArrowCursor); }

}  // namespace vn::reader
