// The chapter edit list, its rows, their menu and the two dialogs.
#include "desktop/features/book/manage/chapter_edit_list.h"

#include "desktop/data/repositories/app_providers.h"
#include "desktop/services/book/manage/book_actions.h"
#include "desktop/features/book/manage/manage_copy.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_type.h"
#include "desktop/ui/formatting/format.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/layout/clear_layout.h"
#include "desktop/ui/kit/layout/lazy_rows.h"
#include "desktop/ui/kit/motion/motion_effects.h"
#include "desktop/ui/kit/overlays/vn_popups.h"
#include "desktop/ui/kit/overlays/vn_toast.h"
#include "desktop/ui/kit/paint/vn_paint.h"
#include "desktop/ui/kit/panes/vn_panes.h"
#include "desktop/ui/kit/text/vn_fields.h"
#include "desktop/ui/kit/text/vn_text.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/diagnostics/ignored_failure.h"
#include "shared/core/platform/platform_caps.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vn::bookmanage {

using desktoptheme::VnContext;
using desktoptheme::VnTypeContext;
using repositories::TranscriptStatus;

namespace {

constexpr int kMenuWidth = 240;
constexpr int kPlaceholderHeight = 20;
constexpr int kPlaceholderRadius = 8;
constexpr int kRowRadius = 8;
// The least width of the number column; setChapter widens it when the chapter count has more
// digits than fit.
constexpr int kNumberWidth = 28;
constexpr kit::VnIcon kHandleIcon{0x2261};   // three lines
constexpr kit::VnIcon kMoreIcon{0x22EF};     // more
constexpr kit::VnIcon kRenameIcon{0x270E};
constexpr kit::VnIcon kUpIcon{0x2191};
constexpr kit::VnIcon kDownIcon{0x2193};
constexpr kit::VnIcon kRemoveIcon{0x2715};

// These texts serve twice: as menu labels and as the names of the accessibility actions. doAction
// compares against them, so a row must offer exactly the strings it later tests for.
const QString kMoveUp = QStringLiteral("Move up");
const QString kMoveDown = QStringLiteral("Move down");
const QString kRemove = QStringLiteral("Remove from book");

// Rethrows the stored exception to find its type. Only a ChapterEditException brings its own
// message to the user; anything else gets the general text. The pointer must not be null, since
// rethrowing a null one is undefined, so callers come here only after a catch has filled it.
QString failureText(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const ChapterEditException& e) {
    return e.message();
  } catch (...) {
    return QStringLiteral("Try again.");
  }
}

void failureToast(QWidget* context, const QString& title, std::exception_ptr failure) {
  kit::VnToastOptions options;
  options.error = true;
  options.message = failureText(failure);
  kit::showVnToast(context, title, options);
}

// The handle: dragging the row starts only here.
class Handle final : public QWidget {
 public:
  explicit Handle(ChapterEditRow* row) : QWidget(row), row_(row) {
    setFixedSize(ChapterEditRow::kHandle, ChapterEditRow::kHandle);
    setCursor(Qt::OpenHandCursor);
    setToolTip(QStringLiteral("Drag to reorder"));
  }
  // Called without a test for emptiness, so all three must be set before the first mouse press
  // reaches the handle; the row's constructor does that. The points they pass are in global
  // coordinates.
  std::function<void()> begin;
  std::function<void(QPoint)> move, end;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    kit::paintIcon(p, kHandleIcon, rect(), 16, VnContext::vn(this).textMuted);
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    dragging_ = true;
    setCursor(Qt::ClosedHandCursor);
    begin();
    e->accept();
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    // Moves count only after a left press on this handle; other moves go on to the base class.
    if (!dragging_) return QWidget::mouseMoveEvent(e);
    move(e->globalPosition().toPoint());
    e->accept();
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (!dragging_ || e->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(e);
    // The flag and the cursor are put back before the callback runs, so that nothing here uses the
    // handle after the drop.
    dragging_ = false;
    setCursor(Qt::OpenHandCursor);
    auto done = end;  // the drop may rebuild the rows
    done(e->globalPosition().toPoint());
  }

 private:
  ChapterEditRow* row_;
  bool dragging_ = false;
};

// The exclamation sign of the load failure, in the error colour.
class ErrorSign final : public QWidget {
 public:
  explicit ErrorSign(QWidget* parent) : QWidget(parent) { setFixedSize(20, 20); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    kit::paintIcon(p, kit::icons::warning, rect(), 16, VnContext::vn(this).danger);
  }
};

// The row's accessibility actions, offered to assistive technology.
class RowAccessible final : public QAccessibleWidget {
 public:
  explicit RowAccessible(ChapterEditRow* row) : QAccessibleWidget(row, QAccessible::ListItem), row_(row) {}
  // Asked of the row on each call, so the list follows the chapter's position and the current
  // locks, after the actions Qt offers itself.
  QStringList actionNames() const override { return QAccessibleWidget::actionNames() + row_->actionNames(); }
  void doAction(const QString& name) override {
    // The row's own names come first; any other name belongs to Qt's set and is passed on.
    if (row_->actionNames().contains(name)) return row_->doAction(name);
    QAccessibleWidget::doAction(name);
  }

