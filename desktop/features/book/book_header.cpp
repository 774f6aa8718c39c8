// The book header's pieces.
#include "desktop/features/book/book_header.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "desktop/data/repositories/app_providers.h"
#include "desktop/features/book/manage/manage_copy.h"
#include "desktop/features/library/library_dialogs.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_type.h"
#include "desktop/ui/formatting/format.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/text/vn_clamped_text.h"
#include "desktop/ui/kit/paint/vn_paint.h"
#include "desktop/ui/kit/layout/vn_wrap_layout.h"
#include "shared/core/platform/platform_caps.h"
#include "shared/core/services/registry.h"

namespace vn::bookscreen {

using desktoptheme::VnContext;
using desktoptheme::VnTypeContext;

namespace {

// Works out the measurements and wording of the book header and builds its pieces: cover band,
// title block, byline, statistics and the long-audiobook chip with its dialog.
// BookLayout::measure() turns the space at hand into sizes and flags. The text and statistics
// functions compute from a book alone, while the chip also watches the book's transcription job
// and shows or hides itself. Optional pieces may be null, and the title block then leaves them
// out.
constexpr int kCoverMax = 232;
constexpr int kCoverMin = 140;
constexpr int kCoverHeightReserve = 240;
constexpr int kNarrowContent = 640;
constexpr int kShortHeight = 480;
constexpr int kStackedGap = 24;
constexpr int kSideGap = 40;
constexpr int kSideTextBelow = 4;
constexpr int kChipGap = 8;
constexpr int kTitleLines = 3;
constexpr int kBylineLines = 2;
constexpr qreal kChipHeight = 32;
constexpr qreal kChipPaddingX = 12;
constexpr qreal kChipIcon = 15;
constexpr qreal kChipIconGap = 6;
constexpr auto kLongBook = std::chrono::hours(2);

theme::VnTextStyle chipText(const QObject* context) {
  return VnTypeContext::type(context).caption().withColor(VnContext::vn(context).textPrimary);
}

}  // namespace

int bookCoverFor(std::optional<qreal> availableHeight) {
  // With no height given, or an unbounded one, the cover takes its full size.
  if (!availableHeight || !std::isfinite(*availableHeight)) return kCoverMax;
  // 240 of the height is kept for the rest: 400 gives a cover of 160, 300 would give 60 and is
  // raised to 140, and 600 would give 360 and is cut to 232.
  return int(std::clamp(*availableHeight - kCoverHeightReserve, qreal(kCoverMin), qreal(kCoverMax)));
}

BookLayout BookLayout::measure(const QSizeF& available, qreal windowWidth) {
  BookLayout layout;
  layout.gutter = windowWidth >= 1280 ? 32 : 24;
  // The gutter is taken off both sides, so it must be set first. A width of 700 leaves 652 with
  // gutters of 24, which isn't narrow, but 636 with gutters of 32, which is.
  layout.narrow = available.width() - 2 * layout.gutter < kNarrowContent;
  layout.isShort = available.height() < kShortHeight;
  layout.coverSize = bookCoverFor(available.height());
  return layout;
}

std::optional<QString> bookBylineText(const QString& author, const std::optional<QString>& narrator) {
  const QString a = author.trimmed();
  // A missing narrator and a blank one are treated alike.
  const QString n = narrator.value_or(QString()).trimmed();
  if (a.isEmpty() && n.isEmpty()) return std::nullopt;
  QString text;
  if (!a.isEmpty()) text = QStringLiteral("by ") + a;
  // Author A and narrator N give "by A, read by N"; the narrator alone gives "Read by N" with a
  // capital, since it then begins the line.
  if (!n.isEmpty()) text += (a.isEmpty() ? QStringLiteral("Read by ") : QStringLiteral(", read by ")) + n;
  return text;
}

// Builds the same wording as bookBylineText(), but in runs so that the names can be heavier than
// the words around them; a change to the wording has to be made in both. Returns null when neither
// name is given, which BookHeaderText accepts.
QWidget* bookByline(QWidget* context, const QString& author, const QString& key, const std::optional<QString>& narrator,
                    QWidget* parent) {
  const QString a = author.trimmed();
  const QString n = narrator.value_or(QString()).trimmed();
  if (a.isEmpty() && n.isEmpty()) return nullptr;
  const auto type = VnTypeContext::type(context);
  const theme::VnTextStyle plain = type.bodyLarge();
  const theme::VnTextStyle name = plain.withWeight(500).withColor(VnContext::vn(context).textPrimary);
  std::vector<kit::TextRun> runs;
  if (!a.isEmpty()) runs.insert(runs.end(), {{QStringLiteral("by "), plain}, {a, name}});
  if (!n.isEmpty()) {
    runs.push_back({a.isEmpty() ? QStringLiteral("Read by ") : QStringLiteral(", read by "), plain});
    runs.push_back({n, name});
  }
  auto* byline = new kit::VnClampedText(std::move(runs), kBylineLines, parent);
  byline->setObjectName(key);
  return byline;
}

BookHeaderBand::BookHeaderBand(const CoverBuilder& cover, int coverSize, bool stacked, QWidget* text, QWidget* parent)
    : QWidget(parent), shown_(stacked ? std::clamp(coverSize, kMin, kStackedMax) : coverSize), stacked_(stacked) {
  // The builder gets the size after clamping, so it can make the picture for exactly the size that
  // is then fixed on the widget.
  QWidget* coverView = cover(shown_, this);
  coverView->setFixedSize(shown_, shown_);
  if (stacked) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(coverView, 0, Qt::AlignLeft);
    column->addSpacing(kStackedGap);
    column->addWidget(text);
    return;
  }
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(coverView, 0, Qt::AlignBottom);
  row->addSpacing(kSideGap);
  auto* holder = new QWidget(this);
  auto* col = new QVBoxLayout(holder);
  col->setContentsMargins(0, 0, 0, kSideTextBelow);
  col->setSpacing(0);
  // The stretch takes up the spare height above the text, so the text sits at the bottom beside
  // the cover, 4 pixels above its lower edge.
  col->addStretch(1);
  col->addWidget(text);
  row->addWidget(holder, 1);
}

