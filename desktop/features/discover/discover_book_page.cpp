// The Discover book page.
#include "desktop/features/discover/discover_book_page.h"

#include "desktop/data/store/store_item_status.h"
#include "desktop/data/store/store_recordings.h"
#include "desktop/features/book/book_header.h"
#include "desktop/features/discover/discover_book_tabs.h"
#include "desktop/features/discover/discover_controls.h"
#include "desktop/features/discover/discover_copy.h"
#include "desktop/features/discover/discover_downloads.h"
#include "desktop/features/discover/discover_rows.h"
#include "desktop/features/discover/discover_sample.h"
#include "desktop/ui/kit/paint/library_icons.h"
#include "desktop/platform/url_opener.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_type.h"
#include "desktop/ui/kit/motion/motion_effects.h"
#include "desktop/ui/kit/layout/shell_metrics.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/panes/vn_indicators.h"
#include "desktop/ui/kit/panes/vn_panes.h"
#include "desktop/ui/kit/overlays/vn_popups.h"
#include "desktop/ui/kit/text/vn_text.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/store/store_text_rules.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace vn::discover {

using desktopstore::StoreDetailResult;
using desktopstore::StoreDetailStatus;
using desktoptheme::VnContext;
using desktoptheme::VnTypeContext;

namespace {

constexpr int kCoverRadius = 16;

QWidget* gap(int height, QWidget* parent) {
  auto* box = new QWidget(parent);
  box->setFixedHeight(height);
  return box;
}

// A horizontal ellipsis.
constexpr kit::VnIcon kMore{0x2026};
constexpr kit::VnIcon kGlobe{0x1F310};

}  // namespace

std::optional<QUrl> catalogPageUrl(const std::optional<QString>& address) {
  if (!address) return std::nullopt;
  const QUrl url(address->trimmed(), QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty()) {
    return std::nullopt;
  }
  return url;
}

DiscoverBookPage::DiscoverBookPage(services::Registry& registry, DiscoverOpen open, QWidget* parent)
    : QWidget(parent), registry_(registry), open_(std::move(open)) {
  setObjectName(QStringLiteral("discover-book"));
  setAutoFillBackground(true);
  // The page takes the keys (Escape goes back) unless a text field has them.
  setFocusPolicy(Qt::StrongFocus);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  showRecording(open_);
}

void DiscoverBookPage::showRecording(DiscoverOpen open) {
  open_ = std::move(open);
  detailWatch_.cancel();
  // Focus inside the old content stays with the page rather than wandering off.
  QWidget* focused = QApplication::focusWidget();
  const bool focusInContent = content_ && focused && content_->isAncestorOf(focused);
  const auto provider = desktopstore::storeDetailProvider(open_.ref);
  showDetail(registry_.read(provider));
  if (focusInContent) setFocus(Qt::OtherFocusReason);
  detailWatch_ = registry_.watch(provider, this,
                                 [this](const services::AsyncValue<StoreDetailResult>& value) { showDetail(value); });
}

void DiscoverBookPage::mousePressEvent(QMouseEvent* event) {
  if (event->buttons() & Qt::BackButton) {
    close();
    return;
  }
  QWidget::mousePressEvent(event);
}

void DiscoverBookPage::close() { registry_.notifier(discoverOpenProvider)->close(); }

bookscreen::BookLayout DiscoverBookPage::measure() const {
  const QSizeF available(width() > 0 ? width() : kit::ShellMetrics::of(this).width, height() > 0 ? height() : 600);
  return bookscreen::BookLayout::measure(available, kit::ShellMetrics::of(this).width);
}

void DiscoverBookPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The loaded page is laid out again when it turns narrow or short or its cover changes size.
  if (layout_ && measure() != *layout_) showDetail(shown_);
}

