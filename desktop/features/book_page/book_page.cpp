// The book page.
#include "desktop/features/book_page/book_page.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "desktop/data/repositories/app_providers.h"
#include "desktop/features/book/book_icons.h"
#include "desktop/features/book/book_menu.h"
#include "desktop/features/book_page/book_tabs.h"
#include "desktop/features/book/manage/book_file_notice.h"
#include "desktop/services/phone/phone_link_state.h"
#include "desktop/features/transcription/transcription_board.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_type.h"
#include "desktop/ui/covers/book_cover.h"
#include "desktop/ui/kit/layout/clear_layout.h"
#include "desktop/ui/kit/motion/motion_effects.h"
#include "desktop/ui/kit/layout/shell_metrics.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/panes/vn_indicators.h"
#include "desktop/ui/kit/panes/vn_panes.h"
#include "desktop/ui/kit/layout/vn_wrap_layout.h"
#include "desktop/features/transcription/transcription_chip.h"
#include "shared/core/services/registry.h"

namespace vn::bookscreen {

using desktoptheme::VnContext;
using desktoptheme::VnTypeContext;
using repositories::Book;

namespace {

// Shows one book as a scrolling page that is a loading skeleton, an error with a retry button, or
// the full body. follow() steers it: a change of the book's provider leads there, and it either
// switches to another of these or refreshes just the parts whose content changed. The body keeps
// header, actions and note in slots that are refilled in place, so the tabs and the scroll place
// survive. A new theme brightness or a change of the short layout builds the whole body again.
constexpr int kBackButton = 36;
constexpr int kBackIcon = 20;
constexpr int kCoverRadius = 16;
constexpr int kActionGap = 12;

QWidget* gap(int height, QWidget* parent) {
  auto* box = new QWidget(parent);
  box->setFixedHeight(height);
  return box;
}

// A holder whose one child is replaced in place.
QWidget* slot(const QString& key, QWidget* parent) {
  auto* holder = new QWidget(parent);
  holder->setObjectName(key);
  auto* layout = new QVBoxLayout(holder);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  return holder;
}

// Swaps the content while the holder keeps its place in the scroll column. setParent() leaves a
// widget hidden, so the new child is shown explicitly.
void fill(QWidget* holder, QWidget* child) {
  QLayout* layout = holder->layout();
  kit::clearLayout(layout, kit::LayoutWidgets::retire);
  child->setParent(holder);
  layout->addWidget(child);
  child->show();
}

// What the header shows of a book: all of it but the saved place, which
// shows only through the listened line.
bool sameHeader(const Book& a, const Book& b) {
  // Both places are blanked, so a moved place counts only when it changes a meta line. The phone
  // flag is fixed to false on both sides because its own watcher handles it.
  return a.withPosition({}) == b.withPosition({}) && bookMetaLines(a, false) == bookMetaLines(b, false);
}

}  // namespace

QString BookPage::keyFor(const QString& bookId, state::BookTab tab) {
  return QStringLiteral("book-") + bookId + QLatin1Char('-') + state::bookTabName(tab);
}

BookPage::BookPage(services::Registry& registry, QString bookId, state::BookTab tab, QWidget* parent)
    : QWidget(parent), registry_(registry), bookId_(std::move(bookId)), tab_(tab), root_(new QVBoxLayout(this)) {
  setObjectName(keyFor(bookId_, tab_));
  root_->setContentsMargins(0, 0, 0, 0);
  root_->setSpacing(0);
  // The watches are tied to this widget, and each callback reads the current state again instead
  // of using the value it is given.
  registry_.watch(repositories::bookProvider(bookId_), this, [this](const auto&) { follow(); });
  // Job progress and phone changes rebuild the header only when what it shows changes.
  registry_.watch(repositories::transcriptionJobProvider(bookId_), this, [this](const auto&) {
    // Compared with what the header was last built with, so a job that only reports progress
    // rebuilds nothing.
    if (shown_ == Shown::body && longChipDue() != longChipShown_) rebuildHeader();
  });
  registry_.watch(phonescreen::phoneLinkStateProvider, this, [this](const auto&) {
    if (shown_ == Shown::body && sentFromPhone() != sentShown_) rebuildHeader();
  });
  // Builds the first state right away instead of waiting for a change.
  follow();
}

BookLayout BookPage::measure() const {
  // While the widget has no size, the shell's width and a height of 900 stand in, so a layout can
  // be chosen before the first resize.
  const QSizeF available = size().isEmpty() ? QSizeF(kit::ShellMetrics::of(this).width, 900) : QSizeF(size());
  return BookLayout::measure(available, kit::ShellMetrics::of(this).width);
}

bool BookPage::longChipDue() const {
  if (!book_) return false;
  const auto job = registry_.read(repositories::transcriptionJobProvider(bookId_));
  // A job that has not loaded and a book without a job both become "no job" here, and the status
  // then rests on the book.
  const std::optional<repositories::TranscriptionJob> current = job.value ? *job.value : std::nullopt;
  return showsLongBookNote(*book_, effectiveTranscriptStatus(*book_, current));
}

bool BookPage::sentFromPhone() const {
  return registry_.read(phonescreen::phoneLinkStateProvider).uploadedBookIds.contains(bookId_);
}

void BookPage::follow() {
  const auto value = registry_.read(repositories::bookProvider(bookId_));
  // An error is tested before the value, so it replaces the page even if an older value is still
  // held.
  if (value.hasError()) {
    if (shown_ != Shown::error) showError();
    return;
  }
  if (!value.value) {
    // A body on screen stays while the book is loading again, which avoids a flash of the
    // skeleton. After an error the skeleton does appear, so a retry is visible.
    if (shown_ != Shown::skeleton && shown_ != Shown::body) showSkeleton();
    return;
  }
  const Book& book = *value.value;
  if (shown_ != Shown::body) {
    showBody(book);
    return;
  }
  // Copied before book_ is replaced, since the tests below need the old state. book_ must be new
  // before rebuildHeader() and rebuildActions(), which read it.
  const Book before = *book_;
  book_ = book;
  if (!sameHeader(before, book)) rebuildHeader();
  // Stricter than the header test in one way and looser in another: meta lines do not matter here,
  // but every other field does. Playback that only moves the saved place leaves the buttons alone.
  if (before.withPosition({}) != book.withPosition({})) rebuildActions();
  // The tabs get each new book, a changed place included.
  if (tabs_) tabs_->setBook(book);
}

QWidget* BookPage::backRow(QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  auto* back = new kit::VnIconButton(icons::back, QStringLiteral("Back (Esc)"), row);
  back->setObjectName(QStringLiteral("book-back"));
  back->setToolTip(QStringLiteral("Back (Esc)"));
  back->setButtonSize(kBackButton);
  back->setIconSize(kBackIcon);
  back->setOnPressed([this] { registry_.notifier(state::navigationProvider)->pop(); });
  line->addWidget(back);
  line->addStretch(1);
  return row;
}

void BookPage::showSkeleton() {
  shown_ = Shown::skeleton;
  // Hidden at once so that two pages never share the layout, but deleted later, because the call
  // may come from a button on the old page that is still handling its click.
  if (scroll_) scroll_->hide(), scroll_->deleteLater();
  scroll_ = new kit::VnScrollPage(16, this);
  root_->addWidget(scroll_);
  auto* column = new QWidget;
  auto* col = new QVBoxLayout(column);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  col->addWidget(backRow(column));
  col->addSpacing(8);
  auto* head = new QWidget(column);
  head->setObjectName(QStringLiteral("book-skeleton"));
  auto* headRow = new QHBoxLayout(head);
  headRow->setContentsMargins(0, 0, 0, 0);
  headRow->setSpacing(0);
  headRow->addWidget(new kit::Skeleton(232, 232, 16), 0, Qt::AlignBottom);
  headRow->addSpacing(40);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(0);
  texts->addWidget(new kit::Skeleton(120, 26, 13));
  texts->addSpacing(14);
  texts->addWidget(new kit::Skeleton(360, 36, 8));
  texts->addSpacing(10);
  texts->addWidget(new kit::Skeleton(280, 18, 8));
  texts->addSpacing(28);
  auto* stats = new QHBoxLayout;
  stats->setSpacing(32);
  for (int i = 0; i < 3; ++i) stats->addWidget(new kit::Skeleton(72, 48, 8));
  stats->addStretch(1);
  texts->addLayout(stats);
  headRow->addLayout(texts);
  headRow->addStretch(1);
  col->addWidget(head);
  col->addSpacing(32);
  auto* actions = new QHBoxLayout;
  actions->setSpacing(12);
  actions->addWidget(new kit::Skeleton(120, 40, 8));
  actions->addWidget(new kit::Skeleton(200, 32, 16));
  actions->addStretch(1);
  col->addLayout(actions);
  col->addSpacing(24);
  col->addWidget(new kit::Skeleton(std::nullopt, 240, 12));
  auto* scope = new kit::SkeletonScope(column);
  // Gives a screen reader words for blocks that have no text of their own.
  scope->setAccessibleName(QStringLiteral("Loading the book"));
  scroll_->addChild(new kit::Gutter(scope));
}

void BookPage::showError() {
  shown_ = Shown::error;
  // Without a book the header and action rebuilds return early. Clearing tabs_ matters as well: it
  // points into the page about to be deleted, and the next body then opens on tab_ and not in
  // editing mode.
  book_.reset();
  tabs_ = nullptr;
  if (scroll_) scroll_->hide(), scroll_->deleteLater();
  scroll_ = new kit::VnScrollPage(16, this);
  root_->addWidget(scroll_);
  scroll_->addChild(new kit::Gutter(backRow(nullptr)));
  scroll_->addChild(gap(32, nullptr));
  auto* retry = new kit::VnPrimaryButton(QStringLiteral("Try again"));
  retry->setObjectName(QStringLiteral("book-retry"));
  retry->setIcon(icons::refresh);
  // Only invalidates the provider; the watch set in the constructor brings the outcome back
  // through follow().
  retry->setAction([this] { registry_.invalidate(repositories::bookProvider(bookId_)); });
  auto* error = new kit::EmptyState(kit::icons::exclamation, QStringLiteral("This book didn't open"),
                                    QStringLiteral("It may have been deleted or moved. Try again, or go back."), {retry}, true);
  error->setObjectName(QStringLiteral("book-error"));
  scroll_->addChild(new kit::Gutter(error));
}

void BookPage::showBody(const Book& book) {
  // A rebuild for another layout keeps the tab, the editing flag and the scroll place.
  const BookTab tab = tabs_ ? tabs_->current() : tab_;
  const bool editing = tabs_ && tabs_->editing();
  // Read before shown_ changes below, because only the scroll value of an earlier body means
  // anything for the new one.
  const int scrolled = scroll_ && shown_ == Shown::body ? scroll_->verticalScrollBar()->value() : 0;
  shown_ = Shown::body;
  book_ = book;
  builtDark_ = VnContext::vn(this).brightness == theme::Brightness::dark;
  // Measured before anything is added, since the paddings, the gaps and the header depend on it.
  // In a short window the top padding is 8 instead of 16 and the gap after the header 20 instead
  // of 32.
  layout_ = measure();
  if (scroll_) scroll_->hide(), scroll_->deleteLater();
  scroll_ = new kit::VnScrollPage(layout_.isShort ? 8 : 16, this);
  scroll_->setObjectName(QStringLiteral("book-scroll"));
  root_->addWidget(scroll_);
  scroll_->addChild(new kit::Gutter(backRow(nullptr)));
  auto* afterBack = gap(layout_.isShort ? 0 : 8, nullptr);
  scroll_->addChild(afterBack);
  scroll_->addChild(new kit::Gutter(new bookmanage::BookFileNotice(registry_, book)));
  headerSlot_ = slot(QStringLiteral("book-header-slot"), nullptr);
  scroll_->addChild(new kit::Gutter(headerSlot_));
  auto* afterHeader = gap(layout_.isShort ? 20 : 32, nullptr);
  scroll_->addChild(afterHeader);
  actionsSlot_ = slot(QStringLiteral("book-actions-slot"), nullptr);
  scroll_->addChild(new kit::Gutter(actionsSlot_));
  noteSlot_ = slot(QStringLiteral("book-note-slot"), nullptr);
  scroll_->addChild(new kit::Gutter(noteSlot_));
  auto* afterNote = gap(layout_.isShort ? 16 : 24, nullptr);
  scroll_->addChild(afterNote);
  tabs_ = new BookTabs(registry_, book, tab);
  tabs_->setEditing(editing);
  scroll_->addChild(new kit::Gutter(tabs_));
  // The slots are empty until these calls, which need headerSlot_, actionsSlot_, noteSlot_, book_
  // and layout_ to be set.
  rebuildHeader();
  rebuildActions();
  if (scrolled > 0) {
    QPointer<kit::VnScrollPage> page = scroll_;
    // A scroll bar clamps its value to its range, and the new page has not been laid out yet, so
    // the place is restored on the next turn of the event loop. With the page as context, the call
    // is dropped if that page is destroyed first.
    QTimer::singleShot(0, page, [page, scrolled] { page->verticalScrollBar()->setValue(scrolled); });
  }
}

QWidget* BookPage::metaLines(QWidget* parent) {
  const auto lines = bookMetaLines(*book_, sentFromPhone());
  // No lines means no widget at all, so the top margin of 6 does not leave an empty strip.
  if (lines.empty()) return nullptr;
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("book-meta-lines"));
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(0, 6, 0, 0);
  col->setSpacing(0);
  auto style = VnTypeContext::type(this).helper();
  style.lineHeight = 1.4;
  for (const MetaLine& line : lines) {
    auto* label = kit::makeStyledLabel(line.text, style, box);
    label->setObjectName(line.key);
    col->addWidget(label);
  }
  return box;
}

