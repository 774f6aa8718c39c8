// The progress step: the running batch row by row, the summary of what was
// added, needs a look or was skipped, the done view of one clean book and the
// outcome of a rescan that found nothing new.
#include <QBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>

#include <algorithm>

#include "desktop/features/add/dialog/add_controls.h"
#include "desktop/features/add/dialog/add_dialog_rules.h"
#include "desktop/features/add/dialog/add_review_editor.h"
#include "desktop/features/add/dialog/add_step_screen.h"
#include "desktop/features/transcription/start_flow.h"
#include "desktop/state/navigation.h"
#include "desktop/theme/vn_context.h"
#include "desktop/ui/covers/book_cover.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/paint/vn_icon.h"
#include "desktop/ui/kit/panes/vn_indicators.h"
#include "desktop/ui/kit/paint/vn_paint.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/platform/platform_caps.h"

namespace vn::add {

using batchimporter::BatchItem;
using batchimporter::BatchItemState;
using desktoptheme::VnContext;
using desktoptheme::VnTypeContext;
using Tone = AddText::Tone;

namespace {

// A widget with a box layout, which boxOf() hands back for adding to. Despite the name it also
// serves as a column when given TopToBottom.
QWidget* row(QWidget* parent, QBoxLayout::Direction direction = QBoxLayout::LeftToRight, int spacing = 10) {
  return addBox(parent, direction, spacing);
}

// The cover of a batch item: its title and author, and only a picture named
// like a cover.
covers::BookCover* batchCover(const BatchItem& item, qreal size, QWidget* parent) {
  // An item without an author yields an empty string here, which is passed on as no author at all.
  const QString author = batchRowAuthor(item);
  auto* cover = covers::makeRowCover(batchRowTitle(item), author.isEmpty() ? std::nullopt : std::optional<QString>(author),
                                     batchCoverPicture(item.candidate.images), std::nullopt, size, parent);
  cover->setFixedSize(static_cast<int>(size), static_cast<int>(size));
  return cover;
}

// Tiles of one width in rows that wrap to the width given, `gap` apart.
class TileWrap final : public QWidget {
 public:
  // Tiles sit in no Qt layout; this widget sets their geometry itself. The size policy must
  // announce height for width, or the surrounding layout would not ask for the height that goes
  // with the width it gives.
  TileWrap(int tileWidth, int gap, QWidget* parent) : QWidget(parent), tileWidth_(tileWidth), gap_(gap) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  void add(QWidget* tile) {
    tiles_.push_back(tile);
    tile->setParent(this);
    tile->setFixedWidth(tileWidth_);
    // Adding only tells the parent layout that the size hint changed. The tiles get their places
    // in resizeEvent(), so they should be added before the widget is first laid out, as summary()
    // does.
    updateGeometry();
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return place(width, false); }
  // Asks for three columns: tiles of 104 with gaps of 12 make 336. The minimum is a single column,
  // so the page can shrink down to one tile.
  QSize sizeHint() const override { return {tileWidth_ * 3 + gap_ * 2, heightForWidth(tileWidth_ * 3 + gap_ * 2)}; }
  QSize minimumSizeHint() const override { return {tileWidth_, heightForWidth(tileWidth_)}; }

 protected:
  // Runs the same pass that heightForWidth() uses, now with effect, so the height promised to the
  // layout and the rows drawn agree.
  void resizeEvent(QResizeEvent*) override { place(width(), true); }

