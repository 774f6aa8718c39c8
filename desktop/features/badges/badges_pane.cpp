// The badges views over the collection, the selection and the clock.
#include "desktop/features/badges/badges_pane.h"

#include "desktop/data/repositories/app_providers.h"
#include "desktop/features/badges/badge_art.h"
#include "desktop/theme/vn_context.h"
#include "desktop/ui/kit/motion/motion_effects.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/text/vn_clamped_text.h"
#include "desktop/ui/kit/paint/vn_icon.h"
#include "desktop/ui/kit/panes/vn_indicators.h"
#include "desktop/ui/kit/panes/vn_panes.h"
#include "desktop/ui/kit/controls/vn_pressable.h"
#include "desktop/ui/kit/layout/vn_wrap_layout.h"
#include "desktop/ui/kit/access/vn_semantics.h"
#include "shared/core/platform/platform_caps.h"
#include "shared/features/badges/badge_glyphs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vn::badges {

using desktoptheme::VnContext;
using desktoptheme::VnTypeContext;

namespace {

// Builds the badges pane and the strip of recent badges as fresh widget trees from what the
// registry holds. A rebuild reads the current collection, picks a view for its state, and
// replaceView() puts it in the place of the last one. A press on a badge does not change widgets
// itself: it writes the selection or calls the opener, and the pane's watch on the registry leads
// back to a rebuild. Callbacks keep a copy of the badge code, not a reference into the collection,
// which lives only as long as the build.
constexpr int kGap = 8;
constexpr int kGroupGap = 28;
constexpr kit::VnIcon kChevronRight{0x203A};
constexpr kit::VnIcon kChevronLeft{0x2039};
constexpr kit::VnIcon kRefresh{0x21BB};

QLabel* label(const QString& text, const theme::VnTextStyle& style, QWidget* parent, bool wrap = false) {
  return kit::makeStyledLabel(text, style, parent, wrap);
}

QDateTime nowFrom(services::Registry& registry) { return registry.read(repositories::clockProvider)(); }

// A category's icon, drawn as the art draws it.
class CategoryIcon final : public QWidget {
 public:
  CategoryIcon(BadgeCategory category, int size, QColor color, QWidget* parent)
      : QWidget(parent), category_(category), color_(color) {
    setFixedSize(size, size);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(categoryGlyph(category_, QRectF(rect())), color_);
  }