 private:
  ChapterEditRow* row_;
};

// Qt offers every object that needs an accessible interface to this factory. Returning null for
// anything but a row lets Qt go on to its other factories.
QAccessibleInterface* rowAccessibleFactory(const QString&, QObject* object) {
  if (auto* row = dynamic_cast<ChapterEditRow*>(object)) return new RowAccessible(row);
  return nullptr;
}

void installRowAccessibility() {
  // The initializer of a function-local static runs once, so opening several lists still installs
  // a single factory.
  static const bool installed = [] {
    QAccessible::installFactory(rowAccessibleFactory);
    return true;
  }();
  (void)installed;
}

}  // namespace

// One chapter that shares its file is enough to lock the whole book, and this is tested before the
// count: two chapters marked inside one file get the shared-file note, not the right to reorder. A
// single chapter with its own file, and also an empty list, gets the note that one chapter must
// stay.
ChapterEditRules ChapterEditRules::of(const std::vector<ManagedChapter>& chapters) {
  const bool shared = std::any_of(chapters.begin(), chapters.end(), [](const ManagedChapter& c) { return c.sharesFile; });
  if (shared) {
    return {false, false,
            QStringLiteral("These chapters are marks inside one audio file. You can rename them, but not reorder or "
                           "remove them.")};
  }
  if (chapters.size() > 1) return {true, true, std::nullopt};
  return {false, false, QStringLiteral("A book keeps at least one chapter.")};
}

// ---- the list ----

ChapterEditList::ChapterEditList(services::Registry& registry, repositories::Book book, QWidget* parent)
    : QWidget(parent), registry_(registry), book_(std::move(book)) {
  setObjectName(QStringLiteral("chapter-edit-list"));
  installRowAccessibility();
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  const auto follow = [this](const services::AsyncValue<std::optional<repositories::TranscriptionJob>>& job) {
    // A provider without a value yet and a book without a job both come out as nullopt, which
    // transcribing() reads as unlocked.
    const auto status = job.value && *job.value ? std::optional((*job.value)->status) : std::nullopt;
    // Job updates that leave the status alone stop here and do not touch the rows.
    if (status == jobStatus_) return;
    jobStatus_ = status;
    // Before the chapters have arrived the status is only stored; the note and the rows take it
    // into account once they are made.
    if (chapters_) showChapters();
  };
  registry_.watch(repositories::transcriptionJobProvider(book_.id), this, follow);
  // The current value is also read directly, so that a job already under way when the list opens
  // sets the locks before anything is shown.
  follow(registry_.read(repositories::transcriptionJobProvider(book_.id)));
  showState();
  load();
}

ChapterEditList::~ChapterEditList() = default;

// Searches by id because positions shift when chapters are reordered. The result can be null, for
// an unknown id or before the rows exist, and callers must test it.
ChapterEditRow* ChapterEditList::rowOf(const QString& chapterId) const {
  if (!chapters_ || !list_) return nullptr;
  for (std::size_t i = 0; i < chapters_->size(); ++i) {
    if ((*chapters_)[i].id == chapterId) return dynamic_cast<ChapterEditRow*>(list_->row(int(i)));
  }
  return nullptr;
}

// A queued or paused job locks the order just as a running one does. No job, or a job in any other
// state, leaves it free.
bool ChapterEditList::transcribing() const {
  return jobStatus_ == TranscriptStatus::queued || jobStatus_ == TranscriptStatus::running ||
         jobStatus_ == TranscriptStatus::paused;
}

bool ChapterEditList::canReorder() const {
  return chapters_ && ChapterEditRules::of(*chapters_).canReorder && !transcribing();
}

bool ChapterEditList::canRemove() const {
  return chapters_ && ChapterEditRules::of(*chapters_).canRemove && !transcribing();
}

// Reads chapters_ without a test, so it may be called only once they are loaded. The note of the
// book's rules wins over the transcription lock, and the lock over the usual hint: a book of one
// chapter that is being transcribed still shows the one-chapter note.
QString ChapterEditList::noteText() const {
  if (const auto note = ChapterEditRules::of(*chapters_).note) return *note;
  if (transcribing()) return ManageCopy::transcribingLock(jobStatus_ == TranscriptStatus::paused);
  return QStringLiteral("Drag the handle, or press Alt with Up or Down, to reorder. Click a title to rename it.");
}

