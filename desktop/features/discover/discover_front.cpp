// The Discover front page and its rows.
#include "desktop/features/discover/discover_front.h"

#include "desktop/data/store/store_item_status.h"
#include "desktop/features/discover/discover_card.h"
#include "desktop/features/discover/discover_controls.h"
#include "desktop/features/discover/discover_copy.h"
#include "desktop/features/discover/discover_downloads.h"
#include "desktop/features/discover/discover_sample.h"
#include "desktop/features/discover/discover_state.h"
#include "desktop/ui/kit/layout/clear_layout.h"
#include "desktop/ui/kit/paint/library_icons.h"
#include "desktop/state/navigation.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_type.h"
#include "desktop/ui/kit/motion/motion_effects.h"
#include "desktop/ui/kit/layout/shell_metrics.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/text/vn_clamped_text.h"
#include "desktop/ui/kit/paint/painted_surface.h"
#include "desktop/ui/kit/paint/vn_paint.h"
#include "desktop/ui/kit/panes/vn_panes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace vn::discover {

using desktopstore::StoreDownloadedBook;
using desktopstore::StoreFeatured;
using desktopstore::StoreRowContent;
using desktopstore::StoreRowSpec;
using desktoptheme::VnContext;
using desktoptheme::VnTypeContext;

namespace {

// Space above each row's header, the saved-copy rows included. The columns have zero spacing of
// their own, so these gap widgets make up the vertical rhythm.
constexpr int kRowGap = 32;
constexpr int kHeaderGap = 12;
constexpr int kStripInset = 8;
// Page width in pixels under which the featured hero takes its compact form: 999 is compact, 1000
// is not.
constexpr int kCompactBelow = 1000;

QWidget* frontGap(int height, QWidget* parent) {
  auto* box = new QWidget(parent);
  box->setFixedHeight(height);
  return box;
}

// Gives the host its vertical layout, without margins or spacing. The rebuild methods cast
// layout() straight back to QVBoxLayout, so each constructor has to call this before its first
// rebuild.
QVBoxLayout* columnOf(QWidget* host) {
  auto* column = new QVBoxLayout(host);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  return column;
}

// The row's note under its header, 2 px lower, in the muted colour.
void addNote(QVBoxLayout* column, const StoreRowSpec& spec, QWidget* parent) {
  // A missing or empty note adds no widget at all, so the header and the strip keep their usual
  // distance.
  if (!spec.note || spec.note->isEmpty()) return;
  auto* note = kit::makeStyledLabel(*spec.note, VnTypeContext::type(parent).body().withColor(VnContext::vn(parent).textMuted),
                                    parent);
  note->setObjectName(QStringLiteral("row-note-") + spec.id);
  note->setWordWrap(true);
  note->setContentsMargins(0, 2, 0, 0);
  column->addWidget(new kit::Gutter(note));
}

QWidget* stripBox(CoverRow* strip) { return new kit::Gutter(strip, kStripInset); }

// The builder keeps its own copy of the items, because a caller may pass a local vector, as
// FeaturedSection::rebuild does with the list it filters. The registry is held only by pointer and
// must outlive the strip.
CoverRow* itemStrip(services::Registry& registry, const std::vector<store::StoreItem>& items, RowSizes sizes,
                    const QString& label, QWidget* parent) {
  services::Registry* r = &registry;
  return new CoverRow(
      int(items.size()),
      [r, items](QWidget* p, int i, qreal w) {
        const store::StoreItem item = items[size_t(i)];
        return makeDiscoverCard(*r, item, w, [r, item] { openItem(*r, item); }, p);
      },
      sizes, label, parent);
}

// The featured book's panel: a rounded box in the hover fill of the theme
// where it stands, now, so a switch of theme reaches it too.
QWidget* heroPanel(QWidget* parent) {
  return new kit::PaintedSurface(
      [](QPainter& p, const QRectF& r, const QWidget& self) { kit::drawBox(p, r, 12, VnContext::vn(&self).hoverFill); },
      parent);
}

}  // namespace

