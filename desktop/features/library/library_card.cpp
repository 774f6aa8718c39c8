// Library cards, their cover area, glyphs, play button and placeholders.
#include "desktop/features/library/library_card.h"

#include "desktop/features/library/cover_pieces.h"

#include "desktop/ui/kit/paint/library_icons.h"

#include <QFileInfo>
#include <QGraphicsEffect>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

#include "desktop/data/repositories/app_providers.h"
#include "desktop/features/library/jump_rail.h"
#include "desktop/features/library/library_copy.h"
#include "desktop/features/library/library_view_prefs.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_motion.h"
#include "desktop/theme/vn_type.h"
#include "desktop/ui/covers/book_cover.h"
#include "desktop/ui/covers/cover_template_catalog.h"
#include "desktop/ui/kit/motion/animated_value.h"
#include "desktop/ui/kit/motion/fade_toggle.h"
#include "desktop/ui/kit/panes/library_card_caption.h"
#include "desktop/ui/kit/motion/motion_effects.h"
#include "desktop/ui/kit/paint/vn_icon.h"
#include "desktop/ui/kit/panes/vn_indicators.h"
#include "desktop/ui/kit/paint/vn_paint.h"
#include "desktop/ui/kit/overlays/vn_tooltip.h"
#include "desktop/ui/kit/access/vn_semantics.h"
#include "shared/core/services/registry.h"

namespace vn::libraryscreen {

using desktoplibrary::FileState;
using desktoptheme::VnContext;
using desktoptheme::VnMotion;
using desktoptheme::VnStates;
using desktoptheme::VnTypeContext;
using repositories::PlaybackSnapshot;
using repositories::TranscriptStatus;
using Kind = GlyphSpec::Kind;
using namespace std::chrono_literals;

namespace {

// The side of the square that marks are drawn in. GlyphView's size hint and its painting both
// build on it, so a glyph changes size consistently only through this value.
constexpr qreal kGlyph = 14;

// Rounds to the nearest whole percent, halves away from zero, so 0.996 already reads as 100.
// Nothing is clamped here: a fraction above 1 gives a number above 100.
int percentOf(double fraction) { return static_cast<int>(std::lround(100 * fraction)); }

// Takes the percent from the same fraction as the arc, so number and ring agree. Both are part of
// GlyphSpec's equality, so a step from 0.501 to 0.502 still counts as a new spec although both
// read 50.
GlyphSpec ring(const QString& key, const QString& tooltip, double fraction) {
  return GlyphSpec{Kind::ring, key, tooltip, fraction, percentOf(fraction)};
}

// A round check, `checked` of the way (0..1) from the given border and fill to
// the accent fill and border with a check mark.
void paintRoundCheck(QPainter& p, const QRectF& circle, qreal checkSize, qreal checked, const QColor& border,
                     const QColor& fill, const desktoptheme::VnPalette& palette) {
  p.setPen(QPen(kit::mix(border, palette.accent, checked), 1.5));
  p.setBrush(kit::mix(fill, palette.accent, checked));
  p.drawEllipse(circle);
  // An empty circle gets no mark at all, so the opacity work below runs only once the check has
  // begun to fill.
  if (checked <= 0) return;
  p.save();
  // Multiplies the painter's current opacity instead of replacing it, so a mark half filled inside
  // a layer at 0.5 is drawn at 0.25. The save and restore around it keep the change from reaching
  // whatever the caller paints next.
  p.setOpacity(p.opacity() * checked);
  kit::paintIcon(p, kit::icons::check, circle, checkSize, palette.onAccent);
  p.restore();
}

// Shared by the job's own queued status and the library's queue. Both give an equal spec, so a
// book passing from one to the other leaves the view untouched.
GlyphSpec queuedGlyph() { return {Kind::clock, QStringLiteral("glyph-queued"), QStringLiteral("Waiting to transcribe")}; }


}  // namespace

GlyphSpec ActiveTranscriptGlyph::mark(const TranscriptionJob& job) {
  const int percent = percentOf(job.progress);
  switch (job.status) {
    case TranscriptStatus::running:
      return ring(QStringLiteral("glyph-running"), LibraryCopy::transcribing(percent), job.progress);
    case TranscriptStatus::paused:
      return ring(QStringLiteral("glyph-paused"), LibraryCopy::transcriptionPaused(percent), job.progress);
    case TranscriptStatus::queued: return queuedGlyph();
    case TranscriptStatus::failed:
      // The job record carries no error text: the fallback wording stands.
      return {Kind::failed, QStringLiteral("glyph-failed"), QStringLiteral("Transcription stopped")};
    // With an empty key the view is left without an object name, so GlyphView::setSpec applies
    // this spec in full each time it is given.
    case TranscriptStatus::synced: return {Kind::quote, QString(), QStringLiteral("Transcript synced")};
    // Any other status gives a default spec, whose kind is none, and that hides the view.
    default: return {};
  }
}

std::optional<TranscriptionJob> ActiveTranscriptGlyph::watchFor(const std::optional<TranscriptionJob>& active,
                                                                const QString& bookId) {
  if (active && active->bookId == bookId) return active;
  return std::nullopt;
}

GlyphSpec TranscriptGlyph::of(const LibraryEntry& entry, const std::optional<TranscriptionJob>& activeForBook,
                              const std::optional<TranscriptionJob>& bookJob, bool queued) {
  if (entry.transcriptReady) return {Kind::quote, QStringLiteral("glyph-synced"), QStringLiteral("Transcript synced")};
  // Once an active job is for this book its mark is final, even when it is empty: the partial and
  // queued cases below are not tried after it.
  if (activeForBook) return ActiveTranscriptGlyph::mark(*activeForBook);
  if (entry.book.transcript == TranscriptStatus::partial) {
    // A partial transcript whose job is not known yet still gets its ring, standing at 0 %.
    const double fraction = bookJob ? bookJob->progress : 0;
    return ring(QStringLiteral("glyph-partial"), LibraryCopy::partlyTranscribed(percentOf(fraction)), fraction);
  }
  if (queued) return queuedGlyph();
  return {};
}

GlyphView::GlyphView(QWidget* parent) : QWidget(parent) { setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed); }

