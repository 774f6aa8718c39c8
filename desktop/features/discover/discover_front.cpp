// The Discover front page and its rows.
#include "desktop/features/discover/discover_front.h"

#include "desktop/features/discover/discover_card.h"
#include "desktop/features/discover/discover_controls.h"
#include "desktop/features/discover/discover_copy.h"
#include "desktop/features/discover/discover_downloads.h"
#include "desktop/features/discover/discover_state.h"
#include "desktop/features/library/cover_pieces.h"
#include "desktop/features/library/library_icons.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_type.h"
#include "desktop/ui/kit/motion_effects.h"
#include "desktop/ui/kit/shell_metrics.h"
#include "desktop/ui/kit/vn_buttons.h"
#include "desktop/ui/kit/vn_panes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vn::discover {

using desktopstore::StoreFeatured;
using desktopstore::StoreRowContent;
using desktopstore::StoreRowSpec;
using desktoptheme::VnContext;
using desktoptheme::VnTypeContext;

namespace {

constexpr int kRowGap = 32;
constexpr int kHeaderGap = 12;
constexpr int kPlaceholders = 6;

void clearLayout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) w->hide(), w->deleteLater();
    delete item;
  }
}

QWidget* gap(int height, QWidget* parent) {
  auto* box = new QWidget(parent);
  box->setFixedHeight(height);
  return box;
}

// "Internet Archive didn't respond…" when every query asks the Archive.
QString rowUnavailable(const StoreRowSpec& spec) {
  bool archive = true;
  for (const store::StoreQuery& q : spec.queries) {
    archive = archive && q.provider() == store::StoreProviderFilter::internetArchive;
  }
  return archive ? QStringLiteral("Internet Archive didn't respond. These books appear when it answers again.")
                 : QStringLiteral("LibriVox didn't respond. These books appear when it answers again.");
}

}  // namespace

RowSizes rowSizesFor(int width) { return width >= 1000 ? RowSizes{156, 24} : RowSizes{136, 16}; }

DiscoverRow::DiscoverRow(services::Registry& registry, StoreRowSpec spec, QWidget* parent)
    : QWidget(parent), registry_(registry), spec_(std::move(spec)) {
  setObjectName(QStringLiteral("discover-row-") + spec_.id);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  const auto provider = desktopstore::storeRowProvider(spec_);
  showContent(registry_.read(provider));
  registry_.watch(provider, this, [this](const services::AsyncValue<StoreRowContent>& c) { showContent(c); });
}

void DiscoverRow::showContent(const services::AsyncValue<StoreRowContent>& value) {
  if (value.kind == services::AsyncValue<StoreRowContent>::Kind::data) shown_ = *value.value;
  auto* column = static_cast<QVBoxLayout*>(layout());
  clearLayout(column);
  const auto type = VnTypeContext::type(this);
  const auto& palette = VnContext::vn(this);
  const bool loading = !shown_;
  if (shown_ && shown_->isEmpty() && !shown_->unavailable) {
    hide();
    return;
  }
  show();
  const bool failed = shown_ && shown_->unavailable;
  auto* trailing = new QWidget(this);
  auto* trailingRow = new QHBoxLayout(trailing);
  trailingRow->setContentsMargins(0, 0, 0, 0);
  trailingRow->setSpacing(10);
  if (shown_ && shown_->total && !shown_->totalApproximate) {
    trailingRow->addWidget(
        kit::makeStyledLabel(DiscoverCopy::count(*shown_->total), type.tabular().withColor(palette.textMuted), trailing));
  }
  if (!failed) {
    auto* all = new kit::VnTextButton(QStringLiteral("See all"), trailing);
    all->setObjectName(QStringLiteral("row-see-all-") + spec_.id);
    all->setOnPressed([this] { seeAll(registry_, spec_); });
    trailingRow->addWidget(all);
  }
  column->addWidget(gap(kRowGap, this));
  column->addWidget(new kit::Gutter(new libraryscreen::SectionHeader(spec_.title, spec_.note.value_or(QString()), trailing)));
  column->addWidget(gap(kHeaderGap, this));
  if (failed) {
    auto* retry = new kit::VnSecondaryButton(QStringLiteral("Try again"));
    retry->setIcon(libraryscreen::icons::refresh);
    retry->setObjectName(QStringLiteral("row-retry-") + spec_.id);
    retry->setAction([this] { registry_.invalidate(desktopstore::storeRowProvider(spec_)); });
    column->addWidget(new kit::Gutter(makeDiscoverNotice(QStringLiteral("row-unavailable-") + spec_.id, kit::icons::warning,
                                                         rowUnavailable(spec_), std::nullopt, {retry}, false)));
    return;
  }
  const qreal caption = discoverCaption().height;
  if (loading) {
    auto* strip = new libraryscreen::BookCarousel(
        kPlaceholders, [](QWidget* p, int, qreal w) { return makeDiscoverCardSkeleton(w, p); }, caption, spec_.title, this);
    column->addWidget(new kit::SkeletonScope(strip, this));
    return;
  }
  const std::vector<store::StoreItem> items = shown_->items;
  services::Registry* registry = &registry_;
  auto* strip = new libraryscreen::BookCarousel(
      int(items.size()),
      [registry, items](QWidget* p, int i, qreal w) {
        const store::StoreItem item = items[size_t(i)];
        return makeDiscoverCard(*registry, item, w, [registry, item] { openItem(*registry, item); }, p);
      },
      caption, spec_.title, this);
  strip->setObjectName(QStringLiteral("discover-strip-") + spec_.id);
  column->addWidget(strip);
}

