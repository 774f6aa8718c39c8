// The Discover card, its caption and its placeholder.
#include "desktop/features/discover/discover_card.h"

#include "desktop/features/discover/discover_copy.h"
#include "desktop/features/discover/discover_downloads.h"
#include "desktop/features/discover/discover_state.h"
#include "desktop/features/library/cover_pieces.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_type.h"
#include "desktop/ui/covers/book_cover.h"
#include "desktop/ui/kit/motion_effects.h"
#include "desktop/ui/kit/vn_panes.h"
#include "desktop/ui/kit/vn_text.h"

#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vn::discover {

using desktoptheme::VnContext;
using desktoptheme::VnTypeContext;

namespace {

constexpr int kCoverGap = 10;
constexpr int kTitleGap = 2;
constexpr int kAuthorGap = 4;
constexpr int kBottom = 4;
constexpr qreal kMinCard = 156;

int line(qreal size, qreal scale) { return int(std::ceil(size * scale * 1.4)); }

}  // namespace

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
  grid.columns = std::max(2, int(std::floor((available + grid.gap) / (grid.gap + kMinCard))));
  return grid;
}

namespace {

// Cover and caption: the title, the author ("Author not listed" when blank)
// and `status` under them, opening with `open`.
QWidget* cardOf(const QString& title, const QString& author, QWidget* status, const std::optional<QString>& templateId,
                const std::optional<QString>& coverPath, const std::optional<QString>& coverUrl, qreal width,
                std::function<void()> open, QWidget* parent) {
  const DiscoverCaption metrics = discoverCaption();
  const QString by = author.trimmed().isEmpty() ? QStringLiteral("Author not listed") : author.trimmed();
  auto* caption = new QWidget;
  auto* column = new QVBoxLayout(caption);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  const auto type = VnTypeContext::type(parent ? parent : caption);
  const auto& palette = VnContext::vn(parent ? parent : caption);
  auto* name = new kit::VnEllipsisText(title, type.label().withWeight(500), caption);
  name->setFixedHeight(metrics.titleLine);
  column->addWidget(name);
  column->addSpacing(kTitleGap);
  auto* byLine = new kit::VnEllipsisText(by, type.caption().withColor(palette.textMuted), caption);
  byLine->setFixedHeight(metrics.authorLine);
  column->addWidget(byLine);
  column->addSpacing(kAuthorGap);
  status->setParent(caption);
  status->setFixedHeight(metrics.statusLine);
  column->addWidget(status);
  caption->setFixedSize(int(width), metrics.height - kCoverGap);
  return new libraryscreen::CoverCard({title, by, templateId, coverPath, coverUrl, std::move(open)}, width, caption,
                                      nullptr, parent);
}

}  // namespace

QWidget* makeDiscoverCard(services::Registry& registry, const store::StoreItem& item, qreal width,
                          std::function<void()> open, QWidget* parent) {
  std::optional<QString> cover;
  if (item.coverUrl && registry.read(discoverCoverImagesProvider) && covers::isFetchableCoverUrl(*item.coverUrl)) {
    cover = item.coverUrl;
  }
  QWidget* card = cardOf(item.title, item.author.value_or(QString()), new CardStatusLine(registry, item), std::nullopt,
                         std::nullopt, cover, width, std::move(open), parent);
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
  QWidget* card = cardOf(book.title, book.author, status, book.coverTemplateId, book.coverPath, std::nullopt, width,
                         std::move(open), parent);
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
  column->addWidget(new kit::Skeleton(0.8 * width, 12, 8, box));
  column->addSpacing(10);
  column->addWidget(new kit::Skeleton(0.55 * width, 10, 8, box));
  column->addSpacing(10);
  column->addWidget(new kit::Skeleton(0.35 * width, 10, 8, box));
  box->setFixedWidth(int(width));
  return box;
}

}  // namespace vn::discover