void BookPage::rebuildHeader() {
  if (!headerSlot_ || !book_) return;
  const Book& book = *book_;
  std::vector<QWidget*> chips;
  // A genre of spaces alone gets no chip.
  if (book.genre && !book.genre->trimmed().isEmpty()) {
    auto* genre = kit::makeVnChip(*book.genre);
    genre->setObjectName(QStringLiteral("book-genre"));
    chips.push_back(genre);
  }
  // Both flags are stored with each build, as the job and phone watchers compare against them. If
  // they went stale, those watchers would rebuild too often or not at all.
  longChipShown_ = longChipDue();
  sentShown_ = sentFromPhone();
  if (longChipShown_) chips.push_back(new LongBookChip(registry_, book));
  // The clock is read once per build, so the strip is made for the moment of this rebuild.
  auto* text = new BookHeaderText(book.title, QStringLiteral("book-title"), makeBookStatsStrip(book, registry_.read(repositories::clockProvider)()),
                                  chips, bookByline(this, book.author, QStringLiteral("book-byline"), book.narrator),
                                  metaLines(nullptr), layout_.isShort);
  text->setObjectName(QStringLiteral("book-meta"));
  auto* band = new BookHeaderBand(
      [book](int size, QWidget* parent) -> QWidget* {
        auto* cover = new covers::BookCover(
            {book.title, book.author, book.coverTemplateId, book.coverPath, std::nullopt, qreal(size), kCoverRadius}, parent);
        cover->setObjectName(QStringLiteral("book-cover"));
        return cover;
      },
      layout_.coverSize, layout_.narrow, text);
  band->setObjectName(QStringLiteral("book-header"));
  fill(headerSlot_, band);
}