void GlyphView::setSpec(const GlyphSpec& spec) {
  // An equal spec is skipped only once the view has a name. A fresh view already holds the default
  // spec, so without the name test a first spec of none would return here and the view would not
  // be hidden.
  if (spec == spec_ && !objectName().isEmpty()) return;
  spec_ = spec;
  setObjectName(spec.key);
  setToolTip(spec.tooltip);
  setAccessibleName(spec.tooltip);
  if (parentWidget()) {
    setVisible(spec.kind != Kind::none);
  } else if (spec.kind == Kind::none) {
    hide();
  } else {
    // Not placed yet (a card builds its glyph before the caption that holds
    // it): shown now it would be a window of its own for a moment, and a new
    // window closes every open popup, the dock's flyouts among them. Left
    // unhidden, it shows when it is placed.
    setAttribute(Qt::WA_WState_ExplicitShowHide, false);
  }
  // The hint depends on the kind and on the width of the percent text, so the layout has to ask
  // again: going from 9 % to 10 % makes the glyph wider.
  updateGeometry();
  update();
}

QSize GlyphView::sizeHint() const {
  if (spec_.kind == Kind::none) return {0, 0};
  if (spec_.kind != Kind::ring) return {int(kGlyph), int(kGlyph)};
  const auto style = VnTypeContext::type(this).meta();
  // Ring, a gap of 5, then the text rounded up to a whole pixel so its last digit is not cut: text
  // 21.3 wide gives 14 + 5 + 22 = 41. The same gap of 5 is used when painting.
  return {int(kGlyph + 5 + std::ceil(kit::measureText(QString::number(spec_.percent) + u'%', style).width())), int(kGlyph)};
}

void GlyphView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& palette = VnContext::vn(this);
  // The mark stays at the left edge and is centred vertically, so a view 20 high puts it at y = 3.
  const QRectF box(0, (height() - kGlyph) / 2, kGlyph, kGlyph);
  switch (spec_.kind) {
    case Kind::none: return;
    case Kind::quote: kit::paintIcon(p, icons::quote, box, kGlyph, palette.accent); return;
    case Kind::clock: kit::paintIcon(p, kit::icons::clock, box, kGlyph, palette.textMuted); return;
    case Kind::failed:
      p.setPen(QPen(palette.danger, 1.5));
      // Drawn 1 px inside the box because the 1.5 px pen reaches 0.75 px beyond the outline it
      // follows.
      p.drawEllipse(box.adjusted(1, 1, -1, -1));
      kit::paintIcon(p, kit::icons::exclamation, box, 10, palette.danger);
      return;
    case Kind::ring: {
      p.save();
      // RingPainter is given only a size, so the origin is moved to the box for it. It is restored
      // before the text, whose rectangle is in widget coordinates.
      p.translate(box.topLeft());
      RingPainter{spec_.fraction, palette.border, palette.accent}.paint(p, box.size());
      p.restore();
      auto style = VnTypeContext::type(this).meta().withColor(palette.textMuted);
      style.tabularFigures = true;
      kit::drawText(p, QRectF(kGlyph + 5, 0, width() - kGlyph - 5, height()), Qt::AlignLeft | Qt::AlignVCenter,
                    QString::number(spec_.percent) + u'%', style, false);
      return;
    }
  }
}