void DiscoverBookPage::showDetail(const services::AsyncValue<StoreDetailResult>& value) {
  shown_ = value;
  layout_.reset();
  QWidget* next = nullptr;
  if (value.isLoading()) {
    next = skeleton();
  } else if (value.hasError() || !value.value) {
    next = problem(StoreDetailStatus::failed);
  } else if (value.value->status == StoreDetailStatus::ready && value.value->detail) {
    next = body(*value.value->detail);
  } else {
    next = problem(value.value->status);
  }
  next->setObjectName(QStringLiteral("discover-book-") + open_.ref.key());
  if (content_) content_->hide(), content_->deleteLater();
  content_ = next;
  layout()->addWidget(content_);
}

QWidget* DiscoverBookPage::backRow(QWidget* parent) {
  auto* back = new kit::VnIconButton(libraryscreen::icons::chevronLeft, QStringLiteral("Back to Discover (Esc)"), parent);
  back->setObjectName(QStringLiteral("discover-book-back"));
  back->setButtonSize(36);
  back->setIconSize(20);
  back->setToolTip(QStringLiteral("Back to Discover (Esc)"));
  back->setOnPressed([this] { close(); });
  auto* row = new QWidget(parent);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->addWidget(back);
  line->addStretch(1);
  return new kit::Gutter(row);
}