void ChapterEditList::load() {
  // Everything the coroutine needs is passed as a parameter. Parameters are copied into the
  // coroutine frame, while captures would stay in the lambda object, which is gone when load()
  // returns at the first suspension.
  auto run = [](QPointer<ChapterEditList> self, services::Registry* registry, QString bookId) -> QCoro::Task<void> {
    std::optional<std::vector<ManagedChapter>> loaded;
    try {
      auto actions = registry->read(bookActionsProvider);
      QCoro::Task<std::vector<ManagedChapter>> loading = actions->chapters(bookId);
      loaded = co_await std::move(loading);
    } catch (...) {
      diagnostics::ignoreFailure("book.chapters.load");
    }
    // The list may have been destroyed during the wait; from here on self is needed.
    if (!self) co_return;
    if (!loaded) {
      // A later reload that fails keeps what is shown.
      if (!self->chapters_) {
        self->loadFailed_ = true;
        self->showState();
      }
      co_return;
    }
    // True for the first success, including one after a failed try, when the placeholders or the
    // error must give way to the rows. Later loads go through showChapters, which keeps the built
    // widgets.
    const bool first = !self->chapters_;
    self->chapters_ = std::move(loaded);
    self->loadFailed_ = false;
    if (first) {
      self->showState();
    } else {
      self->showChapters();
    }
  };
  diagnostics::runDetached(run(QPointer<ChapterEditList>(this), &registry_, book_.id));
}

// Replaces the whole content with one of three views: placeholders while nothing is loaded, an
// error with a retry, or the note and the rows. The choice rests on chapters_ and loadFailed_
// alone, so both must be set before the call.
void ChapterEditList::showState() {
  if (content_) {
    content_->hide();
    // Deleted later, not at once, because the retry button calls this method from its own press
    // handler and lives inside this widget.
    content_->deleteLater();
  }
  // Both point into the content that is going away. Other methods take a null list_ to mean that
  // no rows are shown.
  list_ = nullptr;
  note_ = nullptr;
  const auto type = VnTypeContext::type(this);
  if (!chapters_ && !loadFailed_) {
    auto* bars = new QWidget;
    auto* col = new QVBoxLayout(bars);
    col->setContentsMargins(0, 8, 0, 8);
    col->setSpacing(12);
    for (int i = 0; i < kPlaceholders; ++i) col->addWidget(new kit::Skeleton(std::nullopt, kPlaceholderHeight, kPlaceholderRadius));
    content_ = new kit::SkeletonScope(bars, this);
    content_->setObjectName(QStringLiteral("chapter-edit-loading"));
  } else if (!chapters_) {
    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("chapter-edit-error"));
    auto* row = new QHBoxLayout(content_);
    row->setContentsMargins(0, 8, 0, 8);
    row->setSpacing(8);
    row->addWidget(new ErrorSign(content_));
    row->addWidget(kit::makeStyledLabel(QStringLiteral("Chapters didn't load."), type.body(), content_));
    auto* again = new kit::VnTextButton(QStringLiteral("Try again"), content_);
    again->setObjectName(QStringLiteral("chapter-edit-retry"));
    again->setOnPressed([this] {
      // With the flag cleared, showState shows the placeholders again while the new load runs.
      loadFailed_ = false;
      showState();
      load();
    });
    row->addWidget(again);
    row->addStretch(1);
  } else {
    content_ = new QWidget(this);
    auto* col = new QVBoxLayout(content_);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    auto* note = kit::makeStyledLabel(QString(), type.helper(), content_, true);
    note->setObjectName(QStringLiteral("chapter-edit-note"));
    note_ = note;
    col->addWidget(note);
    // Each row is made as it comes into view, from the chapters as they
    // stand then.
    list_ = new kit::LazyRows(
        ChapterEditRow::kHeight,
        [this](int i, QWidget* parent) -> QWidget* {
          // The index is used unchecked, so the row count given to the list must match chapters_;
          // showChapters brings the two together after each change.
          auto* row = new ChapterEditRow(this, parent);
          row->setChapter((*chapters_)[std::size_t(i)], i, int(chapters_->size()), canReorder(), canRemove());
          return row;
        },
        content_);
    list_->setObjectName(QStringLiteral("chapter-edit-rows"));
    col->addWidget(list_);
  }
  column_->addWidget(content_);
  content_->show();
  // The new list has no rows and the note no text until this call fills them.
  if (chapters_) showChapters();
}

// Brings the note and the rows in line with chapters_ and the job status. Call it after every
// change to either; it does nothing while no rows are shown.
void ChapterEditList::showChapters() {
  if (!chapters_ || !list_) return;
  if (auto* note = qobject_cast<QLabel*>(note_.data())) note->setText(noteText());
  const int count = int(chapters_->size());
  // A changed count, such as 11 after one of 12 chapters was removed, is left to setCount and the
  // row builder above. Only an equal count goes on to the update in place.
  if (list_->count() != count) {
    list_->setCount(count);
    return;
  }
  // The same number of rows: the built ones take their new chapter in place,
  // so the row that has the focus keeps it.
  const bool reorderable = canReorder();
  const bool removable = canRemove();
  // Rows that are not built need nothing here: the builder reads the current chapters when they
  // come into view.
  for (const int i : list_->built()) {
    if (auto* row = dynamic_cast<ChapterEditRow*>(list_->row(i)))
      row->setChapter((*chapters_)[std::size_t(i)], i, count, reorderable, removable);
  }
}