 private:
  BadgeCategory category_;
  QColor color_;
};

// A surface that tints while hovered, with children laid on it.
kit::VnPressable* pressableSurface(qreal radius, std::function<void()> onPressed, const QString& spoken,
                                   QWidget* parent) {
  auto* surface = new kit::VnPressable(parent);
  surface->setBorderRadius(radius);
  surface->setFocusRingOutside(false);
  surface->setSemanticLabel(spoken);
  surface->setOnPressed(std::move(onPressed));
  // The palette is looked up on each paint, so the tint follows the theme in force at that moment;
  // at rest nothing is drawn and the background shows through.
  surface->setBuilder([surface, radius](QPainter& p, const QRectF& content, const kit::VnStates& states) {
    if (!states.hovered && !states.pressed) return;
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(VnContext::vn(surface).hoverFill);
    p.drawRoundedRect(content, radius, radius);
  });
  return surface;
}

// Rows and tiles say the same thing for a locked badge: "Title, 3 of 7 days", or "Title, locked"
// without a counter.
QString spokenProgress(const BadgeEntry& e) {
  if (const auto progress = e.progressText()) return e.def->titleText() + QStringLiteral(", ") + *progress;
  return e.def->titleText() + QStringLiteral(", locked");
}

QWidget* badgeTile(const BadgeEntry& e, const QDateTime& now, std::function<void()> open, QWidget* parent) {
  const auto& palette = VnContext::vn(parent);
  const auto type = VnTypeContext::type(parent);
  // An earned badge is spoken with its date, as in "Title, earned Mar 5"; a locked one speaks the
  // full progress, where the visible status line has only a percentage or "Locked".
  const QString spoken = e.earned() ? e.def->titleText() + QStringLiteral(", earned ") + e.statusText(now)
                                    : e.def->titleText() + QStringLiteral(", ") + e.progressText().value_or("locked");
  auto* tile = pressableSurface(12, std::move(open), spoken, parent);
  tile->setObjectName(QStringLiteral("badge-") + e.def->codeText());
  auto* column = new QVBoxLayout(tile);
  column->setContentsMargins(6, 8, 6, 8);
  column->setSpacing(4);
  column->addWidget(new BadgeArt(*e.def, e.earned(), 72, tile), 0, Qt::AlignHCenter);
  auto* title = new kit::VnClampedText(e.def->titleText(),
                                       type.captionStrong().withColor(e.earned() ? palette.textPrimary : palette.textMuted),
                                       2, tile);
  // The height is fixed so that one-line and two-line titles leave the status lines of a row level
  // with each other.
  title->setFixedHeight(36);
  title->setCentered(true);
  title->setAttribute(Qt::WA_TransparentForMouseEvents);
  column->addWidget(title);
  auto* status = label(e.statusText(now), type.meta().withColor(palette.textMuted), tile);
  status->setAlignment(Qt::AlignHCenter);
  status->setAttribute(Qt::WA_TransparentForMouseEvents);
  column->addWidget(status);
  return tile;
}

QWidget* nextUpRow(const BadgeEntry& e, std::function<void()> open, bool divider, QWidget* parent) {
  const auto& palette = VnContext::vn(parent);
  const auto type = VnTypeContext::type(parent);
  auto* row = pressableSurface(8, std::move(open), spokenProgress(e), parent);
  row->setObjectName(QStringLiteral("next-up-") + e.def->codeText());
  row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* line = new QHBoxLayout(row);
  // The divider is not in the layout, so its 1 pixel is added to the bottom margin to keep it
  // clear of the content.
  line->setContentsMargins(8, 6, 8, 6 + (divider ? 1 : 0));
  line->setSpacing(12);
  line->addWidget(new BadgeArt(*e.def, false, 40, row));
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(label(e.def->titleText(), type.bodyStrong(), row));
  if (const auto progress = e.progressText()) {
    texts->addWidget(label(*progress, type.caption().withColor(palette.textMuted), row));
  }
  line->addLayout(texts, 1);
  auto* bar = new kit::VnProgressBar(row);
  bar->setFixedWidth(120);
  bar->setValue(e.fraction().value_or(0));
  line->addWidget(bar);
  line->addWidget(label(QString(QChar(0x203A)), type.bodyLarge().withColor(palette.textMuted), row));
  if (divider) {
    auto* rule = new QWidget(row);
    rule->setObjectName(QStringLiteral("next-up-divider"));
    rule->setAutoFillBackground(true);
    QPalette pal = rule->palette();
    pal.setColor(QPalette::Window, palette.divider);
    rule->setPalette(pal);
    rule->setFixedHeight(1);
    // This first place uses the row's size before layout; the filter below corrects it at the
    // row's first resize.
    rule->setGeometry(0, row->height() - 1, row->width(), 1);
    // Keep the line at the row's bottom edge as the row resizes.
    class Follow final : public QObject {
     public:
      using QObject::QObject;
      bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
          auto* w = static_cast<QWidget*>(watched);
          static_cast<QWidget*>(parent())->setGeometry(0, w->height() - 1, w->width(), 1);
        }
        return false;
      }
    };
    // The filter is a child of the rule, and the rule a child of the row, so all three go together
    // and parent() in the filter is the rule it moves.
    row->installEventFilter(new Follow(rule));
  }
  return row;
}

QWidget* paneHeader(const QString& subtitle, QWidget* parent) { return new kit::PaneHeader(QStringLiteral("Badges"), subtitle, parent); }

}  // namespace

// A column needs 112 plus an 8 gap, and the last one has no gap after it, which is why kGap is
// added to the width first. At 592 that is 600 / 120 = 5 columns; at 591 it is 4. The clamp gives
// 2 columns even at widths where those are narrower than 112, and stops at 8.
int badgeGridColumns(double width) {
  const int columns = static_cast<int>(std::floor((width + kGap) / 120.0));
  return std::clamp(columns, 2, 8);
}

// The grid takes over the tiles as children, so they are destroyed with it. The size policy flag
// is what makes a parent layout ask heightForWidth().
BadgeGrid::BadgeGrid(std::vector<QWidget*> tiles, QWidget* parent) : QWidget(parent), tiles_(std::move(tiles)) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  for (QWidget* tile : tiles_) tile->setParent(this);
}