QWidget* DiscoverBookPage::body(const store::StoreDetail& detail) {
  layout_ = measure();
  const bool narrow = layout_->narrow;
  const bool isShort = layout_->isShort;
  auto* page = new kit::VnScrollPage(isShort ? 8 : 16, this);
  page->addChild(backRow(page));
  page->addChild(gap(isShort ? 0 : 8, page));

  // Chips: the first genre that is not the catalogue's own tag, the language, the source.
  std::vector<QWidget*> chips;
  for (const QString& genre : detail.genres) {
    if (genre.toLower() == QLatin1String("librivox")) continue;
    chips.push_back(kit::makeVnChip(genre, {}, page));
    break;
  }
  if (const auto language = detail.language()) chips.push_back(kit::makeVnChip(*language, {}, page));
  chips.push_back(kit::makeVnChip(detail.providerName(), {}, page));
  std::vector<kit::StatItem> figures;
  if (const auto length = DiscoverCopy::lengthOf(detail.duration)) {
    figures.push_back({QStringLiteral("length"), QStringLiteral("Length"), *length});
  }
  figures.push_back({QStringLiteral("sections"), QStringLiteral("Sections"), QString::number(detail.chapters.size())});
  if (detail.releaseYear) {
    figures.push_back({QStringLiteral("added"), QStringLiteral("Added"), QString::number(*detail.releaseYear)});
  }
  QWidget* byline = bookscreen::bookByline(page, detail.author.value_or(QString()), QStringLiteral("discover-book-byline"),
                                           DiscoverCopy::readers(detail));
  auto* text = new bookscreen::BookHeaderText(detail.title, QStringLiteral("discover-book-title"),
                                              new kit::StatsStrip(figures), std::move(chips), byline, nullptr, isShort);
  text->setObjectName(QStringLiteral("discover-book-meta"));
  services::Registry* registry = &registry_;
  const auto cover = [registry, detail](int size, QWidget* parent) -> QWidget* {
    QWidget* view = makeDiscoverCover(*registry, detail.title, detail.author.value_or(QString()), detail.coverUrl, size,
                                      kCoverRadius, parent);
    view->setObjectName(QStringLiteral("discover-book-cover"));
    return view;
  };
  auto* header = new bookscreen::BookHeaderBand(cover, layout_->coverSize, narrow, text, page);
  header->setObjectName(QStringLiteral("discover-book-header"));
  page->addChild(new kit::Gutter(header));
  page->addChild(gap(isShort ? 20 : 32, page));

  auto* actions = new QWidget(page);
  actions->setObjectName(QStringLiteral("discover-book-actions"));
  auto* actionRow = new QHBoxLayout(actions);
  actionRow->setContentsMargins(0, 0, 0, 0);
  actionRow->setSpacing(12);
  actionRow->addWidget(new DownloadAction(registry_, detail, actions));
  if (const std::optional<store::StoreSample> sample = detail.sample()) {
    auto* play = new SamplePlayButton(registry_, detail.ref, *sample, actions);
    play->setObjectName(QStringLiteral("sample-") + detail.ref.key());
    actionRow->addWidget(play, 0, Qt::AlignTop);
  }
  auto* more = new kit::VnIconButton(kMore, QStringLiteral("More options"), actions);
  more->setObjectName(QStringLiteral("discover-book-more"));
  more->setButtonSize(40);
  more->setIconSize(20);
  more->setToolTip(QStringLiteral("More options"));
  // Only a well-formed http(s) address of the catalogue's site is handed on.
  const std::optional<QUrl> pageUrl = catalogPageUrl(detail.sourceUrl);
  const QString provider = detail.providerName();
  more->setOnPressed([more, pageUrl, provider, registry] {
    kit::openVnFlyout(
        more,
        [pageUrl, provider, registry](QWidget* parent) -> QWidget* {
          auto* list = new QWidget(parent);
          auto* column = new QVBoxLayout(list);
          column->setContentsMargins(0, 0, 0, 0);
          column->setSpacing(0);
          if (pageUrl) {
            auto* openOn = new kit::VnMenuItem(kGlobe, QStringLiteral("Open on ") + provider, list);
            openOn->setObjectName(QStringLiteral("discover-book-open-on"));
            const QUrl url = *pageUrl;
            openOn->setOnPressed([list, url] {
              list->window()->close();
              // Opening the catalogue's page is best effort: the opener logs what failed.
              diagnostics::runDetached([](QUrl u) -> QCoro::Task<void> {
                auto opening = desktopplatform::openUrl(std::move(u));
                co_await std::move(opening);
              }(url));
            });
            column->addWidget(openOn);
          }
          auto* change = new kit::VnMenuItem(libraryscreen::icons::folder, QStringLiteral("Change download folder"), list);
          change->setObjectName(QStringLiteral("discover-book-change-folder"));
          change->setOnPressed([list, registry] {
            list->window()->close();
            diagnostics::runDetached([](services::Registry* r) -> QCoro::Task<void> {
              auto changing = changeDownloadFolder(*r);
              co_await std::move(changing);
            }(registry));
          });
          column->addWidget(change);
          return list;
        },
        kit::FlyoutPlacement::belowRight, 280);
  });
  actionRow->addWidget(more, 0, Qt::AlignTop);
  actionRow->addStretch(1);
  page->addChild(new kit::Gutter(actions));
  {
    const auto noteType = VnTypeContext::type(page);
    auto* note = new SampleStatusLine(registry_, detail.ref, noteType.helper(), page);
    note->setContentsMargins(0, 8, 0, 0);
    page->addChild(new kit::Gutter(note));
  }
  auto* problems = new DownloadProblem(registry_, detail.ref, page);
  page->addChild(new kit::Gutter(problems));
  page->addChild(new kit::Gutter(new DownloadFolderLine(registry_, page)));
  page->addChild(gap(isShort ? 16 : 24, page));
  // The panel ends with its content; a short page leaves the room under it empty.
  auto* tabs = new kit::Gutter(new DiscoverBookTabs(registry_, detail, page));
  tabs->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  page->addChild(tabs);
  return page;
}

