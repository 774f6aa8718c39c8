// The books view.
#include "desktop/features/insights/books/book_insights_views.h"

#include "desktop/features/insights/books/book_insights_detail.h"
#include "desktop/features/insights/books/book_rows.h"
#include "desktop/features/insights/insights_copy.h"
#include "desktop/features/insights/cards/insights_kit.h"
#include "desktop/features/insights/insights_tokens.h"
#include "desktop/features/insights/range_sticky.h"
#include "desktop/theme/vn_context.h"
#include "desktop/ui/covers/book_cover.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/paint/vn_paint.h"
#include "desktop/ui/kit/panes/vn_panes.h"
#include "desktop/ui/kit/access/vn_semantics.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <map>

namespace vn::insightsscreen {

using insights::BookBreakdown;
using insights::BookProgress;

namespace {

constexpr int kHeaderPadX = 8;
constexpr int kHeaderPadY = 4;
constexpr int kRowGap = 2;
constexpr int kGridIcon = 20;

// Each row callback asks for the notifier when it is pressed, through a registry held by
// reference, so the registry has to outlive the widgets built here.
InsightsViewNotifier& views(services::Registry& registry) { return *registry.notifier(insightsViewProvider); }

// The grid mark of the "All books" row.
QWidget* gridMark(QWidget* parent) {
  auto* mark = new kit::PaintLayer(
      QStringLiteral("insights-list-all-icon"),
      [](QPainter& p, const QRectF& r) {
        // The colour is looked up on each paint, not captured when the mark is made, so a repaint
        // picks up the palette in force at that moment.
        kit::paintIcon(p, icons::grid, r, kGridIcon, desktoptheme::VnContext::vn(dynamic_cast<QWidget*>(p.device())).textSecondary);
      },
      parent);
  // Same square as the book covers below, so the "All books" title lines up with the other titles.
  mark->setFixedSize(BookListPanel::kCover, BookListPanel::kCover);
  return mark;
}

}  // namespace

// The rows are a snapshot of the arguments. Nothing here updates them later, so a new selection,
// range or expanded state needs a new panel, which InsightsBooksSplit::build makes.
BookListPanel::BookListPanel(services::Registry& registry, const BookBreakdown& breakdown, std::optional<QString> selected,
                             bool expanded, std::function<void()> toggle, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("insights-book-list"));
  const InsightsTokens tokens = InsightsTokens::of(parent ? static_cast<QObject*>(parent) : this);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  col->setSpacing(kRowGap);
  auto* head = new QHBoxLayout;
  head->setContentsMargins(kHeaderPadX, kHeaderPadY, kHeaderPadX, kPadding);
  auto* title = kit::makeStyledLabel(QStringLiteral("Books"), tokens.cardTitle(), this);
  kit::markHeading(title, QStringLiteral("Books"));
  head->addWidget(title, 1);
  head->addWidget(kit::makeStyledLabel(rangeWords(breakdown.range.kind).label, tokens.note(), this));
  col->addLayout(head);
  // This row is never marked selected: it leaves for the overview, and with no book chosen the
  // split highlights the first book instead.
  auto* all = new ListRow({QStringLiteral("All books"), InsightsCopy::allBooksMeta(breakdown), std::nullopt, gridMark(this), false,
                           std::nullopt, false},
                          [&registry] { views(registry).overview(); }, this);
  all->setObjectName(QStringLiteral("insights-list-all"));
  col->addWidget(all);
  // The breakdown holds only the time per book in the range; covers and progress come from a
  // second provider, joined by id. Until that one has a value the map stays empty and the rows
  // appear without a progress value or stored cover.
  std::map<QString, BookProgress> progress;
  if (const auto list = latest(registry, insights::insightsBookProgressProvider)) {
    for (const BookProgress& b : list->books) progress[b.id] = b;
  }
  const auto& books = breakdown.books;
  for (size_t i = 0; i < books.size(); ++i) {
    const insights::BookTime& b = books[i];
    const bool isSelected = selected && *selected == b.id;
    // The collapsed list keeps the first kShortList books plus the selected one, wherever it
    // ranks. With a limit of n and the book at index n + 3 selected, n + 1 rows show, so the book
    // in the detail always has its row.
    if (!expanded && books.size() > kShortList && i >= kShortList && !isSelected) continue;
    const auto found = progress.find(b.id);
    const QString duration = Fmt::duration(b.ms);
    const QString spoken = breakdown.range.kind == TimeRangeKind::all
                               ? duration + QStringLiteral(" in total")
                               : duration + QStringLiteral(" in ") + rangeWords(breakdown.range.kind).phrase;
    const QString name = b.title.isEmpty() ? QStringLiteral("Unknown book") : b.title;
    auto* cover = covers::makeRowCover(name, b.author, found != progress.end() ? found->second.coverPath : std::nullopt,
                                       found != progress.end() ? found->second.coverTemplateId : std::nullopt, kCover, this);
    // The press comes long after this loop, when the reference into the breakdown may be dangling,
    // so the callback takes its own copy of the id.
    const QString id = b.id;
    auto* row = new ListRow({name, duration, spoken, cover, isSelected,
                             found != progress.end() ? std::optional<double>(found->second.progress) : std::nullopt, b.deleted},
                            [&registry, id] { views(registry).books(id); }, this);
    row->setObjectName(QStringLiteral("insights-list-") + id);
    col->addWidget(row);
  }
  if (books.size() > kShortList) {
    auto* more = new kit::VnTextButton(
        expanded ? QStringLiteral("Show fewer") : InsightsCopy::showAllBooks(static_cast<qint64>(books.size())), this);
    more->setObjectName(QStringLiteral("insights-list-more"));
    more->setOnPressed(std::move(toggle));
    col->addWidget(more, 0, Qt::AlignLeft);
  }
  col->addStretch(1);
  GroupKeys::install(this);
}