// Must agree with place(): same columns, same tile height, same gap. Seven tiles at width 592 need
// (7 + 5 - 1) / 5 = 2 rows, so two tile heights plus one gap of 8. An empty grid has height 0;
// without that case it would come out at -8.
int BadgeGrid::heightForWidth(int width) const {
  const int columns = badgeGridColumns(width);
  int tileHeight = 0;
  for (QWidget* tile : tiles_) tileHeight = std::max(tileHeight, tile->sizeHint().height());
  const int rows = (static_cast<int>(tiles_.size()) + columns - 1) / columns;
  return rows == 0 ? 0 : rows * tileHeight + (rows - 1) * kGap;
}

QSize BadgeGrid::sizeHint() const { return QSize(592, heightForWidth(592)); }

void BadgeGrid::resizeEvent(QResizeEvent*) {
  place(width());
  // Layouts that ignore height-for-width still make room for every row.
  setMinimumHeight(heightForWidth(width()));
}

void BadgeGrid::place(int width) {
  columns_ = badgeGridColumns(width);
  const double tileWidth = (width - (columns_ - 1) * kGap) / double(columns_);
  int tileHeight = 0;
  for (QWidget* tile : tiles_) tileHeight = std::max(tileHeight, tile->sizeHint().height());
  for (size_t i = 0; i < tiles_.size(); ++i) {
    const int c = static_cast<int>(i) % columns_;
    const int r = static_cast<int>(i) / columns_;
    // x is rounded from the exact position, so the fractions do not add up across a row. At width
    // 600 a tile is 113.6 wide, the five start at 0, 122, 243, 365 and 486 and are 113 wide, and
    // the last ends at 599, within the grid.
    const int x = static_cast<int>(std::round(c * (tileWidth + kGap)));
    tiles_[i]->setGeometry(x, r * (tileHeight + kGap), static_cast<int>(std::floor(tileWidth)), tileHeight);
  }
}

namespace {

QWidget* categoryGroup(BadgeCategory category, const BadgeCollection& collection, const QDateTime& now,
                       const std::function<void(const QString&)>& open, QWidget* parent) {
  const auto& palette = VnContext::vn(parent);
  const auto type = VnTypeContext::type(parent);
  auto* group = new QWidget(parent);
  group->setObjectName(QStringLiteral("badges-") + badgeCategoryName(category));
  auto* column = new QVBoxLayout(group);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  const std::vector<BadgeEntry> entries = collection.inCategory(category);
  const int earned = static_cast<int>(std::count_if(entries.begin(), entries.end(), [](const auto& e) { return e.earned(); }));
  auto* heading = new QHBoxLayout;
  heading->addWidget(label(badgeCategoryLabel(category), type.bodyStrong(), group));
  heading->addStretch(1);
  heading->addWidget(label(QStringLiteral("%1 of %2").arg(earned).arg(entries.size()),
                           type.caption().withColor(palette.textMuted), group));
  column->addLayout(heading);
  std::vector<QWidget*> tiles;
  int index = 0;
  for (const BadgeEntry& e : entries) {
    const QString code = e.def->codeText();
    // The lambda holds its own copies of open and code, as entries is gone when this function
    // returns.
    QWidget* tile = badgeTile(e, now, [open, code] { open(code); }, group);
    // The grid is given the wrapper, not the tile, so it is the wrapper's size hint that it
    // measures and the wrapper that it moves. The index starts again at 0 in each category.
    auto* rise = new kit::VnFadeRise(tile, index++, 12);
    tiles.push_back(rise);
  }
  column->addWidget(new BadgeGrid(std::move(tiles), group));
  return group;
}

QWidget* collectionView(const BadgeCollection& collection, const QDateTime& now,
                        std::function<void(const QString&)> open, QWidget* parent) {
  const auto type = VnTypeContext::type(parent);
  const auto& palette = VnContext::vn(parent);
  auto* view = new QWidget(parent);
  view->setObjectName(QStringLiteral("badges-collection"));
  auto* outer = new QVBoxLayout(view);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* content = new QWidget(view);
  content->setObjectName(QStringLiteral("badges-pane"));
  outer->addWidget(content);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 12, 16);
  column->setSpacing(0);
  // The count decides the header's sentence: with none earned the user gets a hint on how to begin
  // instead of a zero.
  const int earned = collection.earnedCount();
  column->addWidget(paneHeader(
      earned > 0 ? QStringLiteral("%1 of %2 earned.").arg(earned).arg(collection.all.size())
                 : QStringLiteral("Nothing earned yet. Listen, finish a book or build a streak and these fill in."),
      content));
  const bool nextUp = !collection.nextUp.empty();
  if (nextUp) {
    auto* block = new QWidget(content);
    block->setObjectName(QStringLiteral("badges-next-up"));
    auto* rows = new QVBoxLayout(block);
    rows->setContentsMargins(0, 16, 0, 0);
    rows->setSpacing(0);
    rows->addWidget(label(QStringLiteral("Next up"), type.label().withColor(palette.textMuted), block));
    rows->addSpacing(6);
    for (size_t i = 0; i < collection.nextUp.size(); ++i) {
      const BadgeEntry& e = collection.nextUp[i];
      const QString code = e.def->codeText();
      rows->addWidget(nextUpRow(e, [open, code] { open(code); }, i + 1 < collection.nextUp.size(), block));
    }
    column->addWidget(block);
  }
  bool first = true;
  for (BadgeCategory category : kBadgeCategories) {
    // Groups are 28 apart, and the first also stands 28 below "Next up". Without a "Next up" block
    // the first group gets only the next line's 16 below the header.
    if (!first || nextUp) column->addSpacing(kGroupGap);
    if (first && !nextUp) column->addSpacing(16);
    first = false;
    column->addWidget(categoryGroup(category, collection, now, open, content));
  }
  column->addStretch(1);
  return view;
}