DiscoverFront::DiscoverFront(services::Registry& registry, QWidget* parent) : QWidget(parent), registry_(registry) {
  setObjectName(QStringLiteral("discover-front"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  hero_ = new QWidget(this);
  hero_->setObjectName(QStringLiteral("discover-featured"));
  auto* heroColumn = new QVBoxLayout(hero_);
  heroColumn->setContentsMargins(0, 0, 0, 0);
  column->addWidget(hero_);
  const desktopstore::StoreFrontPage front = registry_.read(desktopstore::storeFrontPageProvider);
  for (const StoreRowSpec& spec : front.rows) column->addWidget(new DiscoverRow(registry_, spec, this));
  showFeatured(registry_.read(desktopstore::storeFeaturedProvider));
  registry_.watch(desktopstore::storeFeaturedProvider, this,
                  [this](const services::AsyncValue<std::optional<StoreFeatured>>& f) { showFeatured(f); });
}

void DiscoverFront::showFeatured(const services::AsyncValue<std::optional<StoreFeatured>>& value) {
  auto* column = static_cast<QVBoxLayout*>(hero_->layout());
  clearLayout(column);
  const bool compact = width() > 0 && width() < 1000;
  if (value.isLoading() && !value.value) {
    column->addWidget(gap(kRowGap, hero_));
    auto* block = new kit::Skeleton(std::nullopt, compact ? 180 : 272, 12, hero_);
    auto* scope = new kit::SkeletonScope(block, hero_);
    scope->setObjectName(QStringLiteral("hero-skeleton"));
    column->addWidget(new kit::Gutter(scope));
    return;
  }
  if (!value.value || !*value.value) return;
  const StoreFeatured& featured = **value.value;
  const auto type = VnTypeContext::type(this);
  const auto& palette = VnContext::vn(this);
  auto* panel = new QWidget(hero_);
  panel->setObjectName(QStringLiteral("discover-hero"));
  panel->setAttribute(Qt::WA_StyledBackground, true);
  panel->setStyleSheet(QStringLiteral("#discover-hero { background: %1; border-radius: 12px; }").arg(palette.hoverFill.name(QColor::HexArgb)));
  auto* row = new QHBoxLayout(panel);
  const int pad = compact ? 20 : 32;
  row->setContentsMargins(pad, pad, pad, pad);
  row->setSpacing(pad);
  const store::StoreItem item = featured.item;
  const QString author = item.author.value_or(QString());
  row->addWidget(makeDiscoverCover(registry_, item.title, author, item.coverUrl, compact ? 140 : 208, 12, panel), 0,
                 Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(10);
  auto* title = kit::makeStyledLabel(item.title, type.display(), panel);
  title->setObjectName(QStringLiteral("hero-title"));
  title->setWordWrap(true);
  texts->addWidget(title);
  QStringList parts;
  if (featured.detail) parts << DiscoverCopy::readBy(*featured.detail);
  if (const auto length = DiscoverCopy::lengthOf(featured.detail && featured.detail->duration ? featured.detail->duration
                                                                                              : item.duration)) {
    parts << *length;
  }
  QString meta = parts.join(QStringLiteral(", "));
  if (!author.trimmed().isEmpty()) meta = author.trimmed() + (meta.isEmpty() ? QString() : QStringLiteral(". ") + meta + u'.');
  auto* metaLabel = kit::makeStyledLabel(meta, type.body().withColor(palette.textMuted), panel);
  metaLabel->setWordWrap(true);
  texts->addWidget(metaLabel);
  if (!compact && featured.detail && featured.detail->description) {
    auto* about = kit::makeStyledLabel(featured.detail->description->simplified(), type.bodyLarge(), panel);
    about->setWordWrap(true);
    about->setMaximumHeight(int(type.bodyLarge().lineHeightPixels() * 3 + 2));
    texts->addWidget(about);
  }
  auto* actions = new QHBoxLayout;
  actions->setSpacing(8);
  if (featured.detail) actions->addWidget(new DownloadAction(registry_, *featured.detail, panel));
  auto* details = new kit::VnSecondaryButton(QStringLiteral("Details"), panel);
  details->setObjectName(QStringLiteral("hero-details"));
  services::Registry* registry = &registry_;
  details->setAction([registry, item] { openItem(*registry, item); });
  actions->addWidget(details);
  actions->addStretch(1);
  texts->addLayout(actions);
  texts->addStretch(1);
  row->addLayout(texts, 1);
  column->addWidget(gap(kRowGap, hero_));
  column->addWidget(new kit::Gutter(panel));
}

}  // namespace vn::discover
