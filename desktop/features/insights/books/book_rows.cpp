// Book list rows.
#include "desktop/features/insights/books/book_rows.h"

#include "desktop/features/insights/charts/chart_paint.h"
#include "desktop/features/insights/insights_copy.h"
#include "desktop/features/insights/cards/insights_kit.h"
#include "desktop/features/insights/insights_tokens.h"
#include "desktop/features/insights/charts/vn_gauges.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_motion.h"
#include "desktop/ui/covers/book_cover.h"
#include "desktop/ui/formatting/format.h"
#include "desktop/ui/kit/text/vn_clamped_text.h"
#include "desktop/ui/kit/paint/vn_paint.h"
#include "desktop/ui/kit/panes/vn_panes.h"
#include "desktop/ui/kit/access/vn_semantics.h"
#include "desktop/ui/kit/text/vn_text.h"
#include "desktop/ui/kit/text/vn_text_scale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vn::insightsscreen {

using desktoptheme::VnContext;
using desktoptheme::VnMotion;
using desktoptheme::VnStates;

namespace {

// Builds the pressable rows of the insights book lists, the column headings above them and the
// "All books" button. Headings and book rows pass their cells through BookColumns::arrange, so
// they line up as long as both are given the same showFinish. Each constructor lays out its child
// widgets, sets one spoken label for the whole row and then hides the parts from screen readers.
// After that a change of hover or press reaches statesChanged, which moves an animated value, and
// paintContent reads that value as the strength of the background fill.
constexpr int kFinishLines = 2;
constexpr int kSubtitleLines = 2;
constexpr int kRowRadius = 8;
constexpr int kTitleGap = 2;
constexpr int kRowChipGap = 6;
constexpr int kMeterGap = 6;

// The shown title, the cover and the spoken label all go through this, so a book without a title
// has the same name in each.
QString unknownIfEmpty(const QString& title) { return title.isEmpty() ? QStringLiteral("Unknown book") : title; }

// The title on one line, followed by a compact "Removed" chip when the book was removed.
QWidget* titleLine(const QString& title, bool removed, bool chipOnTint, const theme::VnTextStyle& style, QWidget* parent) {
  // The title takes the stretch and is cut with an ellipsis, while the chip keeps its own width. A
  // long title therefore never pushes the chip out of the row.
  auto* line = new QWidget(parent);
  auto* row = new QHBoxLayout(line);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(kRowChipGap);
  auto* name = new kit::VnEllipsisText(title, style, line);
  name->setObjectName(QStringLiteral("row-title"));
  row->addWidget(name, 1);
  if (removed) {
    auto* chip = new InsightChip(QStringLiteral("Removed"), chipOnTint, true, line);
    row->addWidget(chip, 0, Qt::AlignVCenter);
  }
  return line;
}

}  // namespace

// Cover, listened and finish have fixed widths, and the other two share what is left 5 to 3. In
// 752 pixels inside the padding, the fixed cells take 40 + 96 + 168 and the four gaps 48, which
// leaves 400: 250 for the book and 150 for the progress. A hidden finish cell gives up its 168 and
// its gap, and the two shares grow.
void BookColumns::arrange(QBoxLayout* row, QWidget* cover, QWidget* book, QWidget* listened, QWidget* progress, QWidget* finish) {
  row->setSpacing(kGap);
  cover->setFixedWidth(kCover);
  row->addWidget(cover, 0, Qt::AlignVCenter);
  // Brings the gap after the cover from the row's general kGap to kCoverGap. Both are 12 now, so
  // this adds 0, but it keeps the two constants independent.
  row->addSpacing(kCoverGap - kGap);
  // Ignored makes the layout disregard the width of the cell's text. Otherwise a long title would
  // widen this column in one row only, and the rows would no longer line up.
  book->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(book, kBookShare, Qt::AlignVCenter);
  listened->setFixedWidth(kListened);
  row->addWidget(listened, 0, Qt::AlignVCenter);
  progress->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(progress, kProgressShare, Qt::AlignVCenter);
  finish->setFixedWidth(kFinish);
  row->addWidget(finish, 0, Qt::AlignVCenter);
}