QWidget* detailView(const BadgeEntry& e, std::function<void()> back, QWidget* parent) {
  const auto type = VnTypeContext::type(parent);
  const auto& palette = VnContext::vn(parent);
  auto* view = new QWidget(parent);
  view->setObjectName(QStringLiteral("badge-detail-") + e.def->codeText());
  auto* column = new QVBoxLayout(view);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);

  auto* backRow = pressableSurface(8, std::move(back), QStringLiteral("Back to all badges"), view);
  backRow->setObjectName(QStringLiteral("badge-back"));
  backRow->setFixedHeight(32);
  auto* backLine = new QHBoxLayout(backRow);
  backLine->setContentsMargins(4, 0, 8, 0);
  backLine->setSpacing(6);
  backLine->addWidget(label(QString(QChar(0x2039)) + QStringLiteral("  All badges"), type.bodyStrong().withColor(palette.accent), backRow));
  column->addWidget(backRow, 0, Qt::AlignLeft);

  auto* body = new QWidget(view);
  // Beside the art from 480 wide, below it when narrower.
  auto* box = new QBoxLayout(QBoxLayout::LeftToRight, body);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(24);
  box->addWidget(new BadgeArt(*e.def, e.earned(), 144, body), 0, Qt::AlignTop | Qt::AlignHCenter);
  auto* details = new QVBoxLayout;
  details->setSpacing(8);
  auto* chipRow = new QHBoxLayout;
  chipRow->addWidget(new CategoryIcon(e.def->category, 14, palette.textSecondary, body));
  chipRow->addWidget(label(badgeCategoryLabel(e.def->category), type.captionStrong().withColor(palette.textSecondary), body));
  chipRow->addStretch(1);
  details->addLayout(chipRow);
  auto* title = label(e.def->titleText(), type.paneTitle(), body, true);
  kit::markHeading(title, title->text());
  details->addWidget(title);
  if (!e.earned()) details->addWidget(label(QStringLiteral("How to unlock"), type.label().withColor(palette.textMuted), body));
  details->addWidget(label(e.def->descriptionText(), type.body(), body, true));
  // Three cases: earned shows the date, a locked badge with a counter shows bar and text, and one
  // without says so in words. earned() means earnedAt is set, so reading it below needs no further
  // check.
  if (e.earned()) {
    auto* line = label(QString(QChar(0x2714)) + QStringLiteral("  Earned ") + earnedLongDate(*e.earnedAt),
                       type.bodyStrong().withColor(palette.accent), body);
    line->setObjectName(QStringLiteral("badge-earned-line"));
    details->addWidget(line);
  } else if (const auto progress = e.progressText()) {
    auto* block = new QWidget(body);
    block->setObjectName(QStringLiteral("badge-progress"));
    auto* rows = new QVBoxLayout(block);
    rows->setContentsMargins(0, 4, 0, 0);
    auto* bar = new kit::VnProgressBar(block);
    bar->setMaximumWidth(320);
    // progressText() has a value in the same cases as fraction(), which is why this one is read
    // without a check. If their conditions ever differ, it needs its own.
    bar->setValue(*e.fraction());
    rows->addWidget(bar);
    rows->addWidget(label(*progress, type.caption().withColor(palette.textMuted), block));
    details->addWidget(block);
  } else {
    details->addWidget(label(QStringLiteral("There is no counter for this one. It unlocks the moment you do it."),
                             type.body().withColor(palette.textMuted), body, true));
  }
  details->addStretch(1);
  box->addLayout(details, 1);
  class Arrange final : public QObject {
   public:
    // Owned by the widget it watches, which also owns the layout in box_, so the pointer is good
    // as long as resizes can arrive.
    Arrange(QBoxLayout* box, QWidget* watched) : QObject(watched), box_(box) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::Resize) {
        // The width compared is that of the body, not of the window, so a narrow pane in a wide
        // window stacks too.
        box_->setDirection(static_cast<QWidget*>(watched)->width() >= 480 ? QBoxLayout::LeftToRight
                                                                          : QBoxLayout::TopToBottom);
      }
      return false;
    }

   private:
    QBoxLayout* box_;
  };
  body->installEventFilter(new Arrange(box, body));
  column->addWidget(body);
  column->addStretch(1);
  return view;
}