// ---- catalogue row

DiscoverRow::DiscoverRow(services::Registry& registry, StoreRowSpec spec, int width, QWidget* parent)
    : QWidget(parent), registry_(registry), spec_(std::move(spec)), width_(width) {
  setObjectName(QStringLiteral("discover-row-") + spec_.id);
  columnOf(this);
  const auto provider = desktopstore::storeRowProvider(spec_);
  // Runs once for the current value and again for each change. Only data replaces shown_, so a
  // reload or an error leaves the last content on screen; before any data has come, shown_ is null
  // and rebuild draws the loading strip.
  const auto take = [this](const services::AsyncValue<StoreRowContent>& value) {
    if (value.kind == services::AsyncValue<StoreRowContent>::Kind::data) shown_ = *value.value;
    rebuild();
  };
  take(registry_.read(provider));
  registry_.watch(provider, this, take);
}

void DiscoverRow::setPageWidth(int width) {
  // Compared before width_ is overwritten, since the old width is half of the comparison. A resize
  // that leaves the row sizes equal keeps the existing widgets.
  const bool changed = rowSizesFor(width) != rowSizesFor(width_);
  width_ = width;
  if (changed) rebuild();
}

// Clears the column and builds one of four forms from shown_: a loading strip while it is null,
// nothing when it is empty but available, a notice with a retry button when it is unavailable, and
// otherwise the strip of covers.
void DiscoverRow::rebuild() {
  auto* column = static_cast<QVBoxLayout*>(layout());
  kit::clearLayout(column, kit::LayoutWidgets::retire);
  // The unavailable test matters: a failed row can be empty too, and it must show its notice
  // instead of vanishing. A hidden row keeps its watch, so later data brings it back through the
  // show() below.
  if (shown_ && shown_->isEmpty() && !shown_->unavailable) {
    hide();
    return;
  }
  show();
  const RowSizes sizes = rowSizesFor(width_);
  const bool failed = shown_ && shown_->unavailable;
  const std::optional<QString> count =
      shown_ ? DiscoverCopy::rowCount(shown_->total, shown_->totalApproximate) : std::nullopt;
  // Stays null for a failed row; the end of this method relies on that to choose between the strip
  // and the notice.
  CoverRow* strip = nullptr;
  if (!failed) {
    strip = shown_ ? itemStrip(registry_, shown_->items, sizes, spec_.title, this)
                   : CoverRow::loading(sizes, spec_.title, this);
    strip->setObjectName(QStringLiteral("discover-strip-") + spec_.id);
  }
  // Left empty for a failed row, so the header gets neither a strip nor a "see all" action.
  std::function<void()> all;
  if (!failed) all = [this] { seeAll(registry_, spec_); };
  column->addWidget(frontGap(kRowGap, this));
  column->addWidget(new kit::Gutter(new RowHeader(spec_.id, spec_.title, count, all, strip, this)));
  addNote(column, spec_, this);
  column->addWidget(frontGap(kHeaderGap, this));
  if (strip) {
    column->addWidget(stripBox(strip));
    return;
  }
  auto* retry = new kit::VnSecondaryButton(QStringLiteral("Try again"));
  retry->setIcon(libraryscreen::icons::refresh);
  retry->setObjectName(QStringLiteral("row-retry-") + spec_.id);
  // Invalidating makes the provider load afresh, and the watch from the constructor delivers the
  // outcome. Until data arrives shown_ still holds the failed content, so the notice stays up
  // meanwhile.
  retry->setAction([this] { registry_.invalidate(desktopstore::storeRowProvider(spec_)); });
  column->addWidget(new kit::Gutter(makeDiscoverNotice(QStringLiteral("row-unavailable-") + spec_.id,
                                                       offlineIcon(), DiscoverCopy::rowUnavailable(spec_.queries),
                                                       std::nullopt, {retry}, false)));
}