namespace {

// Follows the active job, keeping its last value while it reloads or fails.
struct ActiveFollower {
  std::optional<TranscriptionJob> last;
  void take(const services::AsyncValue<std::optional<TranscriptionJob>>& value) {
    // Only a data value replaces the last job; loading and error values leave it, so the glyph
    // does not flicker during a reload. Data that holds no job does clear it, as value_or turns
    // the nested optional into an empty one.
    if (value.kind == services::AsyncValue<std::optional<TranscriptionJob>>::Kind::data) last = value.value.value_or(std::nullopt);
  }
};

}  // namespace

QWidget* makeTranscriptGlyph(services::Registry& registry, const LibraryEntry& entry, QWidget* parent) {
  auto* view = new GlyphView(parent);
  // Shared between the refresh closure and the watch callback, which both outlive this function:
  // the callback stores the job and refresh then reads it.
  auto active = std::make_shared<ActiveFollower>();
  const QString id = entry.book.id;
  // Decided once from the entry given here, which the closures copy. A book whose transcript state
  // changes therefore needs a new glyph made from the new entry.
  const bool partial = entry.book.transcript == TranscriptStatus::partial && !entry.transcriptReady;
  // The one place where the spec is worked out; whichever source changes, all inputs are gathered
  // again and TranscriptGlyph::of picks by its precedence. The registry is captured by reference,
  // so it must outlive these callbacks.
  auto refresh = [view, active, entry, partial, &registry, id] {
    std::optional<TranscriptionJob> bookJob;
    if (partial) {
      const auto value = registry.read(repositories::transcriptionJobProvider(id));
      bookJob = value.value.value_or(std::nullopt);
    }
    const bool queued = registry.read(libraryQueuedIdsProvider).contains(id);
    view->setSpec(TranscriptGlyph::of(entry, ActiveTranscriptGlyph::watchFor(active->last, id), bookJob, queued));
  };
  // A ready transcript wins over every other input in TranscriptGlyph::of, so such a card watches
  // nothing and is set just once by the refresh at the end.
  if (!entry.transcriptReady) {
    // Read before the refresh below, so that a job already running is in the first spec.
    active->take(registry.read(repositories::activeTranscriptionProvider));
    registry.watch(repositories::activeTranscriptionProvider, view, [active, refresh](const auto& value) {
      active->take(value);
      refresh();
    });
    registry.watch(libraryQueuedIdsProvider, view, [refresh, id, was = std::make_shared<bool>(false)](const QSet<QString>& ids) {
      // Only a change of this book's membership rebuilds the glyph.
      if (ids.contains(id) == *was) return;
      *was = ids.contains(id);
      refresh();
    });
    // Only the partial case uses the book's own job, so other books do not subscribe to it.
    if (partial) registry.watch(repositories::transcriptionJobProvider(id), view, [refresh](const auto&) { refresh(); });
  }
  refresh();
  return view;
}

QWidget* makeActiveTranscriptGlyph(services::Registry& registry, const QString& bookId, QWidget* parent) {
  auto* view = new GlyphView(parent);
  auto active = std::make_shared<ActiveFollower>();
  auto refresh = [view, active, bookId] {
    const auto job = ActiveTranscriptGlyph::watchFor(active->last, bookId);
    // When the active job belongs to another book or there is none, the default spec hides the
    // mark. Unlike the card's glyph, this one does not look at ready, partial or queued state.
    view->setSpec(job ? ActiveTranscriptGlyph::mark(*job) : GlyphSpec{});
  };
  active->take(registry.read(repositories::activeTranscriptionProvider));
  registry.watch(repositories::activeTranscriptionProvider, view, [active, refresh](const auto& value) {
    active->take(value);
    refresh();
  });
  refresh();
  return view;
}

QString coverPlayLabel(const Book& book, const PlaybackSnapshot& snapshot) {
  const bool current = snapshot.book && snapshot.book->id == book.id;
  if (current && snapshot.playing) return QStringLiteral("Pause");
  // The current book counts as started even at position 0, so a book loaded and paused at its very
  // beginning reads "Resume", not "Play".
  if (book.position.count() > 0 || current) return QStringLiteral("Resume");
  return QStringLiteral("Play");
}

CoverPlayButton::CoverPlayButton(services::Registry& registry, Book book, QWidget* parent)
    : VnPressable(parent), registry_(registry), book_(std::move(book)), scale_(this, 1) {
  setObjectName(QStringLiteral("cover-play"));
  setBorderRadius(22);
  setFocusPolicy(Qt::NoFocus);
  // Sets label, tooltip and press handler from the present playback state, so the button is
  // complete before any change is reported.
  follow(registry_.read(repositories::playbackProvider));
  registry_.watch(repositories::playbackProvider, this, [this](const PlaybackSnapshot& s) { follow(s); });
}

// A failed import counts as busy too, so such a book cannot be played. The answer comes from the
// button's own copy of the book, which stays as it was at construction; a finished import needs a
// new button.
bool CoverPlayButton::busy() const { return book_.importProgress.has_value() || book_.importError.has_value(); }