// An empty widget stands in the cover's place so that "Book" starts where the titles start. The
// horizontal padding has to stay equal to that of BookRow for the same reason.
BookHeaderRow::BookHeaderRow(bool showFinish, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("insights-book-header"));
  const theme::VnTextStyle style = InsightsTokens::of(parent ? static_cast<QObject*>(parent) : this).rowMeta();
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(BookColumns::kPadX, BookColumns::kPadY, BookColumns::kPadX, BookColumns::kPadY);
  const auto heading = [&](const QString& text) { return kit::makeStyledLabel(text, style, this); };
  auto* progress = heading(QStringLiteral("Progress"));
  finish_ = heading(QStringLiteral("Finish"));
  BookColumns::arrange(row, new QWidget(this), heading(QStringLiteral("Book")), heading(QStringLiteral("Listened")), progress,
                       finish_);
  finish_->setVisible(showFinish);
  // The headings are only seen; every row says what its columns hold.
  hideFromReaders(this);
}

// The book rows have to be switched along with the headings, because hiding the finish column
// changes the width of the book and progress columns too.
void BookHeaderRow::setShowFinish(bool show) { finish_->setVisible(show); }

// Parts with nothing to say are left out together with their comma. A removed book with an empty
// title, no progress and no forecast reads "Unknown book, … listened, removed from the library.
// Open details." A new column needs its words here, since the row's parts are hidden from readers.
QString BookRow::spokenLabel(const insights::BookTime& book, const std::optional<insights::BookProgress>& progress,
                             const LocalDate& today) {
  QString s = unknownIfEmpty(book.title) + QStringLiteral(", ") + Fmt::duration(book.ms) + QStringLiteral(" listened");
  if (progress) s += QStringLiteral(", ") + formatting::formatPercent(progress->progress) + QStringLiteral(" through");
  if (const QString forecast = InsightsCopy::forecastShort(progress, today); !forecast.isEmpty()) s += QStringLiteral(", ") + forecast;
  if (book.deleted) s += QStringLiteral(", removed from the library");
  return s + QStringLiteral(". Open details.");
}

// Rows start their meters one after the other, up to a limit: index 0 gives 0, index 3 gives 0.18,
// and index 7 would give 0.42 but is held at 0.4. Without the limit the meters far down a long
// list would start ever later.
double BookRow::meterDelay(int index) { return std::clamp(index * kDelayStep, 0.0, kMaxDelay); }

// The row is built once from its arguments and keeps no copy of the book, so new figures need a
// new row. Only the finish column can be changed afterwards, through setShowFinish.
BookRow::BookRow(const insights::BookTime& book, const std::optional<insights::BookProgress>& progress, const LocalDate& today,
                 bool showFinish, int index, std::function<void()> onTap, QWidget* parent)
    : kit::VnPressable(parent), showFinish_(showFinish), hover_(this, 0) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  setBorderRadius(kRowRadius);
  setFocusRingOutside(false);
  setCursor(Qt::PointingHandCursor);
  setOnPressed(std::move(onTap));
  setSemanticLabel(spokenLabel(book, progress, today));
  const InsightsTokens tokens = InsightsTokens::of(parent ? static_cast<QObject*>(parent) : this);
  const QString name = unknownIfEmpty(book.title);
  auto* row = new QHBoxLayout(this);
  // One more pixel below for the divider under the row.
  row->setContentsMargins(BookColumns::kPadX, BookColumns::kPadY, BookColumns::kPadX, BookColumns::kPadY + 1);
  // Cover path and template come from the progress, not from the book time. Without progress the
  // cover is made from name and author alone.
  auto* cover = covers::makeRowCover(name, book.author, progress ? progress->coverPath : std::nullopt,
                                     progress ? progress->coverTemplateId : std::nullopt, BookColumns::kCover, this);
  auto* texts = new QWidget(this);
  auto* textCol = new QVBoxLayout(texts);
  textCol->setContentsMargins(0, 0, 0, 0);
  textCol->setSpacing(kTitleGap);
  textCol->addWidget(titleLine(name, book.deleted, true, tokens.cardTitle().withSize(tokens.takeaway().size), texts));
  // With no author the line is not added at all, so the title is centred against the cover by
  // itself.
  if (book.author && !book.author->isEmpty()) textCol->addWidget(new kit::VnEllipsisText(*book.author, tokens.rowMeta(), texts));
  auto* listened = kit::makeStyledLabel(Fmt::duration(book.ms), tokens.rowNumber(), this);
  // The cell exists even without progress. It then stays empty but still takes its share in
  // arrange, which keeps the columns after it in place.
  auto* progressCell = new QWidget(this);
  if (progress) {
    auto* line = new QHBoxLayout(progressCell);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(kMeterGap);
    // The book's id makes the key different for each book, and the delay comes from the row's
    // place in the list.
    auto* meter = new VnMeter({progress->progress, kMeterHeight, std::nullopt, QStringLiteral("book-meter-") + book.id,
                               meterDelay(index)},
                              progressCell);
    meter->setObjectName(QStringLiteral("book-meter-") + book.id);
    line->addWidget(meter, 1, Qt::AlignVCenter);
    auto* percent = kit::makeStyledLabel(formatting::formatPercent(progress->progress), tokens.rowNumber(), progressCell);
    percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(percent, 0, Qt::AlignVCenter);
  }
  const QString forecast = InsightsCopy::forecastShort(progress, today);
  const bool onTrack = progress && progress->forecast.status == insights::ForecastStatus::onTrack;
  // The forecast is drawn in the primary text colour only for a book that is on track. Any other
  // status, or no progress, gets the muted colour, and the text is held to two lines.
  finish_ = new kit::VnClampedText(
      forecast, tokens.rowMeta().withColor(onTrack ? tokens.palette.textPrimary : tokens.palette.textMuted), kFinishLines, this);
  finish_->setObjectName(QStringLiteral("book-row-finish"));
  BookColumns::arrange(row, cover, texts, listened, progressCell, finish_);
  // Follows arrange, so the finish cell is already in the layout and hiding it hands its width to
  // the other columns.
  finish_->setVisible(showFinish_);
  // The row's label says all its columns hold.
  hidePartsFromReaders(this);
}