// ---- featured section

FeaturedSection::FeaturedSection(services::Registry& registry, StoreRowSpec spec, int width, QWidget* parent)
    : QWidget(parent), registry_(registry), spec_(std::move(spec)), width_(width) {
  setObjectName(QStringLiteral("discover-featured-section"));
  columnOf(this);
  const auto provider = desktopstore::storeRowProvider(spec_);
  const services::AsyncValue<StoreRowContent> first = registry_.read(provider);
  if (first.kind == services::AsyncValue<StoreRowContent>::Kind::data) content_ = *first.value;
  // Kept as the whole async value, unlike content_, because rebuild must tell "still loading",
  // which shows a skeleton, from "no featured book", which shows no hero.
  featured_ = registry_.read(desktopstore::storeFeaturedProvider);
  rebuild();
  // The two watches are independent and may answer in either order; each rebuilds from whatever
  // both fields hold at that moment. Row updates that are not data are dropped, so the strip keeps
  // its last items during a reload.
  registry_.watch(provider, this, [this](const services::AsyncValue<StoreRowContent>& value) {
    if (value.kind != services::AsyncValue<StoreRowContent>::Kind::data) return;
    content_ = *value.value;
    rebuild();
  });
  registry_.watch(desktopstore::storeFeaturedProvider, this,
                  [this](const services::AsyncValue<std::optional<StoreFeatured>>& value) {
                    featured_ = value;
                    rebuild();
                  });
}

void FeaturedSection::setPageWidth(int width) {
  const bool changed = (width < kCompactBelow) != (width_ < kCompactBelow);
  width_ = width;
  if (changed) rebuild();
}

void FeaturedSection::rebuild() {
  auto* column = static_cast<QVBoxLayout*>(layout());
  kit::clearLayout(column, kit::LayoutWidgets::retire);
  show();
  if (content_ && (content_->isEmpty() || content_->unavailable)) {
    // A seasonal row that failed is an ordinary failed row; an empty one is nothing.
    if (content_->unavailable) {
      // The nested row reads the same provider and brings its own gap, header, notice and retry
      // button, so nothing else is added here. When a retry brings usable data, this section's own
      // watch rebuilds and clears the nested row away.
      column->addWidget(new DiscoverRow(registry_, spec_, width_, this));
    } else {
      hide();
    }
    return;
  }
  const bool compact = width_ < kCompactBelow;
  const RowSizes sizes = rowSizesFor(width_);
  // Two optionals lie inside each other: the outer one says whether a value has arrived, the inner
  // one whether there is a featured book. Both empty cases become a plain nullopt here.
  const std::optional<StoreFeatured> featured = featured_.value ? *featured_.value : std::nullopt;
  CoverRow* strip = nullptr;
  if (!content_) {
    strip = CoverRow::loading(sizes, spec_.title, this);
  } else {
    // The hero already shows the featured book, so the strip leaves it out, matched by key. With
    // 12 items and the featured one among them, 11 cards remain, while the header's count still
    // comes from the row's total. Until the featured book is known, all 12 are shown.
    std::vector<store::StoreItem> rest;
    for (const store::StoreItem& item : content_->items) {
      if (!featured || item.key() != featured->item.key()) rest.push_back(item);
    }
    strip = itemStrip(registry_, rest, sizes, spec_.title, this);
  }
  strip->setObjectName(QStringLiteral("discover-featured"));
  // Only the title follows the featured book's spec; the header's id and its "see all" action stay
  // with this section's own row.
  const QString title = featured ? featured->spec.title : spec_.title;
  const std::optional<QString> count =
      content_ ? DiscoverCopy::rowCount(content_->total, content_->totalApproximate) : std::nullopt;
  column->addWidget(frontGap(kRowGap, this));
  column->addWidget(new kit::Gutter(new RowHeader(spec_.id, title, count, [this] { seeAll(registry_, spec_); }, strip, this)));
  column->addWidget(frontGap(14, this));
  // With neither a featured book nor one loading, no hero is added and the gaps of 14 and 24 leave
  // 38 px between header and strip.
  if (featured) {
    column->addWidget(new kit::Gutter(hero(*featured, compact)));
  } else if (featured_.isLoading()) {
    // The heights equal the hero's cover plus its padding above and below: 140 + 2 * 20 = 180 when
    // compact, 208 + 2 * 32 = 272 otherwise. The strip below therefore stays put when the hero
    // replaces the skeleton, as long as the text is no taller than the cover. A change to either
    // size in hero() has to be repeated here.
    auto* block = new kit::Skeleton(std::nullopt, compact ? 180 : 272, 12, this);
    auto* scope = new kit::SkeletonScope(block, this);
    scope->setObjectName(QStringLiteral("hero-skeleton"));
    column->addWidget(new kit::Gutter(scope));
  }
  column->addWidget(frontGap(24, this));
  column->addWidget(stripBox(strip));
}