BookHeaderText::BookHeaderText(const QString& title, const QString& titleKey, QWidget* stats, std::vector<QWidget*> chips,
                               QWidget* byline, QWidget* meta, bool compact, QWidget* parent)
    : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (!chips.empty()) {
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("book-chips"));
    auto* wrap = new kit::VnWrapLayout(kChipGap, kChipGap, row);
    for (QWidget* chip : chips) {
      // The chips were made elsewhere. Taking them as children here makes this widget delete them,
      // as happens to the byline, meta and stats below.
      chip->setParent(row);
      wrap->addWidget(chip);
    }
    column->addWidget(row);
    column->addSpacing(compact ? 8 : 14);
  }
  auto* heading = new kit::VnClampedText(title, VnTypeContext::type(this).display(), kTitleLines, this);
  heading->setObjectName(titleKey);
  column->addWidget(heading);
  if (byline) {
    column->addSpacing(6);
    byline->setParent(this);
    column->addWidget(byline);
  }
  if (meta) {
    meta->setParent(this);
    column->addWidget(meta);
  }
  // This space is added even when there are no stats to follow it.
  column->addSpacing(compact ? 16 : 28);
  if (stats) {
    stats->setParent(this);
    column->addWidget(stats, 0, Qt::AlignLeft | Qt::AlignVCenter);
  }
}