// finish_ and showFinish_ change together here, so showFinish() reports what the row was last
// told. A repeated value returns early and causes no new layout.
void BookRow::setShowFinish(bool show) {
  if (show == showFinish_) return;
  showFinish_ = show;
  finish_->setVisible(show);
}

QSizeF BookRow::contentSizeHint() const { return layout()->totalSizeHint(); }

void BookRow::statesChanged() { hover_.animateTo(states().hovered || states().pressed ? 1 : 0, VnMotion::of(this, VnMotion::kControl)); }

// The fill stops one pixel above the bottom, and the divider takes that last pixel. In a row 57
// high the fill covers 56. This is the pixel the constructor adds to the bottom margin, so the two
// have to change together.
void BookRow::paintContent(QPainter& p, const QRectF& content, const VnStates&) {
  const auto& palette = VnContext::vn(this);
  kit::drawBox(p, content.adjusted(0, 0, 0, -1), kRowRadius, kit::faded(palette.pressedFill, hover_.value()));
  // The divider under every row.
  p.fillRect(QRectF(content.left(), content.bottom() - 1, content.width(), 1), palette.divider);
}

// spokenSubtitle replaces the shown subtitle whenever it is set, even to an empty text. Only an
// unset one falls back to the subtitle.
QString ListRow::spokenLabel(const Spec& spec) {
  QString s = spec.title + QStringLiteral(", ") + spec.spokenSubtitle.value_or(spec.subtitle);
  if (spec.removed) s += QStringLiteral(", removed from the library");
  if (spec.listened) s += QStringLiteral(", ") + InsightsCopy::listened(*spec.listened);
  return s;
}

// tint_ starts at its end value, so a row built as selected shows its full fill at once and does
// not fade in. The selection is fixed for the row's life; choosing another book takes new rows.
ListRow::ListRow(Spec spec, std::function<void()> onTap, QWidget* parent)
    : kit::VnPressable(parent), selected_(spec.selected), tint_(this, spec.selected ? 1 : 0) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  setBorderRadius(kRowRadius);
  setFocusRingOutside(false);
  setCursor(Qt::PointingHandCursor);
  setOnPressed(std::move(onTap));
  setSemanticLabel(spokenLabel(spec));
  setMinimumHeight(kMinHeight);
  kit::setSemanticSelected(this, spec.selected);
  const InsightsTokens tokens = InsightsTokens::of(parent ? static_cast<QObject*>(parent) : this);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(BookColumns::kPadX, BookColumns::kPadY, BookColumns::kPadX, BookColumns::kPadY);
  row->setSpacing(BookColumns::kCoverGap);
  // The slot keeps its 36 pixels when there is no leading widget, so the titles of all rows start
  // at the same x.
  auto* slot = new QWidget(this);
  slot->setFixedWidth(kLeading);
  auto* slotLayout = new QVBoxLayout(slot);
  slotLayout->setContentsMargins(0, 0, 0, 0);
  if (spec.leading) {
    // The slot becomes the parent and so the owner: the leading widget is deleted with the row,
    // and the caller must not delete it or use it in a second row.
    spec.leading->setParent(slot);
    slotLayout->addWidget(spec.leading, 0, Qt::AlignCenter);
  }
  row->addWidget(slot, 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(kTitleGap);
  texts->addWidget(titleLine(spec.title, spec.removed, spec.selected, tokens.cardTitle().withSize(tokens.takeaway().size), this));
  texts->addWidget(new kit::VnClampedText(spec.subtitle, tokens.rowMeta(), kSubtitleLines, this));
  if (spec.listened) {
    auto* meter = new VnMeter({*spec.listened, kMeterHeight, std::nullopt, std::nullopt, 0}, this);
    meter->setObjectName(QStringLiteral("list-row-meter"));
    // The column already puts 2 pixels between its items, so 4 more make the 6 of kMeterGap above
    // the meter.
    texts->addSpacing(kMeterGap - kTitleGap);
    texts->addWidget(meter);
  }
  row->addLayout(texts, 1);
  hidePartsFromReaders(this);
}