void CoverPlayButton::follow(const PlaybackSnapshot& snapshot) {
  const bool current = snapshot.book && snapshot.book->id == book_.id;
  playing_ = current && snapshot.playing;
  label_ = coverPlayLabel(book_, snapshot);
  setToolTip(kit::plainToolTip(label_ + u' ' + book_.title));
  setSemanticLabel(label_ + u' ' + book_.title);
  if (busy()) {
    setOnPressed({});
  } else {
    // The handler captures whether this book is current, so it is replaced with each snapshot. A
    // handler kept from an earlier snapshot could load the book again where it should only toggle
    // it.
    setOnPressed([this, current] {
      auto controller = registry_.read(repositories::nowPlayingControllerProvider);
      if (current) controller->toggle();
      else controller->load(book_);
    });
  }
  // Stated after the handler is set, so each update ends without a focus policy and pressing the
  // button does not take keyboard focus from the card around it.
  setFocusPolicy(Qt::NoFocus);
  update();
}

void CoverPlayButton::statesChanged() {
  scale_.animateTo(states().pressed ? kPressedScale : 1.0, VnMotion::of(this, VnMotion::kControl));
}

void CoverPlayButton::paintContent(QPainter& p, const QRectF& content, const VnStates& states) {
  const auto& palette = VnContext::vn(this);
  // Busy is tested first, so a disabled button keeps its grey fill under the pointer instead of
  // showing the hover colour.
  const QColor fill = busy() ? palette.textSecondary : states.hovered ? palette.accentPressed : palette.accent;
  const qreal scale = scale_.value();
  const QPointF centre = content.center();
  // Only the drawing shrinks, around the centre: fully pressed, the radius is 22 × 0.94 = 20.68
  // and the icon 18.8. The widget keeps its 44 px, so the press area does not move from under the
  // pointer.
  const qreal r = 22 * scale;
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawEllipse(centre, r, r);
  kit::paintIcon(p, playing_ ? icons::pause : icons::play, QRectF(centre - QPointF(r, r), QSizeF(2 * r, 2 * r)), 20 * scale, palette.onAccent);
}

QWidget* makeLibraryCover(const Book& book, qreal size, QWidget* parent) {
  covers::BookCoverSpec spec{book.title, book.author, book.coverTemplateId, book.coverPath, std::nullopt, size, 12};
  // Looked up in the catalogue, so an id that it does not know counts as no template and the cover
  // file is still considered.
  const bool templated = covers::CoverTemplateCatalog::fromStorage(book.coverTemplateId).has_value();
  if (!templated && book.coverPath && QFileInfo::exists(*book.coverPath)) {
    // A file that cannot be decoded falls back to the generated cover, without a template.
    QImageReader reader(*book.coverPath);
    // canRead checks that the format is supported and the data looks valid without decoding the
    // whole picture, which keeps building a card cheap. The comma puts both resets under the
    // condition: path and template id go together.
    if (!reader.canRead()) spec.coverPath.reset(), spec.templateId.reset();
  }
  auto* cover = new covers::BookCover(std::move(spec), parent);
  cover->setObjectName(QStringLiteral("library-cover"));
  return cover;
}

// ---- cover area

namespace {

// The press area is larger than the drawn circle: 24 px centred in 32 leaves a margin of 4 on each
// side that still reacts.
constexpr int kSelectBox = 32;
constexpr int kLocateHeight = 32;
// The selection circle's and the play button's fades.
constexpr std::chrono::milliseconds kOverlayFade{150};

// The selected state is fixed at construction, along with the wording and the accessible check
// state made from it. A change of selection therefore takes a new circle, and it is drawn either
// empty or full, with no steps between.
class SelectCircle final : public kit::VnPressable {
 public:
  SelectCircle(const QString& title, bool selected, QWidget* parent) : VnPressable(parent), selected_(selected) {
    setObjectName(QStringLiteral("card-select"));
    const QString tip = (selected ? QStringLiteral("Deselect ") : QStringLiteral("Select ")) + title;
    setToolTip(kit::plainToolTip(tip));
    setSemanticLabel(tip);
    kit::setSemanticRole(this, QAccessible::CheckBox);
    kit::setSemanticChecked(this, selected);
    setFocusRingEnabled(false);
  }
  bool selected() const { return selected_; }

 protected:
  QSizeF contentSizeHint() const override { return {kSelectBox, kSelectBox}; }
  void paintContent(QPainter& p, const QRectF& content, const VnStates& states) override {
    const auto& palette = VnContext::vn(this);
    const QRectF circle(content.center() - QPointF(12, 12), QSizeF(24, 24));
    paintRoundCheck(p, circle, 14, selected_ ? 1 : 0, palette.canvas,
                    kit::withAlpha(palette.textPrimary, states.hovered ? 0.55 : 0.38), palette);
  }