// Lets mouse input pass the rows by and dims them while a removal runs. Without a list only the
// flag is stored.
void ChapterEditList::setBusy(bool busy) {
  busy_ = busy;
  if (!list_) return;
  list_->setAttribute(Qt::WA_TransparentForMouseEvents, busy);
  if (busy) {
    auto* dim = new QGraphicsOpacityEffect(list_);
    dim->setOpacity(kBusyOpacity);
    // The widget takes ownership of the effect and deletes it when another effect, or null, is
    // set, so there is nothing to free here.
    list_->setGraphicsEffect(dim);
  } else {
    list_->setGraphicsEffect(nullptr);
  }
}

// Runs a change through the queue and reloads the chapters after the last one waiting. With two
// quick moves pending_ goes 1, 2, 1, 0, so the reload starts once, at 0, and not between them,
// when it could bring back an order that lacks the second move.
void ChapterEditList::enqueue(std::function<QCoro::Task<void>()> change) {
  ++pending_;
  auto run = [](storage::AsyncQueue queue, std::function<QCoro::Task<void>()> change,
                QPointer<ChapterEditList> self) -> QCoro::Task<void> {
    // Catching everything here keeps the countdown below reachable. If a failure skipped it,
    // pending_ would stay above zero and the list would not reload after later changes.
    try {
      QCoro::Task<void> running = queue.run<void>(std::move(change));
      co_await std::move(running);
    } catch (...) {
      // Each change shows its own failure.
      diagnostics::ignoreFailure("book.chapters.change");
    }
    if (!self) co_return;
    if (--self->pending_ == 0) self->load();
  };
  // The coroutine gets its own copy of the queue handle and a guarded pointer, so it does not
  // reach through the list while a change runs.
  diagnostics::runDetached(run(queue_, std::move(change), QPointer<ChapterEditList>(this)));
}

// Here to is the index the chapter has afterwards, not a gap between rows. The new order is shown
// at once and stored behind it; should storing fail, the reload that follows in enqueue shows the
// stored order again. Equal or out-of-range positions are ignored, so callers may pass position -
// 1 for the first row.
void ChapterEditList::reorder(int from, int to, bool withFocus) {
  if (!chapters_ || from == to || to < 0 || to >= int(chapters_->size()) || from < 0 ||
      from >= int(chapters_->size())) {
    return;
  }
  std::vector<ManagedChapter> next = *chapters_;
  ManagedChapter moved = next[std::size_t(from)];
  // Erase first, then insert at the final index. Moving A from 0 to 2 in A B C D gives B C D, then
  // B C A D.
  next.erase(next.begin() + from);
  next.insert(next.begin() + to, moved);
  QStringList order;
  // The index of each chapter is made to match its new place, and the ids are collected as the
  // complete order, which is what gets stored rather than the single move.
  for (std::size_t i = 0; i < next.size(); ++i) {
    next[i].index = int(i);
    order << next[i].id;
  }
  chapters_ = std::move(next);
  showChapters();
  services::Registry* registry = &registry_;
  const QString bookId = book_.id;
  QPointer<ChapterEditList> self(this);
  // The registry and the book id are captured on their own, so the order is still stored when the
  // list closes in the meantime; self serves only the toast.
  enqueue([registry, bookId, order, self]() -> QCoro::Task<void> {
    std::exception_ptr failure;
    try {
      auto actions = registry->read(bookActionsProvider);
      QCoro::Task<ChapterEditResult> reordering = actions->reorderChapters(bookId, order);
      co_await std::move(reordering);
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure && self) failureToast(self, QStringLiteral("Couldn't change the order"), failure);
  });
  // Rows keep their place and swap their chapters, so the focused widget now shows a neighbour.
  // The focus has to move to the row that holds the moved chapter, found by id once the event loop
  // has come round.
  if (withFocus) {
    const QString id = moved.id;
    QTimer::singleShot(0, this, [this, id] {
      if (auto* row = rowOf(id)) row->setFocus(Qt::OtherFocusReason);
    });
  }
}

void ChapterEditList::rename(int position) {
  if (!chapters_ || position < 0 || position >= int(chapters_->size())) return;
  // A copy, because chapters_ may be replaced by a reload while the dialog is open.
  const ManagedChapter chapter = (*chapters_)[std::size_t(position)];
  auto run = [](QPointer<ChapterEditList> self, ManagedChapter chapter, int position) -> QCoro::Task<void> {
    auto* dialog = new RenameChapterDialog(chapter, position);
    QCoro::Task<std::optional<QString>> asking = libraryscreen::showLibraryDialog(self.data(), dialog);
    const std::optional<QString> answer = co_await std::move(asking);
    // No answer means the dialog was dismissed.
    if (!self || !answer) co_return;
    const QString title = answer->trimmed();
    // A blank title and one that is the same after trimming change nothing and store nothing.
    if (title.isEmpty() || title == chapter.title || !self->chapters_) co_return;
    // Matched by id, not by position, as the order may have changed during the dialog. The new
    // title is shown before it is stored.
    for (ManagedChapter& c : *self->chapters_) {
      if (c.id == chapter.id) c.title = title;
    }
    self->showChapters();
    services::Registry* registry = &self->registry_;
    const QString bookId = self->book_.id;
    self->enqueue([registry, bookId, id = chapter.id, title, self]() -> QCoro::Task<void> {
      std::exception_ptr failure;
      try {
        auto actions = registry->read(bookActionsProvider);
        QCoro::Task<void> renaming = actions->renameChapter(bookId, id, title);
        co_await std::move(renaming);
      } catch (...) {
        failure = std::current_exception();
      }
      if (failure && self) failureToast(self, QStringLiteral("Couldn't rename the chapter"), failure);
    });
    // The dialog took the focus; it goes back to the chapter's row wherever that row is now.
    if (auto* row = self->rowOf(chapter.id)) row->setFocus(Qt::OtherFocusReason);
  };
  diagnostics::runDetached(run(QPointer<ChapterEditList>(this), chapter, position));
}

