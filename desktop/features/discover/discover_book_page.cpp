// The Discover book page.
#include "desktop/features/discover/discover_book_page.h"

#include "desktop/data/store/store_item_status.h"
#include "desktop/data/store/store_recordings.h"
#include "desktop/features/discover/discover_controls.h"
#include "desktop/features/discover/discover_copy.h"
#include "desktop/features/discover/discover_downloads.h"
#include "desktop/features/discover/discover_rows.h"
#include "desktop/features/discover/discover_sample.h"
#include "desktop/features/library/library_icons.h"
#include "desktop/platform/url_opener.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_type.h"
#include "desktop/ui/kit/motion_effects.h"
#include "desktop/ui/kit/shell_metrics.h"
#include "desktop/ui/kit/vn_buttons.h"
#include "desktop/ui/kit/vn_indicators.h"
#include "desktop/ui/kit/vn_panes.h"
#include "desktop/ui/kit/vn_popups.h"
#include "desktop/ui/kit/vn_text.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/store/store_text_rules.h"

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

QLabel* wrapped(const QString& text, const theme::VnTextStyle& style, QWidget* parent) {
  auto* label = kit::makeStyledLabel(text, style, parent);
  label->setWordWrap(true);
  return label;
}

// The tabs of the page: the sections with their readers, and the description.
// The open recording and the other recordings of the same work; pressing
// another one opens it in place of this one.
void fillRecordings(services::Registry& registry, QWidget* panel, const desktopstore::StoreRecordingGroup& group,
                    bool loading) {
  auto* column = static_cast<QVBoxLayout*>(panel->layout());
  while (QLayoutItem* item = column->takeAt(0)) {
    if (QWidget* w = item->widget()) w->hide(), w->deleteLater();
    delete item;
  }
  const auto type = VnTypeContext::type(panel);
  const auto& palette = VnContext::vn(panel);
  column->addWidget(wrapped(QStringLiteral("Other recordings of the same book, by other readers or from the other catalogue."),
                            type.body().withColor(palette.textMuted), panel));
  if (loading) {
    for (int i = 0; i < 3; ++i) column->addWidget(new kit::Skeleton(std::nullopt, 44, 8, panel));
    return;
  }
  for (const desktopstore::StoreRecording& recording : group.recordings) {
    const QString who = recording.detail ? DiscoverCopy::readers(*recording.detail).value_or(QStringLiteral("Reader not listed"))
                                         : QStringLiteral("Reader not listed");
    QString line = who;
    if (const auto length = DiscoverCopy::lengthOf(recording.detail && recording.detail->duration ? recording.detail->duration
                                                                                                  : recording.item.duration)) {
      line += QStringLiteral(" · ") + *length;
    }
    line += QStringLiteral(" · ") + store::providerDisplayName(recording.item.ref.providerId);
    auto* row = new QWidget(panel);
    row->setObjectName(QStringLiteral("recording-") + recording.key());
    auto* cells = new QHBoxLayout(row);
    cells->setContentsMargins(8, 6, 8, 6);
    cells->setSpacing(12);
    cells->addWidget(new SampleButton(registry, recording.item.ref,
                                      recording.detail ? recording.detail->sample() : std::nullopt, row),
                     0, Qt::AlignVCenter);
    cells->addSpacing(4);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new kit::VnEllipsisText(recording.item.title, type.bodyStrong(), row));
    texts->addWidget(new kit::VnEllipsisText(line, type.caption().withColor(palette.textMuted), row));
    texts->addWidget(new SampleStatusLine(registry, recording.item.ref, type.meta(), row));
    cells->addLayout(texts, 1);
    if (recording.isCurrent) {
      cells->addWidget(kit::makeVnChip(QStringLiteral("This recording"), {}, row));
    } else {
      cells->addWidget(new DownloadInline(registry, recording.item, recording.detail, {false, true, false, 44}, row));
      auto* open = new kit::VnTextButton(QStringLiteral("Open this recording"), row);
      open->setObjectName(QStringLiteral("recording-open-") + recording.key());
      const store::StoreItem item = recording.item;
      services::Registry* r = &registry;
      open->setOnPressed([r, item] { r->notifier(discoverOpenProvider)->open(item.ref, item); });
      cells->addWidget(open);
    }
    column->addWidget(row);
  }
  if (group.others() == 0) {
    column->addWidget(
        wrapped(QStringLiteral("No other recordings of this book in LibriVox or Internet Archive."), type.body(), panel));
  }
  column->addStretch(1);
}