 private:
  bool selected_;
};


}  // namespace

// Holds how far the cover is raised, in pixels, and has its owner place the overlays again at each
// animation step. The animation is a child of the owner, which deletes it; this class only points
// to it.
class CoverArea::LiftValue {
 public:
  explicit LiftValue(CoverArea* owner) : animation_(new QVariantAnimation(owner)) {
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    QObject::connect(animation_, &QVariantAnimation::valueChanged, owner, [this, owner](const QVariant& v) {
      value_ = v.toReal();
      owner->place();
    });
  }
  void to(qreal target, std::chrono::milliseconds duration) {
    animation_->stop();
    // Without a duration the value is set but the owner is not told, so the caller has to place
    // the widgets itself. CoverArea::setHot does so through refresh.
    if (duration.count() == 0) {
      value_ = target;
      return;
    }
    // Starts from the present value, not from the old target, so a pointer that leaves in mid-lift
    // at 2.5 lets the cover sink from 2.5 to 0 without a jump.
    animation_->setStartValue(value_);
    animation_->setEndValue(target);
    animation_->setDuration(int(duration.count()));
    animation_->start();
  }
  qreal value() const { return value_; }

 private:
  QVariantAnimation* animation_;
  qreal value_ = 0;
};

CoverArea::CoverArea(services::Registry& registry, const CardInputs& inputs, std::function<void()> onCircle,
                     std::function<void()> onLocate, QWidget* parent)
    : QWidget(parent), registry_(registry), inputs_(inputs), lift_(std::make_unique<LiftValue>(this)) {
  setObjectName(QStringLiteral("card-cover-area"));
  const auto& entry = inputs_.entry;
  const bool missing = entry.fileState == FileState::missing;
  // Sibling widgets stack in the order they are created, so the cover comes first and everything
  // made after it lies on top. Moving this down would hide the overlays made before it.
  cover_ = makeLibraryCover(entry.book, inputs_.size, this);
  if (missing) cover_->setGraphicsEffect(makeMissingCoverEffect(cover_));
  if (inputs_.selected) {
    const qreal radius = 16;
    ring_ = new kit::PaintLayer(
        QStringLiteral("card-selected-ring"),
        [this, radius](QPainter& p, const QRectF& r) {
          p.setRenderHint(QPainter::Antialiasing);
          p.setPen(QPen(VnContext::vn(this).accent, 2));
          p.setBrush(Qt::NoBrush);
          p.drawRoundedRect(r.adjusted(1, 1, -1, -1), radius, radius);
        },
        this);
  }
  if (entry.isNew && !missing) badge_ = kit::makeVnBadge(QStringLiteral("New"), this), badge_->setObjectName(QStringLiteral("new-badge"));
  // The missing pill and the locate button share one spot at the lower left, and refresh shows one
  // or the other.
  if (missing) {
    pill_ = makeMissingPill(this);
    const QString label = inputs_.unreachable ? QStringLiteral("Choose Folder…") : QStringLiteral("Locate folder");
    auto* locate = makeCoverPill(QStringLiteral("card-locate"), icons::folder, label, kLocateHeight, 12, false, this);
    locate->setToolTip(inputs_.unreachable ? QStringLiteral("Varnolet can't reach this folder. Choose it again.")
                                           : QStringLiteral("Locate the folder ") + entry.book.title + QStringLiteral(" is in"));
    locate->setSemanticLabel(label + QStringLiteral(" for ") + entry.book.title);
    locate->setOnPressed(std::move(onLocate));
    locate->setFocusPolicy(Qt::NoFocus);
    locate_ = locate;
  }
  auto* circle = new SelectCircle(entry.book.title, inputs_.selected, this);
  circle->setOnPressed(std::move(onCircle));
  circle->setFocusPolicy(Qt::NoFocus);
  circle_ = circle;
  // Starts as the replaced card's circle stood, if that is known, and the refresh at the end then
  // fades it to this card's own state. Starting straight from circleShown would make the circle
  // vanish at once when a card under the pointer is rebuilt, because a new area is not hot yet.
  circleFade_ = new kit::FadeToggle(circle_, kOverlayFade, inputs_.circleWasShown.value_or(circleShown()));
  // A missing book has no play button, so play_ and playFade_ stay null and have to be tested
  // wherever they are used.
  if (!missing) {
    auto* play = new CoverPlayButton(registry_, entry.book, this);
    play_ = play;
    playFade_ = new kit::FadeToggle(play_, kOverlayFade, playShown());
  }
  setFixedSize(QSizeF(inputs_.size + 2 * kCardBleed, inputs_.size + 2 * kCardBleed).toSize());
  refresh();
}

// Hovering or focus is enough, but while selecting, or on a selected card, the circle stays
// without it.
bool CoverArea::circleShown() const { return hot_ || inputs_.selecting || inputs_.selected; }