// A book without chapters counts as one chapter. The third item is the release year or, without
// one, the date the book was added; never both.
std::vector<kit::StatItem> bookStats(const Book& book, const QDateTime& now) {
  using formatting::Duration;
  std::vector<kit::StatItem> items{
      {QStringLiteral("length"), QStringLiteral("Length"),
       formatting::formatLength(std::chrono::duration_cast<Duration>(book.duration))},
      {QStringLiteral("chapters"), QStringLiteral("Chapters"), QString::number(std::max(book.chapterCount, 1))}};
  if (book.releaseYear) {
    items.push_back({QStringLiteral("year"), QStringLiteral("Year"), QString::number(*book.releaseYear)});
    return items;
  }
  // A date at or before the start of the Unix epoch counts as not set, and the item is left out.
  if (book.addedAt.isValid() && book.addedAt.toMSecsSinceEpoch() > 0) {
    const QDate added = book.addedAt.toLocalTime().date();
    // Both years are compared in local time. A book added on 5 March of the current year shows the
    // day and month; one from an earlier year shows the month and year.
    const QString value = added.year() == now.toLocalTime().date().year()
                              ? QString::number(added.day()) + u' ' + bookmanage::ManageCopy::monthAbbreviation(added.month())
                              : bookmanage::ManageCopy::monthAbbreviation(added.month()) + u' ' + QString::number(added.year());
    items.push_back({QStringLiteral("added"), QStringLiteral("Added"), value});
  }
  return items;
}

kit::StatsStrip* makeBookStatsStrip(const Book& book, const QDateTime& now, QWidget* parent) {
  return new kit::StatsStrip(bookStats(book, now), parent);
}

// The job's status wins over the one stored with the book, which counts only when there is no job.
TranscriptStatus effectiveTranscriptStatus(const Book& book, const std::optional<repositories::TranscriptionJob>& job) {
  return job ? job->status : book.transcript;
}

bool showsLongBookNote(const Book& book, TranscriptStatus effective) {
  // Exactly two hours already counts as long. Once the transcript is synced the note no longer
  // applies, whatever the length.
  return book.duration >= kLongBook && effective != TranscriptStatus::synced;
}

LongBookChip::LongBookChip(services::Registry& registry, Book book, QWidget* parent)
    : VnPressable(parent), registry_(registry), book_(std::move(book)) {
  setObjectName(QStringLiteral("long-chip"));
  setSemanticLabel(QStringLiteral("Long audiobook. About transcribing long books"));
  setToolTip(QStringLiteral("About long audiobooks"));
  setBorderRadius(kChipHeight / 2);
  setOnPressed([this] {
    // The task is dropped on purpose: a QCoro coroutine starts at once and goes on after its task
    // object is destroyed.
    auto task = showLongBookDialog(this, registry_.read(platform::vnPlatformProvider));
    (void)task;
  });
  registry_.watch(repositories::transcriptionJobProvider(book_.id), this, [this](const auto&) { follow(); });
  // Sets the first visibility directly, so that it doesn't depend on a later change of the job.
  follow();
}

void LongBookChip::follow() {
  const auto job = registry_.read(repositories::transcriptionJobProvider(book_.id));
  // The outer optional is empty while the provider has no value, the inner one when the book has
  // no job. Both lead to the book's own status.
  const std::optional<repositories::TranscriptionJob> current = job.value ? *job.value : std::nullopt;
  setVisible(showsLongBookNote(book_, effectiveTranscriptStatus(book_, current)));
}

QSizeF LongBookChip::contentSizeHint() const {
  const QSizeF text = kit::measureText(QStringLiteral("Long audiobook"), chipText(this));
  // Must add up the same parts as paintContent() lays out. Text 100 wide gives 12 + 100 + 6 + 15 +
  // 12 = 145; if the two drift apart, the icon is cut off or the padding becomes uneven.
  return {kChipPaddingX * 2 + text.width() + kChipIconGap + kChipIcon, kChipHeight};
}