// Unlike a move, a removal is not shown ahead of time: the row stays, dimmed with the others,
// until the stored chapters are loaded again.
void ChapterEditList::remove(int position) {
  if (!chapters_ || position < 0 || position >= int(chapters_->size())) return;
  const ManagedChapter chapter = (*chapters_)[std::size_t(position)];
  auto run = [](QPointer<ChapterEditList> self, ManagedChapter chapter) -> QCoro::Task<void> {
    auto* dialog = new RemoveChapterDialog(chapter, self->registry_.read(platform::vnPlatformProvider));
    QCoro::Task<std::optional<bool>> asking = libraryscreen::showLibraryDialog(self.data(), dialog);
    const std::optional<bool> answer = co_await std::move(asking);
    // Covers both Cancel and a dialog closed without an answer.
    if (!self || answer != true) co_return;
    self->setBusy(true);
    services::Registry* registry = &self->registry_;
    const QString bookId = self->book_.id;
    self->enqueue([registry, bookId, chapter, self]() -> QCoro::Task<void> {
      std::exception_ptr failure;
      std::optional<ChapterEditResult> result;
      try {
        auto actions = registry->read(bookActionsProvider);
        QCoro::Task<ChapterEditResult> removing = actions->removeChapter(bookId, chapter.id);
        result = co_await std::move(removing);
      } catch (...) {
        failure = std::current_exception();
      }
      // The removal itself does not need the list; the toasts and the busy state below do.
      if (!self) co_return;
      // The result is empty only when the catch above ran, so failure is set whenever the other
      // branch uses it.
      if (result) {
        kit::VnToastOptions options;
        options.tone = kit::VnToastTone::success;
        options.message = ManageCopy::removedMessage(*result).value_or(QString());
        kit::showVnToast(self, ManageCopy::removedToast(*result, chapter.title), options);
      } else {
        failureToast(self, QStringLiteral("Couldn't remove the chapter"), failure);
      }
      // Reached after success and after failure alike, so the rows do not stay blocked.
      self->setBusy(false);
    });
  };
  diagnostics::runDetached(run(QPointer<ChapterEditList>(this), chapter));
}

void ChapterEditList::focusRow(int position) {
  // The clamp below needs at least one chapter, since its upper bound would otherwise be -1.
  if (!chapters_ || chapters_->empty()) return;
  // Going past an end stays there: in a list of five, Down on row 4 asks for 5 and gets 4.
  const int at = std::clamp(position, 0, int(chapters_->size()) - 1);
  // The target may be out of view and not built yet, so it is revealed rather than looked up.
  if (QWidget* row = list_ ? list_->reveal(at) : nullptr) row->setFocus(Qt::TabFocusReason);
}

// Returns true when the key is used up; on false the row hands it to the base class. The order of
// the tests matters: moves with Alt, then other modifiers, then navigation, then actions.
bool ChapterEditList::onKey(int position, QKeyEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  // Arrow keys can carry the keypad modifier, on the number pad and on macOS, and would then fail
  // the exact comparison with Alt.
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  const int key = event->key();
  const bool editable = canReorder() || canRemove();
  if (mods == Qt::AltModifier && (key == Qt::Key_Up || key == Qt::Key_Down)) {
    // While reordering is locked the keys are still used up, they just move nothing. At the ends
    // reorder ignores the target.
    if (canReorder() && editable) reorder(position, position + (key == Qt::Key_Up ? -1 : 1), true);
    return true;
  }
  // Shift is not in this set, so with Shift held the keys below act as they do alone.
  if (mods & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier)) return false;
  switch (key) {
    case Qt::Key_Up:
      focusRow(position - 1);
      return true;
    case Qt::Key_Down:
      focusRow(position + 1);
      return true;
    case Qt::Key_Home:
      focusRow(0);
      return true;
    case Qt::Key_End:
      focusRow(chapters_ ? int(chapters_->size()) - 1 : 0);
      return true;
    default:
      break;
  }
  // Placed after navigation on purpose of effect: a held arrow key keeps walking through the rows,
  // but a held Enter or Delete opens one dialog, not one for each repeat.
  if (event->isAutoRepeat()) return false;
  if (key == Qt::Key_F2 || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
    rename(position);
    return true;
  }
  // Renaming is allowed under every rule, while Delete needs canRemove; otherwise the key goes on
  // unused.
  if (key == Qt::Key_Delete && canRemove()) {
    remove(position);
    return true;
  }
  return false;
}