bool CoverArea::playShown() const {
  return hot_ && !inputs_.selecting && inputs_.entry.fileState != FileState::missing && !inputs_.selected;
}

void CoverArea::setHot(bool hot) {
  if (hot_ == hot) return;
  hot_ = hot;
  // With reduced motion the target is 0 as well, so the cover does not rise at all. This has to
  // come before refresh: a lift of zero duration is only seen through the placing that refresh
  // ends with.
  lift_->to(hot && !VnMotion::reduced(this) ? 4 : 0, VnMotion::of(this, 200ms));
  refresh();
}

qreal CoverArea::lift() const { return lift_->value(); }

void CoverArea::refresh() {
  if (locate_) locate_->setVisible(hot_ && !inputs_.selecting);
  // The exact opposite of the locate button's condition, so a missing book shows one of the two:
  // the pill at rest or while selecting, the button when hot.
  if (pill_) pill_->setVisible(!(hot_ && !inputs_.selecting));
  circleFade_->setShown(circleShown());
  if (playFade_) {
    // It fades in each time it shows and goes at once.
    if (playShown()) playFade_->setShown(true);
    else playFade_->jump(false);
  }
  place();
}

void CoverArea::resizeEvent(QResizeEvent*) { place(); }

QPointF CoverArea::newBadgeSpot(const QSizeF& badge) const {
  const qreal s = inputs_.size;
  const QRectF corner(QPointF(s - 8 - badge.width(), 8), badge);
  const auto* cover = dynamic_cast<const covers::BookCover*>(cover_);
  // Any cover that is not a BookCover gives an empty rectangle. That intersects nothing, so the
  // badge takes the top corner.
  const QRectF title = cover ? cover->titleRectAt(QSizeF(s, s)) : QRectF();
  if (!title.intersects(corner)) return corner.topLeft();
  // A generated cover whose title stands in the top corner: the badge goes to
  // the foot's left corner, which a present book leaves free, so long as the
  // title is clear of it there.
  const QRectF foot(QPointF(10, s - 10 - badge.height()), badge);
  // If the title covers both spots, the top corner is used after all. For a cover of 160 and a
  // badge of 40 × 20, the corner starts at (112, 8) and the foot at (10, 130).
  return title.intersects(foot) ? corner.topLeft() : foot.topLeft();
}

void CoverArea::place() {
  const qreal s = inputs_.size;
  // The lift is taken out of the top margin: raised by 4, the cover starts at y = 6 instead of 10.
  // All overlays are placed from this origin, so they rise with it.
  const QPointF origin(kCardBleed, kCardBleed - lift_->value());
  const auto at = [](QWidget* w, QPointF topLeft) {
    if (!w) return;
    w->resize(w->sizeHint());
    w->move(topLeft.toPoint());
  };
  cover_->setGeometry(QRectF(origin, QSizeF(s, s)).toRect());
  // The ring stands 5 px outside the cover on each side. At the full lift of 4 its top is at 10 -
  // 4 - 5 = 1, still inside the widget; a higher lift or a wider ring would need a larger
  // kCardBleed.
  if (ring_) ring_->setGeometry(QRectF(origin - QPointF(5, 5), QSizeF(s + 10, s + 10)).toRect());
  if (badge_) at(badge_, origin + newBadgeSpot(QSizeF(badge_->sizeHint())));
  if (pill_) at(pill_, origin + QPointF(10, s - 10 - pill_->sizeHint().height()));
  if (locate_) at(locate_, origin + QPointF(10, s - 10 - locate_->sizeHint().height()));
  at(circle_, origin + QPointF(6, 6));
  if (play_) at(play_, origin + QPointF(s - 10 - play_->sizeHint().width(), s - 10 - play_->sizeHint().height()));
}

// ---- card