QWidget* bookTabs(services::Registry& registry, const store::StoreDetail& detail, QWidget* parent) {
  const auto type = VnTypeContext::type(parent);
  const auto& palette = VnContext::vn(parent);
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("discover-book-tabs"));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  auto* tabStrip = new QWidget(box);
  tabStrip->setObjectName(QStringLiteral("discover-book-tab-strip"));
  tabStrip->setAccessibleName(QStringLiteral("Book page sections"));
  auto* strip = new QHBoxLayout(tabStrip);
  strip->setContentsMargins(0, 0, 0, 0);
  strip->setSpacing(8);
  auto* pages = new QStackedWidget(box);

  auto* sections = new QWidget(pages);
  auto* sectionList = new QVBoxLayout(sections);
  sectionList->setContentsMargins(0, 0, 0, 0);
  sectionList->setSpacing(6);
  if (detail.chapters.empty()) {
    sectionList->addWidget(
        wrapped(QStringLiteral("The catalogue lists no audio files for this recording."), type.body(), sections));
  }
  for (size_t i = 0; i < detail.chapters.size(); ++i) {
    const store::StoreChapter& chapter = detail.chapters[i];
    auto* row = new QWidget(sections);
    row->setObjectName(QStringLiteral("discover-section-") + QString::number(i + 1));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    line->addWidget(kit::makeStyledLabel(QString::number(i + 1), type.tabular().withColor(palette.textMuted), row));
    const QString title = chapter.title.trimmed().isEmpty() ? QStringLiteral("Section %1").arg(i + 1) : chapter.title;
    line->addWidget(new kit::VnEllipsisText(title, type.body(), row), 1);
    line->addWidget(new kit::VnEllipsisText(DiscoverCopy::sectionReader(chapter.narrator, detail.author.value_or(QString())),
                                            type.caption().withColor(palette.textMuted), row));
    if (const auto length = DiscoverCopy::lengthOf(chapter.duration)) {
      line->addWidget(kit::makeStyledLabel(*length, type.tabular().withColor(palette.textMuted), row));
    }
    sectionList->addWidget(row);
  }
  sectionList->addStretch(1);
  pages->addWidget(sections);

  auto* about = new QWidget(pages);
  auto* aboutColumn = new QVBoxLayout(about);
  aboutColumn->setContentsMargins(0, 0, 0, 0);
  aboutColumn->setSpacing(12);
  const QString description = detail.description.value_or(QString()).trimmed();
  if (description.isEmpty()) {
    aboutColumn->addWidget(wrapped(QStringLiteral("The catalogue gives no description for this recording."), type.body(), about));
  } else {
    for (const QString& paragraph : description.split(QRegularExpression(QStringLiteral("\\n\\s*\\n")), Qt::SkipEmptyParts)) {
      aboutColumn->addWidget(wrapped(paragraph.trimmed(), type.body(), about));
    }
  }
  for (const store::StoreFact& fact : detail.facts()) {
    auto* row = new QHBoxLayout;
    row->addWidget(kit::makeStyledLabel(fact.label, type.caption().withColor(palette.textMuted), about));
    row->addWidget(wrapped(fact.value, type.body(), about), 1);
    aboutColumn->addLayout(row);
  }
  aboutColumn->addStretch(1);
  pages->addWidget(about);

  auto* recordings = new QWidget(pages);
  auto* recordingList = new QVBoxLayout(recordings);
  recordingList->setContentsMargins(0, 0, 0, 0);
  recordingList->setSpacing(4);
  pages->addWidget(recordings);

  const std::vector<std::pair<QString, QString>> tabs{{QStringLiteral("sections"), QStringLiteral("Sections and readers")},
                                                      {QStringLiteral("about"), QStringLiteral("About")},
                                                      {QStringLiteral("recordings"), QStringLiteral("Other recordings")}};
  auto built = std::make_shared<std::vector<QPointer<CategoryTab>>>();
  for (size_t i = 0; i < tabs.size(); ++i) {
    auto* tab = new CategoryTab(tabs[i].second, i == 0, {}, tabStrip);
    tab->setObjectName(QStringLiteral("discover-tab-") + tabs[i].first);
    built->push_back(tab);
    strip->addWidget(tab);
  }
  for (size_t i = 0; i < built->size(); ++i) {
    (*built)[i]->setOnPressed([pages, built, i] {
      pages->setCurrentIndex(int(i));
      for (size_t j = 0; j < built->size(); ++j) {
        if ((*built)[j]) (*built)[j]->setSelected(j == i);
      }
    });
  }
  strip->addStretch(1);
  installDiscoverKeys(tabStrip, false);
  column->addWidget(tabStrip);
  column->addWidget(pages);

  // The search for other recordings starts with the page, whichever tab is shown.
  const auto provider = desktopstore::storeOtherRecordingsProvider(detail.ref);
  QPointer<CategoryTab> recordingsTab = built->back();
  auto show = [&registry, recordings, recordingsTab](const services::AsyncValue<desktopstore::StoreRecordingGroup>& value) {
    const desktopstore::StoreRecordingGroup group = value.value.value_or(desktopstore::StoreRecordingGroup{});
    fillRecordings(registry, recordings, group, value.isLoading());
    if (recordingsTab) {
      recordingsTab->setLabel(group.others() > 0 ? QStringLiteral("Other recordings (%1)").arg(group.others())
                                                 : QStringLiteral("Other recordings"));
    }
  };
  show(registry.read(provider));
  registry.watch(provider, recordings, show);
  return box;
}

}  // namespace