// Without a point the menu is placed by the row's options button; a right click passes the global
// position of the pointer.
void ChapterEditList::openMenu(int position, std::optional<QPoint> at) {
  ChapterEditRow* row = chapters_ && position >= 0 && position < int(chapters_->size())
                            ? rowOf((*chapters_)[std::size_t(position)].id)
                            : nullptr;
  if (!row) return;
  const int count = int(chapters_->size());
  // The end rows lose one direction: of three chapters, position 0 offers only Move down and
  // position 2 only Move up.
  const bool up = canReorder() && position > 0;
  const bool down = canReorder() && position < count - 1;
  const bool removable = canRemove();
  QPointer<ChapterEditList> self(this);
  // The items need the popup to close it, but the popup is known only when openVnFlyout returns.
  // They share this holder instead, which is filled then; the inner guarded pointer turns null if
  // the popup is destroyed first.
  auto menu = std::make_shared<QPointer<QWidget>>();
  auto item = [menu, self](QWidget* parent, kit::VnIcon icon, const QString& label, const QString& shortcut,
                           bool danger, std::function<void(ChapterEditList*)> action) {
    auto* entry = new kit::VnMenuItem(icon, label, parent);
    entry->setShortcut(shortcut);
    entry->setDanger(danger);
    entry->setOnPressed([menu, self, action] {
      // The menu closes first; the action runs once it has gone.
      if (*menu) (*menu)->close();
      QTimer::singleShot(0, [self, action] {
        // The list may be gone by the time the timer fires.
        if (self) action(self);
      });
    });
    return entry;
  };
  *menu = kit::openVnFlyout(
      row->more_,
      [=](QWidget* parent) {
        auto* list = new QWidget(parent);
        list->setObjectName(QStringLiteral("chapter-menu"));
        auto* col = new QVBoxLayout(list);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        col->addWidget(item(list, kRenameIcon, QStringLiteral("Rename"), QStringLiteral("F2"), false,
                            [position](ChapterEditList* l) { l->rename(position); }));
        if (up) {
          col->addWidget(item(list, kUpIcon, kMoveUp, QStringLiteral("Alt+Up"), false,
                              [position](ChapterEditList* l) { l->reorder(position, position - 1, true); }));
        }
        if (down) {
          col->addWidget(item(list, kDownIcon, kMoveDown, QStringLiteral("Alt+Down"), false,
                              [position](ChapterEditList* l) { l->reorder(position, position + 1, true); }));
        }
        if (removable) {
          col->addWidget(item(list, kRemoveIcon, kRemove, QStringLiteral("Del"), true,
                              [position](ChapterEditList* l) { l->remove(position); }));
        }
        return list;
      },
      kit::FlyoutPlacement::belowLeft, kMenuWidth, at);
}

// ---- a row ----

ChapterEditRow::ChapterEditRow(ChapterEditList* list, QWidget* parent) : QWidget(parent), list_(list) {
  // Must equal the row height given to LazyRows, as dropSlotAt also computes positions from it.
  setFixedHeight(kHeight);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_Hover);
  const auto type = VnTypeContext::type(this);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 0, 4, 0);
  row->setSpacing(8);
  auto* handle = new Handle(this);
  handle->begin = [this] { beginDrag(); };
  handle->move = [this](QPoint global) { moveDrag(global); };
  handle->end = [this](QPoint global) { endDrag(global); };
  handle_ = handle;
  // Stands in for the handle when reordering is locked; setChapter shows one of the two.
  gap_ = new QWidget(this);
  gap_->setFixedSize(8, kHandle);
  number_ = new kit::VnEllipsisText(QString(), type.tabular(), this);
  number_->setFixedWidth(kNumberWidth);
  title_ = new kit::VnEllipsisText(QString(), type.body(), this);
  duration_ = new kit::VnEllipsisText(QString(), type.tabular(), this);
  auto* more = new kit::VnIconButton(kMoreIcon, QString(), this);
  more->setButtonSize(32);
  more->setIconSize(18);
  // Reads position_ at the moment of the press, so it stays right when the row is given another
  // chapter.
  more->setOnPressed([this] { list_->openMenu(position_, std::nullopt); });
  more_ = more;
  for (QWidget* w : {static_cast<QWidget*>(handle_), gap_, number_}) row->addWidget(w);
  row->addWidget(title_, 1);
  row->addWidget(duration_);
  row->addWidget(more_);
}