// Builds the panel with the cover at the left and the texts and buttons beside it. It is called
// from rebuild with a reference to a local value, so whatever a click needs later is copied out of
// `featured` first.
QWidget* FeaturedSection::hero(const StoreFeatured& featured, bool compact) {
  const auto type = VnTypeContext::type(this);
  const auto& palette = VnContext::vn(this);
  auto* panel = heroPanel(this);
  panel->setObjectName(QStringLiteral("discover-hero"));
  auto* row = new QHBoxLayout(panel);
  const int pad = compact ? 20 : 32;
  row->setContentsMargins(pad, pad, pad, pad);
  row->setSpacing(pad);
  // This copy goes into the click handlers, which run long after `featured` is gone.
  const store::StoreItem item = featured.item;
  const QString author = item.author.value_or(QString());
  const qreal coverSize = compact ? 140 : 208;
  services::Registry* opener = &registry_;
  auto* cover = new CoverButton(item.title, makeDiscoverCover(registry_, item.title, author, item.coverUrl, coverSize, 12),
                                coverSize, [opener, item] { openItem(*opener, item); }, panel);
  cover->setObjectName(QStringLiteral("hero-cover"));
  row->addWidget(cover, 0, Qt::AlignTop);
  auto* textBox = new QWidget(panel);
  textBox->setMaximumWidth(640);
  auto* texts = new QVBoxLayout(textBox);
  texts->setContentsMargins(0, 0, 0, 0);
  texts->setSpacing(0);
  const theme::VnTextStyle titleStyle = compact ? type.modalTitle() : type.bookTitle();
  // Whole lines only: each text is cut after its last line with an ellipsis.
  auto* title = new kit::VnClampedText(item.title, titleStyle, 2, textBox);
  title->setObjectName(QStringLiteral("hero-title"));
  texts->addWidget(title);
  texts->addSpacing(10);
  auto* meta = new kit::VnClampedText(DiscoverCopy::heroMeta(item, featured.detail),
                                      type.body().withColor(palette.textMuted), 2, textBox);
  meta->setObjectName(QStringLiteral("hero-meta"));
  texts->addWidget(meta);
  // The description is known only from a loaded detail. simplified() turns line breaks and runs of
  // spaces into single spaces, so the three lines are filled with running text and not used up by
  // blank ones.
  if (!compact && featured.detail && featured.detail->description) {
    texts->addSpacing(10);
    auto* about = new kit::VnClampedText(featured.detail->description->simplified(), type.bodyLarge(), 3, textBox);
    about->setObjectName(QStringLiteral("hero-description"));
    texts->addWidget(about);
  }
  texts->addSpacing(16);
  auto* actions = new QHBoxLayout;
  actions->setSpacing(8);
  // The look is given by position: primary, not compact, not narrow, a 72 px bar. It is the same
  // in both hero sizes. The detail may be absent, in which case the control has only the list item
  // to work with.
  actions->addWidget(new DownloadInline(registry_, item, featured.detail, {true, false, false, 72}, textBox));
  // Empty when the detail is missing or has no sample. The play button and the status line under
  // the buttons both depend on it, so they appear together or not at all.
  const std::optional<store::StoreSample> sample = featured.detail ? featured.detail->sample() : std::nullopt;
  if (sample) {
    auto* play = new SamplePlayButton(registry_, item.ref, *sample, textBox);
    play->setObjectName(QStringLiteral("hero-sample"));
    actions->addWidget(play);
  }
  if (compact) {
    // The compact hero has no description: "Details" opens the book page.
    auto* details = new kit::VnSecondaryButton(QStringLiteral("Details"), textBox);
    details->setObjectName(QStringLiteral("hero-details"));
    services::Registry* registry = &registry_;
    details->setAction([registry, item] { openItem(*registry, item); });
    actions->addWidget(details);
  }
  actions->addStretch(1);
  texts->addLayout(actions);
  if (sample) {
    texts->addSpacing(6);
    texts->addWidget(new SampleStatusLine(registry_, item.ref, type.meta(), textBox));
  }
  // Takes up the spare height when the cover is taller than the texts, which keeps them at the top
  // of the panel.
  texts->addStretch(1);
  row->addWidget(textBox, 1);
  // Room beyond the text's 640 px stays at the right.
  row->addStretch(0);
  return panel;
}