int DiscoverBookPage::coverSizeFor(int height, bool narrow) {
  const int size = std::clamp(height - 240, 140, 232);
  return narrow ? std::clamp(size, 140, 200) : size;
}

DiscoverBookPage::DiscoverBookPage(services::Registry& registry, DiscoverOpen open, QWidget* parent)
    : QWidget(parent), registry_(registry), open_(std::move(open)) {
  setObjectName(QStringLiteral("discover-book"));
  setAutoFillBackground(true);
  // The page takes the keys (Escape goes back) unless a text field has them.
  setFocusPolicy(Qt::StrongFocus);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  const auto provider = desktopstore::storeDetailProvider(open_.ref);
  showDetail(registry_.read(provider));
  registry_.watch(provider, this, [this](const services::AsyncValue<StoreDetailResult>& value) { showDetail(value); });
}

void DiscoverBookPage::mousePressEvent(QMouseEvent* event) {
  if (event->buttons() & Qt::BackButton) {
    close();
    return;
  }
  QWidget::mousePressEvent(event);
}

void DiscoverBookPage::close() { registry_.notifier(discoverOpenProvider)->close(); }

void DiscoverBookPage::showDetail(const services::AsyncValue<StoreDetailResult>& value) {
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
  auto* back = new kit::VnSecondaryButton(QStringLiteral("Back to Discover (Esc)"), parent);
  back->setObjectName(QStringLiteral("discover-book-back"));
  back->setIcon(libraryscreen::icons::chevronLeft);
  back->setToolTip(QStringLiteral("Back to Discover (Esc)"));
  back->setAction([this] { close(); });
  auto* row = new QWidget(parent);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->addWidget(back);
  line->addStretch(1);
  return new kit::Gutter(row);
}