void BookListPanel::paintEvent(QPaintEvent*) {
  const auto& palette = desktoptheme::VnContext::vn(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  kit::drawBox(p, rect(), kRadius, palette.canvas, palette.border);
}

InsightsBooksSplit::InsightsBooksSplit(services::Registry& registry, std::optional<QString> bookId, QWidget* parent)
    : QWidget(parent), registry_(registry), bookId_(std::move(bookId)) {
  setObjectName(QStringLiteral("view-books"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  // This widget has no laid-out width yet, so the parent's width gives the first guess and
  // resizeEvent corrects it. It is set before the sticky below is created, because build reads it.
  wide_ = parent && parent->width() >= kSplitFrom;
  auto* sticky = rangeSticky<BookBreakdown>(
      registry, insightsBooksInRangeProvider, [this](const BookBreakdown& b) { return build(b); },
      [this] { return static_cast<QWidget*>(new ChartPlaceholder(kPlaceholder, this)); }, this);
  sticky_ = sticky;
  col->addWidget(sticky);
  // Only a books view with a different id matters here; a switch to the overview leaves bookId_ as
  // it is. Both watches follow the assignment of sticky_, which rebuild dereferences.
  registry.watch(insightsViewProvider, this, [this](const InsightsView& view) {
    if (const auto* books = std::get_if<InsightsBooksView>(&view); books && books->bookId != bookId_) {
      bookId_ = books->bookId;
      rebuild();
    }
  });
  registry.watch(insights::insightsBookProgressProvider, this, [this](const auto&) { rebuild(); });
  // The view is one focus group: Escape from anything inside it that does not use the key goes back.
  setFocusPolicy(Qt::ClickFocus);
}

void InsightsBooksSplit::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) return back();
  // The base class ignores the key, which lets Qt offer it to the parent widget.
  QWidget::keyPressEvent(event);
}

void InsightsBooksSplit::back() { views(registry_).overview(); }

QWidget* InsightsBooksSplit::build(const BookBreakdown& breakdown) {
  std::optional<QString> selected = bookId_;
  // The fallback is not written to bookId_, so it follows the range: if one range lists x, y and
  // the next only y, the detail moves from x to y. An explicit bookId_ stays, even when the range
  // has no time for that book.
  if (!selected && !breakdown.books.empty()) selected = breakdown.books.front().id;
  QWidget* detail = nullptr;
  if (!selected) {
    detail = new InsightNotice(InsightsCopy::noBooksIn(breakdown.range), std::nullopt, kNoticeHeight, nullptr, this);
  } else {
    detail = makeBookInsightsDetail(registry_, *selected, false, true, this);
    detail->setProperty("vnKey", QStringLiteral("detail-") + *selected);
  }
  auto* content = new QWidget(this);
  if (wide_) {
    content->setObjectName(QStringLiteral("insights-books-split"));
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kGap);
    // The expanded state lives in the split because each toggle replaces the panel.
    auto* list = new BookListPanel(registry_, breakdown, selected, expanded_, [this] {
      expanded_ = !expanded_;
      // The press came from inside the list about to be replaced.
      QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
    }, content);
    list->setFixedWidth(kListWidth);
    row->addWidget(list, 0, Qt::AlignTop);
    row->addWidget(detail, 1, Qt::AlignTop);
  } else {
    content->setObjectName(QStringLiteral("insights-books-stacked"));
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(-kBackNudge, 0, 0, 0);
    col->setSpacing(kBackGap);
    col->addWidget(new BackButton([this] { back(); }, content), 0, Qt::AlignLeft);
    auto* detailBox = new QWidget(content);
    auto* detailCol = new QVBoxLayout(detailBox);
    detailCol->setContentsMargins(kBackNudge, 0, 0, 0);
    detail->setParent(detailBox);
    detailCol->addWidget(detail);
    col->addWidget(detailBox);
  }
  return content;
}

// The cast is unchecked: its type argument must match the one given to rangeSticky in the
// constructor.
void InsightsBooksSplit::rebuild() { static_cast<StickyAsync<BookBreakdown>*>(sticky_)->rebuild(); }

void InsightsBooksSplit::resizeEvent(QResizeEvent*) {
  const bool wide = width() >= kSplitFrom;
  // Only crossing kSplitFrom changes the arrangement; at exactly that width it is split, one pixel
  // less and it is stacked.
  if (wide == wide_) return;
  wide_ = wide;
  // Queued so the children are not replaced in the middle of a resize. Build reads wide_ when it
  // runs, so after several quick crossings the last width wins, and Qt drops the call if this
  // widget is gone by then.
  QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
}

}  // namespace vn::insightsscreen