void BookPage::rebuildActions() {
  if (!actionsSlot_ || !book_) return;
  const Book& book = *book_;
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("book-actions"));
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(0);
  line->addWidget(new transcription::BookPlayButton(registry_, book, row), 0, Qt::AlignVCenter);
  line->addSpacing(kActionGap);
  auto* group = new QWidget(row);
  auto* wrap = new kit::VnWrapLayout(12, 8, group);
  wrap->addWidget(new transcription::TranscriptionChip(registry_, book, group));
  wrap->addWidget(new transcription::TranscriptEta(registry_, book, group));
  // The stretch gives this group the width left between the two buttons, and the chip and the
  // estimate wrap within it.
  line->addWidget(group, 1, Qt::AlignVCenter);
  line->addSpacing(kActionGap);
  line->addWidget(new BookMoreButton(registry_, book, row), 0, Qt::AlignVCenter);
  fill(actionsSlot_, row);
  // The note sits in a slot of its own but is refilled together with the actions, so both show the
  // same book.
  fill(noteSlot_, new transcription::TranscriptNote(registry_, book));
}

void BookPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The skeleton and the error do not use layout_, and showBody() measures for itself when the
  // body comes.
  if (shown_ != Shown::body) return;
  const BookLayout next = measure();
  // Dragging a window edge sends many resizes; only one that changes the measured layout goes
  // further.
  if (next == layout_) return;
  const bool shortChanged = next.isShort != layout_.isShort;
  layout_ = next;
  if (shortChanged) {
    // The gaps and the top padding follow the short class.
    showBody(*book_);
    return;
  }
  // With the short class unchanged, a new cover size or narrow flag affects the header alone, so
  // the tabs and the scroll page stay as they are.
  rebuildHeader();
}

void BookPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::PaletteChange || shown_ != Shown::body || !book_) return;
  // The header's and the chapter table's texts and fills take the theme's
  // colours when they are built: a switch of theme builds the body again,
  // keeping its tab, its editing and its scroll place.
  const bool dark = VnContext::vn(this).brightness == theme::Brightness::dark;
  // A palette change that keeps the brightness rebuilds nothing. showBody() stores the new
  // brightness, so a repeated event for the same switch stops here.
  if (dark != builtDark_) showBody(*book_);
}

}  // namespace vn::bookscreen