// Applies the same lower bound as the constructor's minimum height: a layout 48 high reports 56,
// and one 70 high stays 70.
QSizeF ListRow::contentSizeHint() const {
  const QSize s = layout()->totalSizeHint();
  return {static_cast<double>(s.width()), static_cast<double>(std::max(kMinHeight, s.height()))};
}

void ListRow::statesChanged() {
  // Selection comes first, so hovering over the chosen row does not weaken its fill. Another row
  // goes to 0.6 while hovered or pressed, which keeps it lighter than the chosen one.
  const double target = selected_ ? 1.0 : states().hovered || states().pressed ? kHoverShare : 0.0;
  tint_.animateTo(target, VnMotion::of(this, VnMotion::kControl));
}

void ListRow::paintContent(QPainter& p, const QRectF& content, const VnStates&) {
  kit::drawBox(p, content, kRowRadius, kit::faded(VnContext::vn(this).pressedFill, tint_.value()));
}

// The button has no child widgets: it measures and paints its own text. "All books" therefore
// stands in the spoken label, in contentSizeHint and in paintContent, and the three have to stay
// the same.
BackButton::BackButton(std::function<void()> onTap, QWidget* parent) : kit::VnPressable(parent), hover_(this, 0) {
  setObjectName(QStringLiteral("insights-back"));
  setSemanticLabel(QStringLiteral("All books"));
  setCursor(Qt::PointingHandCursor);
  setOnPressed(std::move(onTap));
}

QSizeF BackButton::contentSizeHint() const {
  const ChartLabel text = ChartPaint::text(QStringLiteral("All books"), InsightsTokens::of(this).tab(), kit::textScale());
  // Adds up the parts that paintContent places. A text 57.3 wide and 18.4 high gives 20 + 16 + 6 +
  // 57.3 = 99.3, rounded up to 100, and 12 + 18.4 = 30.4, rounded up to 31. Rounding down would
  // leave the text short of room.
  return {std::ceil(kPadX * 2 + kIconSize + kGap + text.size.width()), std::ceil(kPadY * 2 + std::max(kIconSize, text.size.height()))};
}

void BackButton::statesChanged() { hover_.animateTo(states().hovered || states().pressed ? 1 : 0, VnMotion::of(this, VnMotion::kControl)); }

void BackButton::paintContent(QPainter& p, const QRectF& content, const VnStates&) {
  const auto& palette = VnContext::vn(this);
  kit::drawBox(p, content, borderRadius(), kit::faded(palette.pressedFill, hover_.value()));
  const theme::VnTextStyle style = InsightsTokens::of(this).tab().withColor(palette.textPrimary);
  // The icon starts 10 pixels in and is centred on the height, so the text begins at 10 + 16 + 6 =
  // 32 from the left. Changes to these offsets belong in contentSizeHint as well.
  const QRectF icon(content.left() + kPadX, content.center().y() - kIconSize / 2, kIconSize, kIconSize);
  kit::paintIcon(p, icons::chevronLeft, icon, kIconSize, palette.textPrimary);
  ChartPaint::draw(p, ChartPaint::text(QStringLiteral("All books"), style, kit::textScale()),
                   QPointF(icon.right() + kGap, content.center().y()), 0, 0.5);
}

}  // namespace vn::insightsscreen