QWidget* skeletonView(QWidget* parent) {
  // Built without a parent because it is handed to the scope below, and the scope is what gets the
  // pane as its parent.
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  column->addWidget(paneHeader({}, content));
  column->addWidget(new kit::Skeleton(80, 14, 4, content));
  auto* tiles = new QWidget(content);
  auto* wrap = new kit::VnWrapLayout(kGap, kGap, tiles);
  // 112 is the tile width the real grid has at 592, and there the ten blocks fill two rows of
  // five.
  for (int i = 0; i < 10; ++i) wrap->addWidget(new kit::Skeleton(112, 144, 12, tiles));
  column->addWidget(tiles);
  column->addStretch(1);
  auto* scope = new kit::SkeletonScope(content, parent);
  scope->setObjectName(QStringLiteral("badges-loading"));
  return scope;
}

QWidget* errorView(std::function<void()> retry, QWidget* parent) {
  const auto type = VnTypeContext::type(parent);
  const auto& palette = VnContext::vn(parent);
  auto* view = new QWidget(parent);
  view->setObjectName(QStringLiteral("badges-error"));
  auto* column = new QVBoxLayout(view);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  column->addWidget(paneHeader({}, view));
  auto* row = new QHBoxLayout;
  row->setSpacing(12);
  auto* icon = label(QString(QChar(0x2757)), type.bodyLarge().withColor(palette.warning), view);
  row->addWidget(icon, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(6);
  texts->addWidget(label(QStringLiteral("Your badges did not load"), type.bodyStrong(), view));
  texts->addWidget(label(QStringLiteral("Varnolet could not read them from ") +
                             platform::VnWords::thisComputer(platform::vnPlatformOf(parent)) +
                             QStringLiteral(". Nothing was lost. Try again in a moment."),
                         type.body().withColor(palette.textSecondary), view, true));
  auto* button = new kit::VnSecondaryButton(QStringLiteral("Try again"), view);
  button->setObjectName(QStringLiteral("badges-retry"));
  button->setIcon(kRefresh);
  button->setAction(std::move(retry));
  texts->addWidget(button, 0, Qt::AlignLeft);
  row->addLayout(texts, 1);
  column->addLayout(row);
  column->addStretch(1);
  return view;
}

void replaceView(QWidget* host, QPointer<QWidget>& view, QWidget* next) {
  // A rebuild may be set off by a press inside the old view, such as a tile that selects its
  // badge. deleteLater() keeps that widget alive until its handler has returned; deleting at once
  // would destroy it in the middle of the call. The pointer is null on the first build and when
  // the old view is already gone.
  if (view) view->deleteLater();
  view = next;
  host->layout()->addWidget(next);
  next->show();
}

}  // namespace

BadgesPane::BadgesPane(services::Registry& registry, QWidget* parent) : QWidget(parent), registry_(registry) {
  setObjectName(QStringLiteral("profile-badges"));
  // The layout has to exist before the first rebuild(), because replaceView() adds the view to it.
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  registry_.watch(selectedBadgeProvider, this, [this](const auto&) { rebuild(); });
  registry_.watch(badgeCollectionProvider, this, [this](const auto&) { rebuild(); });
  rebuild();
}