void LongBookChip::paintContent(QPainter& p, const QRectF& content, const kit::VnStates& states) {
  const auto& palette = VnContext::vn(this);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal radius = content.height() / 2;
  kit::drawBox(p, content.adjusted(0.5, 0.5, -0.5, -0.5), radius, states.hovered ? palette.hoverFill : QColor(Qt::transparent),
               palette.border);
  const auto style = chipText(this);
  const QSizeF text = kit::measureText(QStringLiteral("Long audiobook"), style);
  const QRectF textBox(content.left() + kChipPaddingX, content.top(), text.width(), content.height());
  kit::drawText(p, textBox, Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Long audiobook"), style);
  // The icon starts from the measured width of the text, so both must be measured in the same
  // style.
  const QRectF iconBox(textBox.right() + kChipIconGap, content.center().y() - kChipIcon / 2, kChipIcon, kChipIcon);
  kit::paintIcon(p, kit::icons::info, iconBox, kChipIcon, palette.textSecondary);
}

QString longBookDialogBody(platform::VnPlatform platform) {
  const QString computer = platform::VnWords::computer(platform);
  return QStringLiteral("Transcribing this book runs entirely on ") + platform::VnWords::thisComputer(platform) +
         QStringLiteral(" and can take a while. Your ") + computer +
         QStringLiteral(" may get warm and use more power, which is normal.\n\n"
                        "It transcribes the whole book in chapter order, so you can read along as chapters finish. "
                        "You can pause it any time and it resumes where it left off.");
}

namespace {

class LongBookDialog final : public libraryscreen::LibraryDialog<bool> {
 public:
  static constexpr int kMaxWidth = 480;
  LongBookDialog(platform::VnPlatform platform, QWidget* parent) : LibraryDialog(parent) {
    setObjectName(QStringLiteral("long-book-dialog"));
    setMaximumWidth(kMaxWidth);
    auto* body = kit::makeStyledLabel(longBookDialogBody(platform), VnTypeContext::type(parent).body(), nullptr, true);
    body->setContentsMargins(0, 12, 0, 0);
    auto* ok = new kit::VnPrimaryButton(QStringLiteral("Got it"));
    ok->setObjectName(QStringLiteral("long-book-done"));
    // The value given here isn't passed on, since showLongBookDialog() only waits for the dialog
    // to close.
    ok->setAction([this] { close(true); });
    auto* frame = new libraryscreen::LibraryDialogFrame(QStringLiteral("Heads up: long audiobook"), {body}, {ok}, this);
    frame->setMaximumWidth(kMaxWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);
  }
};

}  // namespace

QCoro::Task<void> showLongBookDialog(QWidget* context, platform::VnPlatform platform) {
  auto* dialog = new LongBookDialog(platform, context);
  auto shown = libraryscreen::showLibraryDialog(context, dialog);
  co_await std::move(shown);
}

std::vector<MetaLine> bookMetaLines(const Book& book, bool sentFromPhone) {
  std::vector<MetaLine> lines;
  if (sentFromPhone) lines.push_back({QStringLiteral("book-sent-from-phone"), QStringLiteral("Sent from your phone")});
  // At most one of these three lines appears, in this order of precedence, while the phone line
  // above can join any of them. A finished book being imported again without an error shows the
  // import's progress. After a failed import the choice falls through to the finished or listened
  // line, and a position of zero gives no line.
  if (book.importProgress && !book.importError) {
    lines.push_back({QStringLiteral("book-importing"),
                     QStringLiteral("Adding to your library, ") + formatting::formatPercent(*book.importProgress)});
  } else if (book.finishedAt) {
    lines.push_back({QStringLiteral("book-finished-line"), bookmanage::ManageCopy::finishedOn(*book.finishedAt)});
  } else if (book.position.count() > 0) {
    lines.push_back(
        {QStringLiteral("book-listened-line"), formatting::formatPercent(book.fraction()) + QStringLiteral(" listened")});
  }
  return lines;
}

}  // namespace vn::bookscreen