// Used both for a new row and to give a built one another chapter, so everything that depends on
// the chapter, its position or the locks must be set here, or a reused row would keep old values.
// The casts rely on the widget types made in the constructor.
void ChapterEditRow::setChapter(const ManagedChapter& chapter, int position, int count, bool canReorder,
                                bool canRemove) {
  chapter_ = chapter;
  position_ = position;
  count_ = count;
  canReorder_ = canReorder;
  canRemove_ = canRemove;
  setObjectName(QStringLiteral("chapter-edit-") + chapter.id);
  handle_->setObjectName(QStringLiteral("chapter-handle-") + chapter.id);
  more_->setObjectName(QStringLiteral("chapter-more-") + chapter.id);
  handle_->setVisible(canReorder);
  gap_->setVisible(!canReorder);
  const QString number = QString::number(position + 1);
  // Wide enough for the list's longest number: a book of thousands of
  // chapters numbers its rows in four digits.
  const QString widest(QString::number(count).size(), u'0');
  const qreal needed = kit::measureText(widest, VnTypeContext::type(this).tabular()).width();
  // Rounded up with two pixels to spare, and never below the usual width: a measure of 33.4 gives
  // 36, one of 20 stays at 28.
  number_->setFixedWidth(std::max(kNumberWidth, int(std::ceil(needed)) + 2));
  const QString clock = formatting::formatClock(chapter.duration);
  static_cast<kit::VnEllipsisText*>(number_)->setText(number);
  static_cast<kit::VnEllipsisText*>(title_)->setText(chapter.title);
  static_cast<kit::VnEllipsisText*>(duration_)->setText(clock);
  static_cast<kit::VnIconButton*>(more_)->setLabel(QStringLiteral("Options for ") + chapter.title);
  setAccessibleName(QStringLiteral("Chapter ") + number + QStringLiteral(", ") + chapter.title + QStringLiteral(", ") +
                    clock + QStringLiteral(". Click to rename."));
  update();
}

// The names offered depend on the position and the locks at the time of the call; the first
// chapter has no Move up and the last no Move down.
QStringList ChapterEditRow::actionNames() const {
  QStringList names;
  if (canReorder_ && position_ > 0) names << kMoveUp;
  if (canReorder_ && position_ < count_ - 1) names << kMoveDown;
  if (canRemove_) names << kRemove;
  return names;
}

void ChapterEditRow::doAction(const QString& name) {
  // Refuses a name that is not offered at present. It also makes the last line right: after the
  // two moves, only the removal can be left.
  if (!actionNames().contains(name)) return;
  if (name == kMoveUp) return list_->reorder(position_, position_ - 1, true);
  if (name == kMoveDown) return list_->reorder(position_, position_ + 1, true);
  list_->remove(position_);
}

void ChapterEditRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& palette = VnContext::vn(this);
  // Moved in by half a pixel so that a border one pixel wide falls on whole pixels and is not
  // blurred over two.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  if (dragging_) {
    kit::drawBox(p, box, kRowRadius, palette.surface, palette.border);
  } else if (hovered_ || hasFocus()) {
    kit::drawBox(p, box, kRowRadius, palette.hoverFill);
  }
  // The slot is -1 until the pointer has moved. The bar is painted within this row: at its bottom
  // edge when the slot lies past its own position, otherwise at its top edge.
  if (dragging_ && dropSlot_ >= 0) {
    // Where the row lands, on the list below it.
    p.fillRect(QRectF(0, dropSlot_ > position_ ? height() - 2 : 0, width(), 2), palette.accent);
  }
}

void ChapterEditRow::enterEvent(QEnterEvent* e) {
  hovered_ = true;
  update();
  QWidget::enterEvent(e);
}

void ChapterEditRow::leaveEvent(QEvent* e) {
  hovered_ = false;
  update();
  QWidget::leaveEvent(e);
}

void ChapterEditRow::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) {
    // Taking the press makes the row receive the release too. Renaming waits for that release, so
    // moving off the row before letting go cancels it.
    pressed_ = true;
    e->accept();
    return;
  }
  QWidget::mousePressEvent(e);
}

void ChapterEditRow::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && pressed_) {
    pressed_ = false;
    if (rect().contains(e->position().toPoint())) list_->rename(position_);
    return;
  }
  QWidget::mouseReleaseEvent(e);
}

void ChapterEditRow::contextMenuEvent(QContextMenuEvent* e) {
  list_->openMenu(position_, e->globalPos());
  e->accept();
}

void ChapterEditRow::keyPressEvent(QKeyEvent* e) {
  if (list_->onKey(position_, e)) return e->accept();
  QWidget::keyPressEvent(e);
}

void ChapterEditRow::focusInEvent(QFocusEvent* e) {
  // The focused row has the same fill as a hovered one, so gaining or losing the focus needs a
  // repaint.
  update();
  QWidget::focusInEvent(e);
}

void ChapterEditRow::focusOutEvent(QFocusEvent* e) {
  update();
  QWidget::focusOutEvent(e);
}

void ChapterEditRow::beginDrag() {
  dragging_ = true;
  dropSlot_ = -1;
  // Puts the row above its siblings for the length of the drag.
  raise();
  update();
}