LibraryCoverCard::LibraryCoverCard(services::Registry& registry, CardInputs inputs, CardCallbacks callbacks, QWidget* parent)
    : VnPressable(parent), inputs_(std::move(inputs)), callbacks_(std::move(callbacks)) {
  const auto& book = inputs_.entry.book;
  setObjectName(QStringLiteral("library-card-") + book.id);
  setBorderRadius(12);
  setFocusRingOutside(false);
  setSemanticLabel(book.title + QStringLiteral(" by ") + book.author);
  kit::setSemanticSelected(this, inputs_.selected);
  // The index is read when the press happens, not captured, so after setIndex the card reports its
  // new place. The circle's callback works the same way.
  setOnPressed([this] {
    if (callbacks_.onActivate) callbacks_.onActivate(inputs_.index);
  });
  // Cards that are not the tab stop still take focus by click, so Tab passes over them but the
  // pointer can reach each one.
  setFocusPolicy(inputs_.tabStop ? Qt::StrongFocus : Qt::ClickFocus);
  area_ = new CoverArea(
      registry, inputs_,
      [this] {
        if (callbacks_.onCircle) callbacks_.onCircle(inputs_.index);
      },
      [this] {
        if (callbacks_.onLocate) callbacks_.onLocate(inputs_.entry);
      },
      this);
  area_->move(0, 0);
  const bool missing = inputs_.entry.fileState == FileState::missing;
  kit::LibraryCardCaptionData caption;
  caption.title = book.title;
  caption.author = book.author;
  caption.importFraction = book.importProgress;
  caption.progress = book.fraction();
  caption.duration = book.duration;
  caption.position = book.position;
  // The order decides: a failed import outranks its leftover progress, and a finished book stays
  // finished even if its position is above zero after being opened again.
  caption.status = book.importError     ? kit::LibraryEntryStatus::importFailed
                   : book.importProgress ? kit::LibraryEntryStatus::importing
                   : inputs_.entry.finishedAt ? kit::LibraryEntryStatus::finished
                   : book.position.count() > 0 ? kit::LibraryEntryStatus::inProgress
                                               : kit::LibraryEntryStatus::notStarted;
  caption.fileMissing = missing;
  caption.folderUnreachable = inputs_.unreachable;
  if (missing) caption.missingFileLine = LibraryCopy::missingLine(inputs_.entry);
  // A factory, because the caption makes the glyph under its own parent. The entry is copied into
  // it, while the registry is a reference and has to outlive the caption.
  caption.transcriptGlyph = [&registry, entry = inputs_.entry](QWidget* parent) {
    return makeTranscriptGlyph(registry, entry, parent);
  };
  auto* captionView = new kit::LibraryCardCaption(caption, this);
  captionView->setObjectName(QStringLiteral("library-card-caption"));
  // For a cover of 160 the caption starts at 10 + 160 + 10 = 180 and ends at 254. The last 10 px
  // of the card are the bleed.
  captionView->setGeometry(QRectF(kCardBleed, kCardBleed + inputs_.size + kCardCaptionGap, inputs_.size, kCardCaptionHeight).toRect());
  area_->raise();
  setFixedSize(contentSizeHint().toSize());
  if (callbacks_.onFocusNode) callbacks_.onFocusNode(inputs_.index, this, true);
}

LibraryCoverCard::~LibraryCoverCard() {
  // The receiver gets a card that is already being destroyed, so the pointer serves only to
  // identify which node to drop. Whatever the callback refers to must still exist when cards are
  // deleted.
  if (callbacks_.onFocusNode) callbacks_.onFocusNode(inputs_.index, this, false);
}

void LibraryCoverCard::setIndex(int index) {
  if (index == inputs_.index) return;
  // Detached under the old index first, then attached under the new one. If several cards shift in
  // turn, an index can briefly belong to two of them, say 2 moving to 3 before 3 moves to 4; the
  // node passed along tells the receiver whose entry is meant.
  if (callbacks_.onFocusNode) callbacks_.onFocusNode(inputs_.index, this, false);
  inputs_.index = index;
  if (callbacks_.onFocusNode) callbacks_.onFocusNode(inputs_.index, this, true);
}

bool LibraryCoverCard::hot() const { return area_->hot(); }

bool LibraryCoverCard::circleShown() const { return area_->circleShown(); }

QSizeF LibraryCoverCard::contentSizeHint() const {
  return {inputs_.size + 2 * kCardBleed, inputs_.size + kCardCaptionGap + kCardCaptionHeight + 2 * kCardBleed};
}

void LibraryCoverCard::statesChanged() {
  const auto s = states();
  // Keyboard focus counts like the pointer, so the overlays can be seen without a mouse. The area
  // is null until the constructor has made it, and a state change before that is ignored.
  if (area_) area_->setHot(s.hovered || s.focused);
}

void LibraryCoverCard::mousePressEvent(QMouseEvent* e) {
  // The menu opens on the press, and the base class does not see this button, so a right click
  // does not activate the card.
  if (e->button() == Qt::RightButton) {
    if (callbacks_.onMenu) callbacks_.onMenu(inputs_.entry, e->globalPosition().toPoint());
    e->accept();
    return;
  }
  VnPressable::mousePressEvent(e);
}

void LibraryCoverCard::keyPressEvent(QKeyEvent* e) {
  const bool menuKey = e->key() == Qt::Key_Menu || (e->key() == Qt::Key_F10 && (e->modifiers() & Qt::ShiftModifier));
  // A held menu key does not ask for the menu again; its repeats go on to onKey like other keys.
  // With no pointer position to use, the menu is requested at the card's centre.
  if (menuKey && !e->isAutoRepeat()) {
    if (callbacks_.onMenu) callbacks_.onMenu(inputs_.entry, mapToGlobal(rect().center()));
    e->accept();
    return;
  }
  if (callbacks_.onKey && callbacks_.onKey(inputs_.index, e)) {
    e->accept();
    return;
  }
  // A key that onKey does not claim goes on to the parent widget. VnPressable::keyPressEvent is
  // not called from here, so activation by keyboard has to come from onKey.
  e->ignore();
}