QWidget* DiscoverBookPage::problem(StoreDetailStatus status) {
  const QString provider = store::providerDisplayName(open_.ref.providerId);
  struct Text {
    kit::VnIcon icon;
    QString title;
    QString body;
    bool retry;
  };
  Text text;
  switch (status) {
    case StoreDetailStatus::offline:
      text = {offlineIcon(), QStringLiteral("This page needs the internet"),
              QStringLiteral("Varnolet can't reach ") + provider + QStringLiteral(" right now and has no saved copy of this book's page."),
              true};
      break;
    case StoreDetailStatus::blocked:
      text = {kit::icons::info, QStringLiteral("This recording is hidden"),
              QStringLiteral("It is on Varnolet's adult content list."), false};
      break;
    case StoreDetailStatus::notFound:
      text = {kit::icons::search, QStringLiteral("This recording is no longer listed"),
              QStringLiteral("The catalogue does not have it any more. It may have been moved or withdrawn."), false};
      break;
    case StoreDetailStatus::ready:
    case StoreDetailStatus::failed:
      text = {kit::icons::warning, QStringLiteral("This page didn't load"),
              QStringLiteral("The catalogue sent an answer Varnolet could not read. Try again in a moment."), true};
      break;
  }
  std::vector<QWidget*> buttons;
  if (text.retry) {
    auto* again = new kit::VnPrimaryButton(QStringLiteral("Try again"));
    again->setObjectName(QStringLiteral("discover-book-retry"));
    again->setIcon(libraryscreen::icons::refresh);
    const store::StoreItemRef ref = open_.ref;
    again->setAction([this, ref] { registry_.invalidate(desktopstore::storeDetailProvider(ref)); });
    buttons.push_back(again);
  }
  auto* back = new kit::VnSecondaryButton(QStringLiteral("Back to Discover"));
  back->setObjectName(QStringLiteral("discover-book-problem-back"));
  back->setAction([this] { close(); });
  buttons.push_back(back);
  auto* page = new kit::VnScrollPage(16, this);
  page->addChild(backRow(page));
  page->addChild(gap(32, page));
  auto* state = new kit::EmptyState(text.icon, text.title, text.body, std::move(buttons),
                                    status == StoreDetailStatus::failed, page);
  state->setObjectName(QStringLiteral("discover-book-") + desktopstore::valueName(status));
  page->addChild(new kit::Gutter(state));
  return page;
}

QWidget* DiscoverBookPage::skeleton() {
  auto* page = new kit::VnScrollPage(16, this);
  page->addChild(backRow(page));
  auto* blocks = new QWidget;
  auto* column = new QVBoxLayout(blocks);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* header = new QWidget(blocks);
  header->setObjectName(QStringLiteral("discover-book-skeleton"));
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 8, 0, 0);
  row->setSpacing(40);
  if (open_.item) {
    row->addWidget(makeDiscoverCover(registry_, open_.item->title, open_.item->author.value_or(QString()), open_.item->coverUrl,
                                     232, kCoverRadius, header),
                   0, Qt::AlignBottom);
  } else {
    row->addWidget(new kit::Skeleton(232, 232, kCoverRadius, header), 0, Qt::AlignBottom);
  }
  auto* lines = new QVBoxLayout;
  lines->setSpacing(12);
  lines->addWidget(new kit::Skeleton(120, 26, 13, header));
  lines->addWidget(new kit::Skeleton(360, 36, 8, header));
  lines->addWidget(new kit::Skeleton(280, 18, 8, header));
  auto* figures = new QHBoxLayout;
  figures->setSpacing(32);
  for (int i = 0; i < 3; ++i) figures->addWidget(new kit::Skeleton(72, 48, 8, header));
  figures->addStretch(1);
  lines->addLayout(figures);
  row->addLayout(lines, 1);
  column->addWidget(header);
  column->addSpacing(32);
  auto* actions = new QHBoxLayout;
  actions->setSpacing(12);
  actions->addWidget(new kit::Skeleton(160, 40, 8, blocks));
  actions->addWidget(new kit::Skeleton(140, 40, 8, blocks));
  actions->addStretch(1);
  column->addLayout(actions);
  column->addSpacing(24);
  column->addWidget(new kit::Skeleton(std::nullopt, 240, 12, blocks));
  page->addChild(new kit::Gutter(new kit::SkeletonScope(blocks)));
  return page;
}

}  // namespace vn::discover