// Gives the gap the pointer is at, from 0 above the first row to count below the last, which is
// the number of rows whose middle lies above y. With a height of 40, for example, the middle is
// 19: y = 19 gives 0, 20 to 59 give 1, and 60 gives 2.
int ChapterEditRow::dropSlotAt(int y, int count) {
  // Row i spans [i·h, (i+1)·h) and its middle is i·h + (h − 1) / 2; the rows
  // out of view are counted as well as those built.
  const int middle = (kHeight - 1) / 2;
  // Also catches a pointer above the list, where y is negative.
  if (y <= middle) return 0;
  return std::min(count, (y - middle + kHeight - 1) / kHeight);
}

void ChapterEditRow::moveDrag(QPoint global) {
  // Mapped to the parent that holds the rows, because the slot is counted from the top of them all
  // and not from this row.
  dropSlot_ = dropSlotAt(parentWidget()->mapFromGlobal(global).y(), count_);
  update();
}

void ChapterEditRow::endDrag(QPoint global) {
  // Counts the release point as well, so a drop without a move before it still has a slot.
  moveDrag(global);
  const int slot = dropSlot_;
  // Cleared before reorder, which gives the rows other chapters straight away.
  dragging_ = false;
  dropSlot_ = -1;
  update();
  // Slots are counted with the row still in its place, so those after it shift down by one when it
  // is taken out. From position 1, slot 3 becomes 2, while slots 1 and 2 both become 1, which
  // reorder ignores; pressing and releasing the handle on the spot thus changes nothing.
  const int target = slot > position_ ? slot - 1 : slot;
  list_->reorder(position_, target, false);
}

// ---- dialogs ----

namespace {

void fillDialog(QWidget* dialog, QWidget* frame) {
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(frame);
}

}  // namespace

RenameChapterDialog::RenameChapterDialog(const ManagedChapter& chapter, int position, QWidget* parent)
    : LibraryDialog(parent) {
  setObjectName(QStringLiteral("rename-chapter-dialog"));
  auto* input = new kit::VnTextInput(QStringLiteral("rename-chapter-field"));
  field_ = input->edit();
  field_->setAccessibleName(QStringLiteral("Chapter name"));
  field_->setText(chapter.title);
  auto* spacer = new QWidget;
  spacer->setFixedHeight(16);
  auto* cancel = new kit::VnSecondaryButton(QStringLiteral("Cancel"));
  cancel->setObjectName(QStringLiteral("rename-chapter-cancel"));
  cancel->setAction([this] { close(std::nullopt); });
  save_ = new kit::VnPrimaryButton(QStringLiteral("Save"));
  save_->setObjectName(QStringLiteral("rename-chapter-save"));
  const auto refresh = [this] {
    // While the trimmed name is blank, Save is given an empty action.
    save_->setAction(field_->text().trimmed().isEmpty() ? std::function<void()>() : [this] { save(); });
  };
  connect(field_, &QLineEdit::textChanged, this, refresh);
  connect(field_, &QLineEdit::returnPressed, this, [this] { save(); });
  // The text was set before the signal was connected, so the first state of Save has to be worked
  // out by hand.
  refresh();
  fillDialog(this, new libraryscreen::LibraryDialogFrame(ManageCopy::renameTitle(position), {spacer, input},
                                                         {cancel, save_}, this));
}

void RenameChapterDialog::showEvent(QShowEvent* e) {
  LibraryDialog::showEvent(e);
  // Done when the dialog is shown, with the old name selected, so that typing replaces it.
  field_->setFocus(Qt::OtherFocusReason);
  field_->selectAll();
}

void RenameChapterDialog::save() {
  const QString title = field_->text().trimmed();
  // Tested here again because Return in the field calls this directly and does not go through the
  // button's action.
  if (!title.isEmpty()) close(title);
}

RemoveChapterDialog::RemoveChapterDialog(const ManagedChapter& chapter, platform::VnPlatform platform, QWidget* parent)
    : LibraryDialog(parent) {
  setObjectName(QStringLiteral("remove-chapter-dialog"));
  auto* body = kit::makeStyledLabel(ManageCopy::removeBody(chapter, platform), VnTypeContext::type(this).body(), nullptr,
                                    true);
  body->setContentsMargins(0, 10, 0, 0);
  auto* cancel = new kit::VnSecondaryButton(QStringLiteral("Cancel"));
  cancel->setObjectName(QStringLiteral("remove-chapter-cancel"));
  // Cancel answers false rather than nothing; the list treats both as a no.
  cancel->setAction([this] { close(false); });
  auto* confirm = new kit::VnPrimaryButton(QStringLiteral("Remove"));
  confirm->setObjectName(QStringLiteral("remove-chapter-confirm"));
  confirm->setAction([this] { close(true); });
  fillDialog(this,
             new libraryscreen::LibraryDialogFrame(ManageCopy::removeTitle(chapter), {body}, {cancel, confirm}, this));
}

}  // namespace vn::bookmanage