// ---- downloaded books

DownloadedRow::DownloadedRow(services::Registry& registry, int width, QWidget* parent)
    : QWidget(parent), registry_(registry), width_(width) {
  setObjectName(QStringLiteral("discover-downloaded-row"));
  columnOf(this);
  using Books = std::vector<StoreDownloadedBook>;
  // A value that has not arrived, or failed without one, counts as an empty list, so the row is
  // hidden then.
  const auto take = [this](const services::AsyncValue<Books>& value) {
    const Books next = value.value.value_or(Books{});
    // An unchanged list keeps its widgets. The count test lets the very first call through: books_
    // starts empty, so an empty first answer would look unchanged and rebuild would never hide the
    // row.
    if (next == books_ && layout()->count() > 0) return;
    books_ = next;
    rebuild();
  };
  take(registry_.read(desktopstore::storeDownloadedBooksProvider));
  registry_.watch(desktopstore::storeDownloadedBooksProvider, this, take);
}

void DownloadedRow::setPageWidth(int width) {
  const bool changed = rowSizesFor(width) != rowSizesFor(width_);
  width_ = width;
  if (changed) rebuild();
}

void DownloadedRow::rebuild() {
  auto* column = static_cast<QVBoxLayout*>(layout());
  kit::clearLayout(column, kit::LayoutWidgets::retire);
  setVisible(!books_.empty());
  if (books_.empty()) return;
  const QString title = QStringLiteral("Downloaded from Discover");
  services::Registry* registry = &registry_;
  // The strip's builder indexes into this copy, so its indices still fit the item count given
  // above even after books_ has been replaced.
  const std::vector<StoreDownloadedBook> books = books_;
  auto* strip = new CoverRow(
      int(books.size()),
      [registry, books](QWidget* p, int i, qreal w) {
        const StoreDownloadedBook book = books[size_t(i)];
        return makeDownloadedCard(book, w, [registry, id = book.id] {
          registry->notifier(state::navigationProvider)->push(state::BookRoute{id, state::BookTab::chapters});
        }, p);
      },
      rowSizesFor(width_), title, this);
  strip->setObjectName(QStringLiteral("discover-strip-downloaded"));
  column->addWidget(frontGap(kRowGap, this));
  // The null argument is the "see all" action, which this row does not have; its count is simply
  // the number of books in the strip.
  column->addWidget(new kit::Gutter(
      new RowHeader(QStringLiteral("downloaded"), title, DiscoverCopy::count(qint64(books.size())), nullptr, strip, this)));
  column->addWidget(frontGap(kHeaderGap, this));
  column->addWidget(stripBox(strip));
}