QWidget* DiscoverBookPage::body(const store::StoreDetail& detail) {
  const auto type = VnTypeContext::type(this);
  const auto& palette = VnContext::vn(this);
  const kit::ShellMetrics metrics = kit::ShellMetrics::of(this);
  const bool narrow = metrics.width - 2 * metrics.gutter() < 640;
  const bool isShort = height() > 0 && height() < 480;
  auto* page = new kit::VnScrollPage(isShort ? 8 : 16, this);
  page->addChild(backRow(page));
  page->addChild(gap(isShort ? 0 : 8, page));

  auto* header = new QWidget(page);
  header->setObjectName(QStringLiteral("discover-book-header"));
  QBoxLayout* band = narrow ? static_cast<QBoxLayout*>(new QVBoxLayout(header)) : new QHBoxLayout(header);
  band->setContentsMargins(0, 0, 0, 0);
  band->setSpacing(narrow ? 16 : 40);
  const int coverSize = coverSizeFor(height() > 0 ? height() : 600, narrow);
  auto* cover = makeDiscoverCover(registry_, detail.title, detail.author.value_or(QString()), detail.coverUrl, coverSize,
                                  kCoverRadius, header);
  cover->setObjectName(QStringLiteral("discover-book-cover"));
  band->addWidget(cover, 0, narrow ? Qt::AlignLeft : Qt::AlignBottom);
  auto* meta = new QWidget(header);
  meta->setObjectName(QStringLiteral("discover-book-meta"));
  auto* texts = new QVBoxLayout(meta);
  texts->setContentsMargins(0, 0, 0, 0);
  texts->setSpacing(10);
  auto* chips = new QHBoxLayout;
  chips->setSpacing(8);
  for (const QString& genre : detail.genres) {
    if (genre.toLower() == QLatin1String("librivox")) continue;
    chips->addWidget(kit::makeVnChip(genre, {}, meta));
    break;
  }
  if (const auto language = detail.language()) chips->addWidget(kit::makeVnChip(*language, {}, meta));
  chips->addWidget(kit::makeVnChip(detail.providerName(), {}, meta));
  chips->addStretch(1);
  texts->addLayout(chips);
  auto* title = wrapped(detail.title, type.bookTitle(), meta);
  title->setObjectName(QStringLiteral("discover-book-title"));
  texts->addWidget(title);
  const QString author = detail.author.value_or(QString()).trimmed();
  const std::optional<QString> readers = DiscoverCopy::readers(detail);
  QString byline;
  if (!author.isEmpty()) byline = QStringLiteral("by ") + author;
  if (readers) byline += (byline.isEmpty() ? QStringLiteral("Read by ") : QStringLiteral(", read by ")) + *readers;
  if (!byline.isEmpty()) {
    auto* by = wrapped(byline, type.bodyLarge().withColor(palette.textMuted), meta);
    by->setObjectName(QStringLiteral("discover-book-byline"));
    texts->addWidget(by);
  }
  std::vector<kit::StatItem> figures;
  if (const auto length = DiscoverCopy::lengthOf(detail.duration)) {
    figures.push_back({QStringLiteral("length"), QStringLiteral("Length"), *length});
  }
  figures.push_back({QStringLiteral("sections"), QStringLiteral("Sections"), QString::number(detail.chapters.size())});
  if (detail.releaseYear) {
    figures.push_back({QStringLiteral("added"), QStringLiteral("Added"), QString::number(*detail.releaseYear)});
  }
  texts->addWidget(new kit::StatsStrip(figures, meta));
  band->addWidget(meta, 1, Qt::AlignBottom);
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
  actionRow->addStretch(1);
  auto* more = new kit::VnIconButton(kit::icons::info, QStringLiteral("More options"), actions);
  more->setObjectName(QStringLiteral("discover-book-more"));
  const std::optional<QString> pageUrl = detail.sourceUrl;
  const QString provider = detail.providerName();
  services::Registry* registry = &registry_;
  more->setOnPressed([more, pageUrl, provider, registry] {
    kit::openVnFlyout(
        more,
        [pageUrl, provider, registry](QWidget* parent) -> QWidget* {
          auto* list = new QWidget(parent);
          auto* column = new QVBoxLayout(list);
          column->setContentsMargins(0, 0, 0, 0);
          column->setSpacing(0);
          if (pageUrl && pageUrl->startsWith(QLatin1String("http"))) {
            auto* openOn = new kit::VnMenuItem(kit::VnIcon{}, QStringLiteral("Open on ") + provider, list);
            openOn->setObjectName(QStringLiteral("discover-book-open-on"));
            const QString url = *pageUrl;
            openOn->setOnPressed([list, url] {
              list->window()->close();
              // Opening the catalogue's page is best effort: the opener logs what failed.
              diagnostics::runDetached([](QString u) -> QCoro::Task<void> {
                auto opening = desktopplatform::openUrl(QUrl(u));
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
  page->addChild(new kit::Gutter(bookTabs(registry_, detail, page)));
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
      text = {kit::icons::warning, QStringLiteral("This page needs the internet"),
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