 private:
  // The last tile in a row needs no gap after it, so one gap is added to the width before
  // dividing. With tiles of 104 and gaps of 12, 336 gives 348 / 116 = 3 columns and 335 gives 2.
  // The floor of 1 matters: place() steps by this number and would never end on 0.
  int columns(int width) const { return std::max(1, (width + gap_) / (tileWidth_ + gap_)); }
  // Lays the tiles out (when `apply`) and answers the height they take.
  int place(int width, bool apply) const {
    const int perRow = columns(width);
    int y = 0;
    for (size_t start = 0; start < tiles_.size(); start += perRow) {
      int rowHeight = 0;
      for (size_t i = start; i < std::min(tiles_.size(), start + perRow); ++i) {
        const int h = tiles_[i]->sizeHint().height();
        // A row is as high as its tallest tile; shorter ones keep their own height and line up at
        // the top.
        rowHeight = std::max(rowHeight, h);
        if (apply) tiles_[i]->setGeometry(static_cast<int>(i - start) * (tileWidth_ + gap_), y, tileWidth_, h);
      }
      y += rowHeight + gap_;
    }
    // Every row adds a gap, the last one too, so one is taken off again. Five tiles 140 high in
    // three columns make two rows: 140 + 12 + 140 + 12 - 12 = 292. Without tiles this would be
    // negative, hence the floor of 0.
    return std::max(0, y - gap_);
  }
  int tileWidth_;
  int gap_;
  // In the order added, which is the order shown. The tiles belong to this widget as Qt children;
  // the list does not delete them.
  std::vector<QWidget*> tiles_;
};

// Shows whichever progress state the add is in. It keeps no progress of its own: rebuild() makes
// all widgets from state_, and the buttons hand their work to the controller, the close callback
// or the navigation.
class ProgressStep final : public AddStepScreen {
 public:
  // The context must carry a registry, since the pointer is dereferenced here, and that registry
  // has to outlive the step.
  ProgressStep(const AddStepContext& context, QWidget* parent)
      : AddStepScreen(parent), context_(context), registry_(*context.registry) {
    setObjectName(QStringLiteral("progress-step"));
  }


 private:
  // Button handlers capture the shared pointer this returns and not the step, so a press can
  // change the state, and with it replace these widgets, without the handler reaching through the
  // step.
  std::shared_ptr<AddController> controller() const { return registry_.notifier(addControllerProvider); }