// ---- front page

DiscoverFront::DiscoverFront(services::Registry& registry, int width, QWidget* parent)
    : QWidget(parent), registry_(registry), width_(width) {
  setObjectName(QStringLiteral("discover-front"));
  auto* column = columnOf(this);
  // Read once and not watched: the set of rows is fixed for the life of this widget, and only
  // their contents change.
  const desktopstore::StoreFrontPage front = registry_.read(desktopstore::storeFrontPageProvider);

  // Holds both the offline notice and the downloaded books, so one setVisible call governs them
  // together. It has to exist before the loop below, whose first read may already call
  // refreshSavedCopy.
  savedCopy_ = new QWidget(this);
  auto* savedColumn = columnOf(savedCopy_);
  savedColumn->addWidget(frontGap(24, savedCopy_));
  auto* retry = new kit::VnSecondaryButton(QStringLiteral("Try again"));
  retry->setIcon(libraryscreen::icons::refresh);
  retry->setObjectName(QStringLiteral("saved-copy-retry"));
  retry->setAction([this] { retryFront(registry_); });
  savedColumn->addWidget(new kit::Gutter(makeDiscoverNotice(
      QStringLiteral("discover-saved-copy"), offlineIcon(), QStringLiteral("You're offline"),
      QStringLiteral("These rows are what Varnolet saved the last time it reached LibriVox and Internet Archive."),
      {retry}, false)));
  downloaded_ = new DownloadedRow(registry_, width_, savedCopy_);
  savedColumn->addWidget(downloaded_);
  column->addWidget(savedCopy_);

  featured_ = new FeaturedSection(registry_, front.seasonal, width_, this);
  column->addWidget(featured_);
  for (const StoreRowSpec& spec : front.rows) {
    const auto provider = desktopstore::storeRowProvider(spec);
    // Records the latest data for each row id, so loading and failed updates have no say in
    // savedCopy(). The id is captured by value because the spec belongs to the local `front`,
    // which is gone when later updates arrive.
    const auto take = [this, id = spec.id](const services::AsyncValue<StoreRowContent>& value) {
      if (value.kind != services::AsyncValue<StoreRowContent>::Kind::data) return;
      arrived_[id] = *value.value;
      refreshSavedCopy();
    };
    take(registry_.read(provider));
    registry_.watch(provider, this, take);
    // FeaturedSection already shows the seasonal row. The skip comes after the watch, so that
    // row's freshness still counts towards the saved-copy notice.
    if (spec == front.seasonal) continue;
    auto* row = new DiscoverRow(registry_, spec, width_, this);
    rows_.push_back(row);
    column->addWidget(row);
  }
  // Needed when no row has data yet: `take` then returned early each time, and without this call
  // the notice would appear along with the page.
  refreshSavedCopy();
}

// Passes the width to hidden children as well, so they have the right size when they appear. Each
// child decides for itself whether the change calls for a rebuild.
void DiscoverFront::setPageWidth(int width) {
  width_ = width;
  downloaded_->setPageWidth(width);
  featured_->setPageWidth(width);
  for (DiscoverRow* row : rows_) row->setPageWidth(width);
}

// True when at least one row came from the cache or is stale and none is live. Cached, stale and
// live together give false, because one live row shows that the catalogue was reached; with
// nothing arrived yet the answer is also false.
bool DiscoverFront::savedCopy() const {
  bool saved = false;
  for (const auto& [id, content] : arrived_) {
    if (content.freshness == store::StoreFreshness::live) return false;
    saved = saved || content.freshness == store::StoreFreshness::cached || content.freshness == store::StoreFreshness::stale;
  }
  return saved;
}

void DiscoverFront::refreshSavedCopy() { savedCopy_->setVisible(savedCopy()); }

}  // namespace vn::discover