void LibraryCoverCard::focusInEvent(QFocusEvent* e) {
  VnPressable::focusInEvent(e);
  // Reported for focus by click as well as by Tab, which lets the owner follow the card in use.
  if (callbacks_.onFocused) callbacks_.onFocused(inputs_.index);
}

// ---- placeholders

QWidget* makeLibraryCardSkeleton(qreal size, QWidget* parent) {
  auto* card = new QWidget(parent);
  card->setObjectName(QStringLiteral("library-card-skeleton"));
  // The card's slot without the bleed: for 160 it is 160 × 244, where the card's widget is 180 ×
  // 264.
  card->setFixedSize(QSizeF(size, size + kCardCaptionGap + kCardCaptionHeight).toSize());
  auto* col = new QVBoxLayout(card);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  col->addWidget(new kit::Skeleton(size, size, 12, card), 0, Qt::AlignLeft);
  col->addSpacing(13);
  col->addWidget(new kit::Skeleton(0.8 * size, 14, 8, card), 0, Qt::AlignLeft);
  col->addSpacing(8);
  col->addWidget(new kit::Skeleton(0.55 * size, 12, 8, card), 0, Qt::AlignLeft);
  // The pieces above take 160 + 13 + 14 + 8 + 12 = 207 of the 244 px; the stretch takes the rest,
  // so the lines stay under the cover instead of spreading out.
  col->addStretch(1);
  return card;
}

QWidget* makeLoadingWall(int columns, qreal size, qreal columnGap, qreal rowGap, QWidget* parent) {
  auto* wall = new QWidget(parent);
  wall->setObjectName(QStringLiteral("library-loading"));
  auto* col = new QVBoxLayout(wall);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  for (int r = 0; r < 2; ++r) {
    // The first row gets a fixed space above it and the second the row gap, cut to whole pixels:
    // 24.5 becomes 24.
    col->addSpacing(r == 0 ? 28 : int(rowGap));
    auto* row = new QHBoxLayout;
    row->setSpacing(int(columnGap));
    for (int c = 0; c < columns; ++c) row->addWidget(makeLibraryCardSkeleton(size, wall));
    // Takes the width left over, so the placeholders stay together at the left.
    row->addStretch(1);
    col->addLayout(row);
  }
  return wall;
}

// ---- round check row

RoundCheckRow::RoundCheckRow(const QString& label, bool value, std::function<void(bool)> onChanged, QWidget* parent)
    : VnPressable(parent),
      label_(label),
      value_(value),
      onChanged_(std::move(onChanged)),
      check_(std::make_unique<kit::AnimatedValue>(this, value ? 1.0 : 0.0)) {
  setBorderRadius(8);
  setSemanticLabel(label);
  kit::setSemanticRole(this, QAccessible::CheckBox);
  kit::setSemanticChecked(this, value);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Only reports the wanted value and leaves value_ alone. The owner has to answer with setValue,
  // or the row stays as it was and the next press reports the same value again.
  setOnPressed([this] {
    if (onChanged_) onChanged_(!value_);
  });
}

RoundCheckRow::~RoundCheckRow() = default;

// Does not call onChanged_, so an owner may call this from that callback without a loop. The value
// and its accessible state change at once, while the drawn check follows over kCheckChange.
void RoundCheckRow::setValue(bool value) {
  value_ = value;
  kit::setSemanticChecked(this, value);
  check_->animateTo(value ? 1.0 : 0.0, VnMotion::of(this, kCheckChange));
  update();
}

qreal RoundCheckRow::checkProgress() const { return check_->value(); }

QSizeF RoundCheckRow::contentSizeHint() const {
  // The 32 + 8 before the text is the 40 at which paintContent starts the label, and both use the
  // same text style. Change them together, or the label no longer fits.
  return {32 + 8 + kit::measureText(label_, VnTypeContext::type(this).body().withSize(14)).width(), 32};
}

void RoundCheckRow::paintContent(QPainter& p, const QRectF& content, const VnStates&) {
  const auto& palette = VnContext::vn(this);
  const QRectF circle(content.left() + 6, content.top() + 6, 20, 20);
  // The empty circle is filled with the accent at alpha 0, so it is see-through and the row's
  // background shows until the check begins to fill.
  paintRoundCheck(p, circle, 12, check_->value(), palette.textDisabled, kit::withAlpha(palette.accent, 0), palette);
  kit::drawText(p, QRectF(content.left() + 40, content.top(), content.width() - 40, content.height()),
                Qt::AlignLeft | Qt::AlignVCenter, label_, VnTypeContext::type(this).body().withSize(14));
}

}  // namespace vn::libraryscreen