void BadgesPane::rebuild() {
  const services::AsyncValue<BadgeCollection> collection = registry_.read(badgeCollectionProvider);
  const std::optional<QString> selected = registry_.read(selectedBadgeProvider);
  // The callbacks hold the registry and not the pane, so the registry has to outlive the views.
  services::Registry* registry = &registry_;
  QWidget* next = nullptr;
  if (collection.kind == services::AsyncValue<BadgeCollection>::Kind::data) {
    // entry points into the local collection and is used only to build the view. A selected code
    // that the collection does not have gives null, and the pane shows the full collection
    // instead; the selection itself is left as it is.
    const BadgeEntry* entry = selected ? collection.value->byCode(*selected) : nullptr;
    if (entry) {
      next = detailView(*entry, [registry] { registry->notifier(selectedBadgeProvider)->select(std::nullopt); }, this);
    } else {
      next = collectionView(*collection.value, nowFrom(registry_),
                            [registry](const QString& code) { registry->notifier(selectedBadgeProvider)->select(code); },
                            this);
    }
  } else if (collection.hasError()) {
    // The collection is mapped from the milestones and passes their error on, so it is the source
    // that has to be loaded again.
    next = errorView([registry] { registry->invalidate(insights::insightsMilestonesProvider); }, this);
  } else {
    next = skeletonView(this);
  }
  replaceView(this, view_, next);
}

RecentBadgesStrip::RecentBadgesStrip(services::Registry& registry, QWidget* parent) : QWidget(parent), registry_(registry) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  // Unlike the pane, the strip does not depend on the selection, so it watches the collection
  // alone.
  registry_.watch(badgeCollectionProvider, this, [this](const auto&) { rebuild(); });
  rebuild();
}

void RecentBadgesStrip::rebuild() {
  const services::AsyncValue<BadgeCollection> collection = registry_.read(badgeCollectionProvider);
  auto* next = new QWidget(this);
  // The kind is tested first, as value may only be read when there is data. If nothing is earned
  // or loaded, next stays an empty widget and the strip shows nothing, but it still replaces the
  // earlier view.
  const bool shown = collection.kind == services::AsyncValue<BadgeCollection>::Kind::data &&
                     collection.value->earnedCount() > 0;
  if (shown) {
    const auto type = VnTypeContext::type(this);
    const auto& palette = VnContext::vn(this);
    next->setObjectName(QStringLiteral("recent-badges"));
    auto* column = new QVBoxLayout(next);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(label(QStringLiteral("Recent badges"), type.label().withColor(palette.textMuted), next));
    auto* row = new QWidget(next);
    auto* wrap = new kit::VnWrapLayout(kGap, kGap, row);
    const BadgeOpener opener = registry_.read(badgeOpenerProvider);
    const QDateTime now = nowFrom(registry_);
    const std::vector<BadgeEntry> recent = collection.value->recent();
    // recent() holds earned badges with the newest first, so the first three are the latest, and
    // earnedAt can be read without a check.
    for (size_t i = 0; i < recent.size() && i < 3; ++i) {
      const BadgeEntry& e = recent[i];
      const QString code = e.def->codeText();
      const QString date = earnedDate(*e.earnedAt, now);
      auto* item = pressableSurface(8, [opener, code] { opener(code); },
                                    e.def->titleText() + QStringLiteral(", earned ") + date, row);
      item->setObjectName(QStringLiteral("recent-") + code);
      item->setMinimumWidth(168);
      auto* line = new QHBoxLayout(item);
      line->setContentsMargins(8, 6, 12, 6);
      line->setSpacing(10);
      line->addWidget(new BadgeArt(*e.def, true, 40, item));
      auto* texts = new QVBoxLayout;
      texts->setSpacing(2);
      texts->addWidget(label(e.def->titleText(), type.bodyStrong(), item));
      texts->addWidget(label(date, type.caption().withColor(palette.textMuted), item));
      line->addLayout(texts);
      wrap->addWidget(item);
    }
    column->addWidget(row);
    // The total includes locked badges, as the link leads to the whole collection.
    auto* all = new kit::VnTextButton(QStringLiteral("See all %1 badges").arg(collection.value->all.size()), next);
    all->setObjectName(QStringLiteral("see-all-badges"));
    all->setIcon(kChevronRight);
    // The same opener serves both uses: a code asks for one badge, nullopt for the collection.
    all->setOnPressed([opener] { opener(std::nullopt); });
    column->addWidget(all, 0, Qt::AlignLeft);
  }
  replaceView(this, view_, next);
}

}  // namespace vn::badges