  void rebuild() override {
    // The old contents and their layout have to go first, because Qt refuses a second layout on
    // the same widget.
    clearWidget(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (const auto* importing = stateAs<AddImporting>(state_)) {
      importingView(column, *importing);
    } else if (const auto* done = stateAs<AddDone>(state_)) {
      // One clean book has neither a batch snapshot nor skipped books and gets the short view. A
      // single book with two others skipped goes to summary() with an empty snapshot; the last
      // argument, true, lets it still count that one book.
      if (!done->snapshot && done->skipped.empty()) {
        simpleDone(column, *done);
      } else {
        summary(column, done->snapshot.value_or(batchimporter::BatchSnapshot{}), done->skipped, done->askTranscribe, true);
      }
    } else if (const auto* summaryState = stateAs<AddSummary>(state_)) {
      // The two false arguments leave out the transcription question and the Open Library button.
      summary(column, summaryState->snapshot, summaryState->skipped, false, false);
    } else if (const auto* rescanned = stateAs<AddRescanned>(state_)) {
      rescannedView(column, *rescanned);
    }
  }

  // Rows one under the other with soft hairlines between them.
  static void addRows(QBoxLayout* lines, const std::vector<QWidget*>& rows, QWidget* page) {
    // Rules go before each row but the first, so three rows get two rules and an empty list gets
    // none.
    for (size_t i = 0; i < rows.size(); ++i) {
      if (i > 0) {
        auto* rule = new AddRule(true, page);
        rule->setObjectName(QStringLiteral("row-rule"));
        lines->addWidget(rule);
      }
      lines->addWidget(rows[i]);
    }
  }

  // Makes a label and names it when a key is given. With oneLine the text is cut to a single line;
  // messages that must be read in full leave it off.
  AddText* text(const QString& value, QWidget* parent, const QString& key = {}, Tone tone = Tone::primary,
                bool oneLine = false) {
    auto* t = new AddText(value, parent, tone, oneLine);
    if (!key.isEmpty()) t->setObjectName(key);
    return t;
  }

  QWidget* footer(const QString& note, QWidget* parent) {
    auto* bar = row(parent);
    bar->layout()->setContentsMargins(24, 12, 24, 12);
    auto* icon = new AddIcon(glyphs::folder, 18, bar, false, Tone::accent);
    icon->setObjectName(QStringLiteral("progress-footer-icon"));
    boxOf(bar)->addWidget(icon);
    // The note takes all the spare width, so buttons the caller adds afterwards end up at the
    // right edge.
    boxOf(bar)->addWidget(text(note, bar, QStringLiteral("progress-footer-note"), Tone::secondary, true), 1);
    return bar;
  }

  // Returns the scroll area and hands its page out through the pointer, with the layout ready for
  // boxOf(). The caller still has to put the area into its own column.
  QScrollArea* scroller(QWidget** page) {
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The page is resized to the width of the viewport and cannot be scrolled sideways, so its
    // contents have to wrap or be cut to fit.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    *page = new QWidget(scroll->viewport());
    auto* column = new QVBoxLayout(*page);
    column->setContentsMargins(compact_ ? 16 : 24, 16, compact_ ? 16 : 24, 16);
    column->setSpacing(8);
    // Qt wants the page's layout in place before setWidget(), which is why this comes last.
    scroll->setWidget(*page);
    return scroll;
  }

  void importingView(QVBoxLayout* column, const AddImporting& importing) {
    QWidget* page = nullptr;
    auto* scroll = scroller(&page);
    scroll->setObjectName(QStringLiteral("progress-list"));
    auto* lines = boxOf(page);
    page->setObjectName(QStringLiteral("add-working"));
    const auto& snapshot = importing.snapshot;
    // Without a snapshot there are no items to count, so n is 0 and the view falls back to the
    // title alone. Several being true therefore also proves that snapshot can be read below.
    const int n = snapshot ? static_cast<int>(snapshot->items.size()) : 0;
    const bool several = n > 1;
    // With 2 of 5 items finished this reads "Adding 2 of 5". A single title is joined on and not
    // put through arg(), so a percent sign in it stays as it is.
    const QString headline = several ? QStringLiteral("Adding %1 of %2").arg(std::clamp(snapshot->finishedCount(), 0, n)).arg(n)
                                     : QStringLiteral("Adding ") + importing.title;
    auto* title = text(headline, page, QStringLiteral("progress-headline"));
    title->setStyle(VnTypeContext::type(this).paneTitle());
    lines->addWidget(title);
    // The batch's own status line wins when it has text; a missing snapshot, a missing status or
    // an empty one gives the general sentence.
    const QString phase = snapshot && snapshot->status && !snapshot->status->isEmpty()
                              ? *snapshot->status
                              : QStringLiteral("Reading length, cover and chapters. The files stay where they are.");
    lines->addWidget(text(phase, page, QStringLiteral("progress-phase"), Tone::secondary));
    auto* bar = new kit::VnProgressBar(page);
    bar->setObjectName(QStringLiteral("progress-bar"));
    bar->setThickness(6);
    bar->setValue(snapshot ? snapshot->fraction() : 0.0);
    lines->addWidget(bar);
    std::vector<QWidget*> rows;
    if (snapshot) {
      for (const auto& item : snapshot->items) rows.push_back(batchRow(item, page));
    }
    // Skipped books follow the batch items, without the Add again button while the batch is still
    // running.
    for (const auto& book : importing.skipped) rows.push_back(skippedRow(book, page, false));
    addRows(lines, rows, page);
    lines->addStretch(1);
    column->addWidget(scroll, 1);
    column->addWidget(new AddRule(false, this));
    auto* bar2 = footer(QStringLiteral("Books show up in Library as they are added. You can close this."), this);
    auto controller = this->controller();
    // Stopping is offered only when there is more than one book; a single one shows just the
    // button below.
    if (several) {
      auto* stop = new kit::VnSecondaryButton(QStringLiteral("Stop adding"), bar2);
      stop->setObjectName(QStringLiteral("stop-adding"));
      stop->setAction([controller] { controller->cancelImport(); });
      boxOf(bar2)->addWidget(stop);
    }
    auto* keep = new kit::VnPrimaryButton(QStringLiteral("Keep adding in background"), bar2);
    keep->setObjectName(QStringLiteral("keep-adding"));
    // Only closes the dialog and does not touch the controller, so the import goes on. The
    // callback is copied into the handler because closing may take this step with it.
    keep->setAction([close = context_.close] {
      if (close) close();
    });
    boxOf(bar2)->addWidget(keep);
    column->addWidget(bar2);
  }

  // One line of the running batch: cover, title over author or error, then progress bar, status
  // and retry as they apply. The texts take the spare width and push the rest to the right.
  QWidget* batchRow(const BatchItem& item, QWidget* parent) {
    auto* r = row(parent);
    r->setObjectName(QStringLiteral("batch-row"));
    r->setMinimumHeight(56);
    auto* cover = batchCover(item, 40, r);
    cover->setObjectName(QStringLiteral("batch-cover"));
    boxOf(r)->addWidget(cover);
    auto* texts = row(r, QBoxLayout::TopToBottom, 2);
    boxOf(texts)->addWidget(text(batchRowTitle(item), texts, QStringLiteral("batch-title"), Tone::primary, true));
    const auto platform = registry_.read(platform::vnPlatformProvider);
    // The error stands in place of the author. A failed item that carries no error falls through
    // and shows its author like the others. The error may wrap over several lines, while title and
    // author are cut to one.
    if (item.state == BatchItemState::failed && item.error) {
      boxOf(texts)->addWidget(text(item.error->messageOn(platform), texts, QStringLiteral("batch-error"), Tone::danger));
    } else if (const QString author = batchRowAuthor(item); !author.isEmpty()) {
      boxOf(texts)->addWidget(text(author, texts, QStringLiteral("batch-author"), Tone::secondary, true));
    }
    boxOf(r)->addWidget(texts, 1);
    const RowStatus status = batchItemStatus(item);
    // The small bar belongs to items being worked on; the status text beside it is there for every
    // item.
    if (status.kind == StatusKind::progress) {
      auto* bar = new kit::VnProgressBar(r);
      bar->setThickness(4);
      bar->setFixedWidth(96);
      bar->setValue(status.fraction);
      boxOf(r)->addWidget(bar);
    }
    const Tone tone = status.kind == StatusKind::bad     ? Tone::danger
                      : status.kind == StatusKind::muted ? Tone::muted
                                                         : Tone::primary;
    // A tick goes before the words only for a good status; tone alone sets apart the bad and muted
    // ones.
    boxOf(r)->addWidget(text((status.kind == StatusKind::ok ? QString(QChar(0x2713)) + QLatin1Char(' ') : QString()) +
                                 status.shown(),
                             r, QStringLiteral("batch-status"), tone));
    retryButton(item, r);
    return r;
  }

  // Adds a button to the end of the row only for a failure that can be retried, and otherwise
  // leaves the row as it was. The error is checked for presence before it is asked, so the order
  // of the tests matters.
  void retryButton(const BatchItem& item, QWidget* r) {
    if (item.state != BatchItemState::failed || !item.error || !item.error->retryable()) return;
    auto* retry = new kit::VnTextButton(QStringLiteral("Retry"), r);
    // The item's id in the name tells the retry buttons of several rows apart.
    retry->setObjectName(QStringLiteral("retry-") + item.candidate.id);
    retry->setIcon(glyphs::refresh);
    auto controller = this->controller();
    // The id is copied because the item is a reference into a snapshot that may be replaced before
    // the button is pressed.
    retry->setOnPressed([controller, id = item.candidate.id] { diagnostics::runDetached(controller->retryBook(id)); });
    boxOf(r)->addWidget(retry);
  }

  QWidget* skippedRow(const SkippedBook& book, QWidget* parent, bool withAction) {
    auto* r = row(parent);
    r->setObjectName(QStringLiteral("skipped-row"));
    r->setMinimumHeight(56);
    // A skipped book may come without its item. The row then has no cover and an empty title, but
    // still gives the reason.
    if (book.item) {
      auto* cover = makeReviewCover(*book.item, 40, r);
      cover->setObjectName(QStringLiteral("skipped-cover"));
      boxOf(r)->addWidget(cover);
    }
    auto* texts = row(r, QBoxLayout::TopToBottom, 2);
    boxOf(texts)->addWidget(
        text(book.item ? book.item->title : QString(), texts, QStringLiteral("skipped-title"), Tone::muted, true));
    boxOf(texts)->addWidget(text(skipReasonText(book.reason), texts, QStringLiteral("skipped-reason"), Tone::muted));
    boxOf(r)->addWidget(texts, 1);
    // Only a duplicate or a book that was left out can be added again from here; other reasons
    // show no button.
    if (withAction &&
        (book.reason == review::SkipReason::duplicate || book.reason == review::SkipReason::leftOut)) {
      auto* again = new kit::VnTextButton(QStringLiteral("Add again"), r);
      again->setObjectName(QStringLiteral("add-again"));
      auto controller = this->controller();
      // Holds its own copy of the book, since the list it came from may be gone by the time of the
      // press.
      again->setOnPressed([controller, book] { diagnostics::runDetached(controller->addSkippedAgain(book)); });
      boxOf(r)->addWidget(again);
    }
    return r;
  }

  // The outcome page: headline, question, covers, items that need a look, skipped books, footer.
  // ask offers transcription; done marks the finished state, which brings the Open Library button
  // and the count for a book without a snapshot.
  void summary(QVBoxLayout* column, const batchimporter::BatchSnapshot& snapshot, const std::vector<SkippedBook>& skipped,
               bool ask, bool done) {
    QWidget* page = nullptr;
    auto* scroll = scroller(&page);
    scroll->setObjectName(QStringLiteral("summary-list"));
    page->setObjectName(QStringLiteral("add-summary"));
    auto* lines = boxOf(page);
    // Pointers into the snapshot, good only while this method runs. No handler below keeps one.
    std::vector<const BatchItem*> added, look;
    for (const auto& item : snapshot.items) {
      // The lists may overlap. A clean added item goes into the first only, a failed one into the
      // second only, and an added one with an issue, a duplicate or a note into both, so it counts
      // as added and still asks for a look.
      if (item.state == BatchItemState::done) added.push_back(&item);
      if (item.state != BatchItemState::done || !item.issues.empty() || item.duplicateOf || item.note)
        look.push_back(&item);
    }
    // A done state without a snapshot added its one book.
    const int addedCount = done && snapshot.items.empty() ? 1 : static_cast<int>(added.size());
    auto* top = row(page, QBoxLayout::LeftToRight, 12);
    auto* badge = addedCount > 0 ? new AddIcon(kit::icons::check, 32, top, true, Tone::accent)
                                 : new AddIcon(kit::icons::exclamation, 32, top, true, Tone::danger);
    badge->setObjectName(QStringLiteral("summary-badge"));
    auto* headline = text(addedHeadline(addedCount), top, QStringLiteral("summary-headline"));
    headline->setStyle(VnTypeContext::type(this).paneTitle());
    boxOf(top)->addWidget(headline);
    boxOf(top)->addWidget(badge);
    boxOf(top)->addStretch(1);
    lines->addWidget(top);
    // May come back empty, in which case no blank line is put on the page.
    const QString sentences = summaryLines(addedCount, static_cast<int>(skipped.size()));
    if (!sentences.isEmpty()) lines->addWidget(text(sentences, page, QStringLiteral("summary-lines"), Tone::secondary));

    auto controller = this->controller();
    // With nothing added there is nothing to transcribe, so the question is dropped even when
    // asked for.
    if (ask && addedCount > 0) {
      auto* box = row(page);
      box->setObjectName(QStringLiteral("ask-transcribe"));
      boxOf(box)->addWidget(text(QStringLiteral("Transcribe these books now? Read along needs a transcript. The app does "
                                                "one book at a time."),
                                 box, {}, Tone::primary),
                            1);
      auto* later = new kit::VnSecondaryButton(QStringLiteral("Later"), box);
      later->setObjectName(QStringLiteral("transcribe-later"));
      later->setAction([controller] { diagnostics::runDetached(controller->answerTranscribe(false)); });
      boxOf(box)->addWidget(later);
      auto* now = new kit::VnPrimaryButton(QStringLiteral("Transcribe now"), box);
      now->setObjectName(QStringLiteral("transcribe-now"));
      // The answer is worked through in a coroutine that may outlast this step. It gets a guarded
      // pointer as the place to ask from, and the registry as a plain pointer so that nothing is
      // read through this.
      QPointer<QWidget> self(this);
      services::Registry* registry = &registry_;
      now->setAction([controller, self, registry] {
        // The controller gets this callback along with the yes. For a book it is given, the
        // callback has confirmAndStart() ask and run start, and passes the answer back as a bool.
        AddController::StartOne startOne = [self, registry](repositories::Book book,
                                                            std::function<QCoro::Task<void>()> start) -> QCoro::Task<bool> {
          QCoro::Task<bool> confirming =
              transcription::confirmAndStart(self, *registry, book.duration, std::move(start), book.title);
          co_return co_await std::move(confirming);
        };
        diagnostics::runDetached(controller->answerTranscribe(true, std::move(startOne)));
      });
      boxOf(box)->addWidget(now);
      lines->addWidget(box);
    }
    if (!added.empty()) {
      // Caps the covers, not the count: 12 added books show 9 tiles, or 6 in the compact layout,
      // under a headline that still says 12.
      const size_t shownCount = std::min(added.size(), size_t(compact_ ? 6 : 9));
      const int width = compact_ ? 84 : 104;
      auto* covers = new TileWrap(width, 12, page);
      covers->setObjectName(QStringLiteral("summary-covers"));
      for (size_t i = 0; i < shownCount; ++i) {
        auto* tile = row(covers, QBoxLayout::TopToBottom, 6);
        tile->setObjectName(QStringLiteral("summary-tile"));
        auto* cover = batchCover(*added[i], width, tile);
        cover->setObjectName(QStringLiteral("summary-cover-art"));
        boxOf(tile)->addWidget(cover);
        auto* t = text(batchRowTitle(*added[i]), tile, QStringLiteral("summary-cover"));
        t->setWordWrap(true);
        // Leaves room for two lines and 2 pixels more, so a line spacing of 16 gives 34. A longer
        // title is cut off there and cannot make its whole row of tiles taller.
        t->setMaximumHeight(2 * t->fontMetrics().lineSpacing() + 2);
        boxOf(tile)->addWidget(t);
        covers->add(tile);
      }
      lines->addWidget(covers);
    }
    if (!look.empty()) {
      lines->addWidget(text(QStringLiteral("Needs a look, %1").arg(look.size()), page, QStringLiteral("needs-look")));
      const auto platform = registry_.read(platform::vnPlatformProvider);
      for (const BatchItem* item : look) {
        auto* r = row(page);
        r->setObjectName(QStringLiteral("trouble-row"));
        auto* texts = row(r, QBoxLayout::TopToBottom, 2);
        // A title set on the item comes before the one found with the candidate.
        boxOf(texts)->addWidget(text(item->title.value_or(item->candidate.title), texts, {}, Tone::primary, true));
        // An item the batch skipped is listed by title alone, without any message.
        if (item->state != BatchItemState::skipped) {
          const Tone tone = item->state == BatchItemState::failed ? Tone::danger : Tone::muted;
          // An item can have several messages, one line each: the failure or stop first, then its
          // issues, the duplicate hint and the note. An added item with two issues and a duplicate
          // gets three lines, all muted, since only a failure is shown in the danger tone.
          QStringList messages;
          if (item->state == BatchItemState::failed && item->error) messages << item->error->messageOn(platform);
          if (item->state == BatchItemState::cancelled) messages << QStringLiteral("Stopped before it was added.");
          for (const auto& issue : item->issues) messages << issue.toException().messageOn(platform);
          if (item->duplicateOf) messages << QStringLiteral("This looks like a book that is already in your library.");
          if (item->state == BatchItemState::done && item->note) messages << *item->note;
          for (const auto& m : messages) boxOf(texts)->addWidget(text(m, texts, QStringLiteral("trouble-line"), tone));
        }
        boxOf(r)->addWidget(texts, 1);
        retryButton(*item, r);
        lines->addWidget(r);
      }
    }
    if (!skipped.empty()) {
      lines->addWidget(text(QStringLiteral("Skipped, %1").arg(skipped.size()), page, QStringLiteral("skipped-heading")));
      std::vector<QWidget*> rows;
      // Here the batch is over, so the rows may offer Add again.
      for (const auto& book : skipped) rows.push_back(skippedRow(book, page, true));
      addRows(lines, rows, page);
    }
    lines->addStretch(1);
    column->addWidget(scroll, 1);
    column->addWidget(new AddRule(false, this));
    auto* bar = footer(QStringLiteral("Files stay where they are."), this);
    auto* more = new kit::VnSecondaryButton(QStringLiteral("Add more"), bar);
    more->setObjectName(QStringLiteral("add-more"));
    // Goes through reset() and leaves the dialog open for the next add.
    more->setAction([controller] { controller->reset(); });
    boxOf(bar)->addWidget(more);
    if (done) {
      auto* library = new kit::VnPrimaryButton(QStringLiteral("Open Library"), bar);
      library->setObjectName(QStringLiteral("open-library"));
      library->setAction([this] {
        // Closing may destroy this step, and registry_ with it. The registry's address is
        // therefore taken beforehand, and after close() only that local pointer is used.
        auto* registry = &registry_;
        if (context_.close) context_.close();
        registry->notifier(state::navigationProvider)->go(state::Destination::library);
      });
      boxOf(bar)->addWidget(library);
    }
    column->addWidget(bar);
  }

  // Makes a full-height view with a stretch at the top. The caller must add a matching stretch
  // after its last line; the two share the spare height and keep the lines in the middle.
  QWidget* centredColumn(QVBoxLayout* column, const QString& key) {
    auto* view = new QWidget(this);
    view->setObjectName(key);
    auto* lines = new QVBoxLayout(view);
    lines->setSpacing(12);
    lines->addStretch(1);
    column->addWidget(view, 1);
    return view;
  }

  // The short view for one book added with nothing to report. Its texts come from the book in the
  // state, as there is no batch item to read.
  void simpleDone(QVBoxLayout* column, const AddDone& done) {
    auto* view = centredColumn(column, QStringLiteral("add-done"));
    auto* lines = boxOf(view);
    auto* tick = text(QString(QChar(0x2713)), view, {}, Tone::accent);
    tick->setAlignment(Qt::AlignCenter);
    lines->addWidget(tick);
    auto* headline = text(QStringLiteral("Added ") + done.book.title, view, QStringLiteral("done-headline"));
    headline->setStyle(VnTypeContext::type(this).paneTitle());
    headline->setAlignment(Qt::AlignCenter);
    lines->addWidget(headline);
    auto* line = text(QStringLiteral("Find it in Library, marked New."), view, {}, Tone::secondary);
    line->setAlignment(Qt::AlignCenter);
    lines->addWidget(line);
    auto* buttons = row(view);
    // Equal stretches before and after the buttons keep the pair in the middle.
    boxOf(buttons)->addStretch(1);
    auto* open = new kit::VnPrimaryButton(QStringLiteral("Open book"), buttons);
    open->setObjectName(QStringLiteral("open-book"));
    // Takes the registry before closing for the same reason as Open Library, and carries the
    // book's id by value because the state it came from may be gone. The dialog closes first, then
    // the book's page opens on its chapters.
    open->setAction([this, id = done.book.id] {
      auto* registry = &registry_;
      if (context_.close) context_.close();
      registry->notifier(state::navigationProvider)->push(state::BookRoute{id, state::BookTab::chapters});
    });
    boxOf(buttons)->addWidget(open);
    auto* another = new kit::VnSecondaryButton(QStringLiteral("Add another"), buttons);
    another->setObjectName(QStringLiteral("add-another"));
    auto controller = this->controller();
    another->setAction([controller] { controller->reset(); });
    boxOf(buttons)->addWidget(another);
    boxOf(buttons)->addStretch(1);
    lines->addWidget(buttons);
    lines->addStretch(1);
  }

  void rescannedView(QVBoxLayout* column, const AddRescanned& rescanned) {
    auto* view = centredColumn(column, QStringLiteral("add-rescanned"));
    auto* lines = boxOf(view);
    // Both lines are worked out from the rescan result by rescannedTexts(); this view only lays
    // them out.
    const RescannedTexts texts = rescannedTexts(rescanned.result);
    auto* headline = text(texts.headline, view, QStringLiteral("rescanned-headline"));
    headline->setStyle(VnTypeContext::type(this).paneTitle());
    headline->setAlignment(Qt::AlignCenter);
    lines->addWidget(headline);
    auto* line = text(texts.text, view, QStringLiteral("rescanned-text"), Tone::secondary);
    line->setAlignment(Qt::AlignCenter);
    lines->addWidget(line);
    auto* doneButton = new kit::VnSecondaryButton(QStringLiteral("Done"), view);
    doneButton->setObjectName(QStringLiteral("rescanned-done"));
    auto controller = this->controller();
    // Resets the add and does not call the close callback, unlike the buttons that lead out to the
    // library or a book.
    doneButton->setAction([controller] { controller->reset(); });
    auto* buttons = row(view);
    boxOf(buttons)->addStretch(1);
    boxOf(buttons)->addWidget(doneButton);
    boxOf(buttons)->addStretch(1);
    lines->addWidget(buttons);
    lines->addStretch(1);
  }

  // A copy, so the close callback it holds stays good even if the caller's context does not.
  // registry_ refers to the registry this context points to.
  AddStepContext context_;
  services::Registry& registry_;
};

}  // namespace

// ProgressStep is local to this source, so this is the way to create one. The parent given owns
// the result.
AddStepScreen* makeProgressStep(const AddStepContext& context, QWidget* parent) {
  return new ProgressStep(context, parent);
}

}  // namespace vn::add
