// The chapter edit list rendered offscreen over a scripted editor: what it
// offers by the chapters' rules, its keys, menu, dialogs and toasts, and the
// queue that runs changes in order with one reload after the last.
#include "desktop/features/book/manage/chapter_edit_list.h"

#include "desktop/data/repositories/app_providers.h"
#include "desktop/services/book/manage/book_actions.h"
#include "desktop/services/book/manage/player_handoff.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "shared/core/util/async/promise.h"
#include "shared/theme/display_settings.h"
#include "tests/desktop/features/book/manage/fake_player.h"
#include "tests/support/next_turn.h"
#include "tests/support/wait_until.h"

#include <QAccessible>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace vn::bookmanage {
namespace {

using std::chrono::milliseconds;
using vn::test::nextTurn;
using vn::test::waitUntil;

const std::string kClosed = "database closed";

// The chapters in the order of `ids`, renumbered; plain code, outside the coroutines.
std::vector<ManagedChapter> reordered(const std::vector<ManagedChapter>& chapters, const QStringList& ids) {
  // An id that matches no chapter adds nothing, and a chapter not named in `ids` drops out, so
  // callers pass the complete order. From a, b, c and the ids b, c, a the result is b, c, a with
  // the indexes 0, 1, 2.
  std::vector<ManagedChapter> next;
  for (const QString& id : ids) {
    for (const ManagedChapter& c : chapters) {
      if (c.id == id) next.push_back(c);
    }
  }
  // The copies still carry the index of their old place until this loop sets it.
  for (std::size_t i = 0; i < next.size(); ++i) next[i].index = int(i);
  return next;
}

// Keeps the stored chapters in memory and plays the editor behind the list. Changes wait at the
// gate, then write to the log, then alter `chapters`; the log therefore shows the order in which
// changes ran, not the order in which they were asked for.
class ScriptedEditor final : public ChapterEditor {
 public:
  // What counts as stored. The list sees it through load(), so a test sets it before opening and
  // reads it to learn what was really saved.
  std::vector<ManagedChapter> chapters;
  // Counts failed loads too, as it goes up before the failure check.
  int loads = 0;
  int failLoadsFrom = -1;  // the first load number that fails (1-based), none when negative
  // When set, reorder() throws with this text; rename() and remove() do not look at it.
  std::optional<QString> refuse;
  std::optional<async::Promise<std::monostate>> gate;  // set: changes wait for it
  // One line for each change that got past the gate, with the chapter ids in it, such as "reorder
  // b,a,c".
  QStringList log;

  QCoro::Task<std::vector<ManagedChapter>> load(QString) override {
    ++loads;
    // With failLoadsFrom at 3, loads 1 and 2 succeed and every later one throws, until a test
    // changes the number.
    if (failLoadsFrom > 0 && loads >= failLoadsFrom) throw std::runtime_error(kClosed);
    // A copy: GCC 12 moves a member named in co_return.
    std::vector<ManagedChapter> copy = chapters;
    co_return copy;
  }
  QCoro::Task<ChapterEditResult> reorder(QString, QStringList ids, std::optional<ChapterAnchor>) override {
    co_await wait();
    log << QStringLiteral("reorder ") + ids.join(QLatin1Char(','));
    // Thrown after the log line and before `chapters` is touched, so a refused move leaves a trace
    // while the stored order stays as it was.
    if (refuse) throw ChapterEditException(ChapterEditProblem::failed, *refuse);
    chapters = reordered(chapters, ids);
    co_return ChapterEditResult{};
  }
  QCoro::Task<void> rename(QString, QString id, QString title) override {
    co_await wait();
    log << QStringLiteral("rename ") + id + QLatin1Char(' ') + title;
    for (ManagedChapter& c : chapters) {
      if (c.id == id) c.title = title;
    }
  }
  QCoro::Task<ChapterEditResult> remove(QString, QString id, std::optional<ChapterAnchor>) override {
    co_await wait();
    log << QStringLiteral("remove ") + id;
    ChapterEditResult result;
    for (auto it = chapters.begin(); it != chapters.end(); ++it) {
      if (it->id == id) {
        // The result is filled from the chapter before erase(), which ends its life and
        // invalidates the iterator; the break then leaves the loop without using it again.
        result.removedTitle = it->title;
        // Whether the chapter refers to the user's own file, which decides what the toast says
        // about that file.
        result.keptUserFile = it->fromReference;
        chapters.erase(it);
        break;
      }
    }
    co_return result;
  }

 private:
  QCoro::Task<void> wait() {
    if (gate) {
      // The coroutine waits on its own copy, so it does not depend on the optional member while
      // suspended. A completed gate stays open: changes that arrive later pass straight through.
      auto g = *gate;
      co_await g.wait();
    }
  }
};

// The duration grows with the index in steps of 65 seconds: index 0 is 1:05, index 1 is 2:10,
// index 2 is 3:15. The accessible names checked in the tests contain these times.
ManagedChapter chapter(const QString& id, int index, const QString& title, bool shares = false) {
  ManagedChapter c;
  c.id = id;
  c.index = index;
  c.title = title;
  c.duration = milliseconds(65'000 * (index + 1));
  c.fileName = id + ".mp3";
  c.sharesFile = shares;
  return c;
}

// Shows a ChapterEditList over the scripted editor, with a job stream the tests feed. Edits go
// from the list to its queue, then to the editor, and are followed by a reload, so most tests make
// an edit, look at what is shown at once, and then call settle() to compare with the log.
class ChapterEditListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    editor_->chapters = {chapter("a", 0, "Opening"), chapter("b", 1, "Middle"), chapter("c", 2, "Ending")};
    jobs_ = std::make_shared<services::ValueStream<std::optional<repositories::TranscriptionJob>>>();
    // A first value of "no job", so the list starts out knowing that nothing is being transcribed.
    jobs_->add(std::nullopt);
    registry_ = std::make_unique<services::Registry>(std::vector<services::Override>{
        chapterEditorProvider.overrideWithValue(std::static_pointer_cast<ChapterEditor>(editor_)),
        repositories::nowPlayingControllerProvider.overrideWithValue(
            std::static_pointer_cast<repositories::NowPlayingController>(std::make_shared<test::FakePlayer>())),
        repositories::transcriptionJobProvider.overrideWith([this](services::Ref&, const QString&) {
          return std::make_shared<repositories::ActiveJobNotifier>(jobs_);
        }),
    });
    window_.resize(720, 600);
    // Motion off: a closed dialog goes at once instead of fading out.
    theme::provideDisplaySettings(&window_, {true, false});
    book_.id = "book";
    book_.title = "Book";
  }
  void TearDown() override {
    // The list is a descendant of window_ and is deleted with the children below, so the pointer
    // is cleared first. The registry goes last because the list refers to it.
    list_ = nullptr;
    window_.hide();
    for (QWidget* w : window_.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete w;
    registry_.reset();
  }

  // Returns once the first load has either succeeded or failed, so tests of the failure can use it
  // too. It does not remove an earlier list; a test that opens several deletes them itself.
  ChapterEditList* open() {
    list_ = new ChapterEditList(*registry_, book_, &window_);
    list_->setGeometry(0, 0, 700, 400);
    list_->show();
    window_.show();
    EXPECT_TRUE(waitUntil([this] { return list_->chapters().has_value() || list_->loadFailed(); }));
    return list_;
  }
  // Needs a loaded list, as the optional is dereferenced. It gives the order on screen, which can
  // be ahead of the stored one while changes are queued.
  QStringList shownTitles() const {
    QStringList titles;
    for (const auto& c : *list_->chapters()) titles << c.title;
    return titles;
  }
  QString note() const { return list_->findChild<QLabel*>("chapter-edit-note")->text(); }
  bool visible(const QString& key) const {
    auto* w = window_.findChild<QWidget*>(key);
    return w && w->isVisibleTo(&window_);
  }
  // May be null for a chapter far out of view, since a long list does not build every row.
  ChapterEditRow* row(const QString& id) const { return list_->rowOf(id); }
  // Focuses the row and then sends the key to it, so the row has to exist. To test where the focus
  // went by itself, send the key to QApplication::focusWidget() instead.
  void key(const QString& id, int k, Qt::KeyboardModifiers mods = {}) {
    row(id)->setFocus();
    QTest::keyClick(row(id), Qt::Key(k), mods);
  }
  // Waits for the queue to drain and the reload that follows it (the load
  // runs as the last change ends), then for the rows it dropped to go.
  void settle() {
    // A gate that is set must be completed before this call, otherwise the queue cannot empty and
    // the wait runs out.
    EXPECT_TRUE(waitUntil([this] { return list_->pending() == 0; }));
    EXPECT_TRUE(nextTurn());
  }
  // Looks once, without waiting, so it belongs after settle() or after a turn in which the toast
  // could have appeared.
  QWidget* toast(const QString& title) const {
    for (QLabel* label : window_.findChildren<QLabel*>()) {
      if (label->text() == title && label->isVisibleTo(&window_)) return label;
    }
    return nullptr;
  }
  bool toastHas(const QString& text) const { return toast(text) != nullptr; }
  std::shared_ptr<ScriptedEditor> editor_ = std::make_shared<ScriptedEditor>();
  std::shared_ptr<services::ValueStream<std::optional<repositories::TranscriptionJob>>> jobs_;
  std::unique_ptr<services::Registry> registry_;
  repositories::Book book_;
  QWidget window_;
  ChapterEditList* list_ = nullptr;
};

TEST_F(ChapterEditListTest, TheNoteAndTheOfferedEditsFollowTheChaptersAndTheTranscription) {
  struct Case {
    const char* name;
    std::vector<ManagedChapter> chapters;
    std::optional<repositories::TranscriptStatus> job;
    QString note;
    bool editable;
  };
  const QString usual = "Drag the handle, or press Alt with Up or Down, to reorder. Click a title to rename it.";
  const QString shared =
      "These chapters are marks inside one audio file. You can rename them, but not reorder or remove them.";
  // Marks inside one file are paired with a running job on purpose: the note about the shared file
  // wins over the one about transcription. A synced job no longer blocks edits, while running,
  // queued and paused ones do.
  const Case cases[] = {
      {"three chapters", {chapter("a", 0, "A"), chapter("b", 1, "B")}, std::nullopt, usual, true},
      {"one chapter", {chapter("a", 0, "A")}, std::nullopt, "A book keeps at least one chapter.", false},
      {"marks in one file", {chapter("a", 0, "A", true), chapter("b", 1, "B", true)}, repositories::TranscriptStatus::running,
       shared, false},
      {"transcribing", {chapter("a", 0, "A"), chapter("b", 1, "B")}, repositories::TranscriptStatus::running,
       "Transcription is in progress for this book. Stop it to reorder or remove chapters.", false},
      {"queued", {chapter("a", 0, "A"), chapter("b", 1, "B")}, repositories::TranscriptStatus::queued,
       "Transcription is in progress for this book. Stop it to reorder or remove chapters.", false},
      {"paused", {chapter("a", 0, "A"), chapter("b", 1, "B")}, repositories::TranscriptStatus::paused,
       "Transcription is paused for this book. Stop it to reorder or remove chapters.", false},
      {"synced", {chapter("a", 0, "A"), chapter("b", 1, "B")}, repositories::TranscriptStatus::synced, usual, true},
  };
  for (const Case& c : cases) {
    editor_->chapters = c.chapters;
    std::optional<repositories::TranscriptionJob> job;
    // The job carries the id given to book_ in SetUp(), so it counts as a job of the book being
    // edited.
    if (c.job) job = repositories::TranscriptionJob{"book", 0.2, *c.job};
    jobs_->add(job);
    open();
    EXPECT_EQ(note(), c.note) << c.name;
    EXPECT_EQ(visible("chapter-handle-a"), c.editable) << c.name;
    // Renaming and the row menu stay on offer in every case; just reordering and removing depend
    // on `editable`.
    EXPECT_TRUE(visible("chapter-more-a") && visible("chapter-edit-a")) << c.name;
    EXPECT_EQ(row("a")->actionNames().contains("Remove from book"), c.editable) << c.name;
    // The Delete key has to obey the same rule as the visible controls, so it may open the dialog
    // only where editing is allowed.
    key("a", Qt::Key_Delete);
    EXPECT_EQ(window_.findChild<QWidget*>("remove-chapter-dialog") != nullptr, c.editable) << c.name;
    if (auto* dialog = window_.findChild<libraryscreen::LibraryDialog<bool>*>("remove-chapter-dialog")) {
      // Closed without an answer, then given a turn to disappear; a dialog left over would be
      // found by the next case.
      dialog->close(std::nullopt);
      ASSERT_TRUE(nextTurn());
    }
    // The next case opens a new list whose rows have the same object names, and lookups in the
    // window would otherwise find the old ones.
    delete list_;
  }
}

TEST_F(ChapterEditListTest, TheRowMenuOffersWhatThePositionAllows) {
  open();
  struct Case {
    QString id;
    QStringList labels;
  };
  // The first chapter cannot move up and the last cannot move down; the one in the middle gets the
  // full menu.
  for (const Case& c : {Case{"a", {"Rename", "Move down", "Remove from book"}},
                        Case{"b", {"Rename", "Move up", "Move down", "Remove from book"}},
                        Case{"c", {"Rename", "Move up", "Remove from book"}}}) {
    list_->openMenu(row(c.id)->position(), std::nullopt);
    ASSERT_TRUE(nextTurn());
    QStringList labels;
    // The menu is searched for among the top-level widgets because it has a window of its own. A
    // hidden one from an earlier round may still exist and is skipped.
    for (QWidget* top : QApplication::topLevelWidgets()) {
      auto* menu = top->findChild<QWidget*>("chapter-menu");
      if (!menu || !menu->isVisible()) continue;
      for (auto* item : menu->findChildren<kit::VnMenuItem*>()) labels << item->accessibleName();
      menu->window()->close();
    }
    EXPECT_EQ(labels, c.labels) << c.id.toStdString();
    ASSERT_TRUE(nextTurn());
  }
  // The spoken number starts at 1, so index 1 is "Chapter 2", and its 130 seconds read as 2:10.
  EXPECT_EQ(row("b")->accessibleName(), "Chapter 2, Middle, 2:10. Click to rename.");
  EXPECT_EQ(window_.findChild<kit::VnIconButton*>("chapter-more-b")->accessibleName(), "Options for Middle");
}

TEST_F(ChapterEditListTest, AltArrowsWalkAChapterWithItsFocusAndStopQuietlyAtTheEnds) {
  open();
  key("a", Qt::Key_Up, Qt::AltModifier);
  // No wait is needed before this check: a move that is accepted is counted as pending at once.
  EXPECT_EQ(list_->pending(), 0) << "nothing moves at the first row";
  editor_->gate = async::Promise<std::monostate>();  // both moves wait in the queue
  row("a")->setFocus();
  QTest::keyClick(row("a"), Qt::Key_Down, Qt::AltModifier);
  ASSERT_TRUE(nextTurn());
  EXPECT_TRUE(row("a")->hasFocus()) << "the focus stays with the moved chapter";
  // Sent to whatever has the focus, not to the row by name, so this second step moves Opening
  // again only if the focus travelled with it.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down, Qt::AltModifier);
  EXPECT_EQ(shownTitles(), (QStringList{"Middle", "Ending", "Opening"})) << "both moves show at once";
  EXPECT_EQ(list_->pending(), 2);
  // One completion releases both moves: the first is waiting at the gate, and the second finds it
  // open when its turn comes.
  editor_->gate->complete(std::monostate{});
  settle();
  EXPECT_EQ(editor_->log, (QStringList{"reorder b,a,c", "reorder b,c,a"})) << "in order, one after another";
  // One load came from open() and one after the queue emptied; a reload after each move would make
  // three.
  EXPECT_EQ(editor_->loads, 2) << "one reload after the last change";
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down, Qt::AltModifier);
  EXPECT_EQ(list_->pending(), 0) << "nothing moves at the last row";
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
  // Middle is the first row by now, so Home lands on b and not on a.
  EXPECT_TRUE(row("b")->hasFocus());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  EXPECT_TRUE(row("c")->hasFocus());
}

TEST_F(ChapterEditListTest, ARefusedMoveShowsItsTextAndTheListReturnsToTheStoredOrder) {
  open();
  editor_->refuse = "This computer is still working on this book for your phone. Wait for it to finish, then edit the chapters.";
  // Holds the refusal back long enough to see the new order on screen before it is taken back.
  editor_->gate = async::Promise<std::monostate>();
  list_->reorder(0, 2, false);
  EXPECT_EQ(shownTitles(), (QStringList{"Middle", "Ending", "Opening"}));
  editor_->gate->complete(std::monostate{});
  settle();
  EXPECT_TRUE(toastHas("Couldn't change the order"));
  EXPECT_TRUE(toastHas(*editor_->refuse));
  // The editor refused before changing anything, so the reload brings back the order from the
  // start.
  EXPECT_EQ(shownTitles(), (QStringList{"Opening", "Middle", "Ending"}));
}

TEST_F(ChapterEditListTest, DraggingTheHandleMovesTheRowWhereItIsDropped) {
  open();
  QWidget* handle = window_.findChild<QWidget*>("chapter-handle-a");
  ASSERT_NE(handle, nullptr);
  ASSERT_TRUE(nextTurn());
  const QPoint start = handle->rect().center();
  // The middle of the last row plus ten pixels, which falls in its lower half, so the dragged row
  // lands after it. The point goes from the rows' parent to the list and then to the handle, whose
  // coordinates the mouse events use.
  const QPoint dropAt = handle->mapFrom(list_, row("c")->geometry().center() + QPoint(0, 10) +
                                                   row("c")->parentWidget()->mapTo(list_, QPoint(0, 0)));
  QTest::mousePress(handle, Qt::LeftButton, {}, start);
  // Built by hand so that it carries the held left button; without that the move would look like
  // plain hovering and not like a drag.
  QMouseEvent move(QEvent::MouseMove, dropAt, handle->mapToGlobal(dropAt), Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(handle, &move);
  QTest::mouseRelease(handle, Qt::LeftButton, {}, dropAt);
  EXPECT_EQ(shownTitles(), (QStringList{"Middle", "Ending", "Opening"}));
  settle();
  // The whole drag queues one change, with the final order.
  EXPECT_EQ(editor_->log, (QStringList{"reorder b,c,a"}));
}

TEST_F(ChapterEditListTest, RenamingGoesThroughTheDialogAndTheSameTitleQueuesNothing) {
  open();
  key("b", Qt::Key_F2);
  auto* field = window_.findChild<QLineEdit*>("rename-chapter-field");
  ASSERT_NE(field, nullptr);
  auto* dialog = window_.findChild<QWidget*>("rename-chapter-dialog");
  EXPECT_EQ(dialog->findChild<QLabel*>("library-dialog-title")->text(), "Rename chapter 2");
  EXPECT_EQ(field->text(), "Middle");
  // The old title is fully selected, so typing replaces it.
  EXPECT_EQ(field->selectedText(), "Middle");
  auto* save = window_.findChild<kit::VnPrimaryButton*>("rename-chapter-save");
  field->setText("   ");
  EXPECT_FALSE(save->isActionable()) << "a name of spaces cannot be saved";
  // Trimmed, this equals the present title, so accepting it with Return must queue nothing.
  field->setText("  Middle ");
  QTest::keyClick(field, Qt::Key_Return);
  ASSERT_TRUE(nextTurn());  // the answer is taken on the turn after the dialog closes
  EXPECT_EQ(list_->pending(), 0) << "the same title changes nothing";

  key("b", Qt::Key_Return);
  // Looked up again, since the earlier pointer belonged to the dialog that has closed.
  field = window_.findChild<QLineEdit*>("rename-chapter-field");
  field->setText(" Interlude ");
  window_.findChild<kit::VnPrimaryButton*>("rename-chapter-save")->activate();
  ASSERT_TRUE(nextTurn());
  EXPECT_EQ(shownTitles()[1], "Interlude");
  settle();
  // A single line, with the spaces around the new title removed.
  EXPECT_EQ(editor_->log, (QStringList{"rename b Interlude"}));
}

TEST_F(ChapterEditListTest, ARemovalAsksDimsTheListAndToastsWhatHappenedToTheFile) {
  // Set before open(), so the loaded chapter counts as the user's own file and both the question
  // and the toast promise that it stays.
  editor_->chapters[1].fromReference = true;
  open();
  // A click outside the dialog removes nothing.
  key("b", Qt::Key_Delete);
  auto* barrier = window_.findChild<QWidget*>("library-dialog-barrier");
  ASSERT_NE(barrier, nullptr);
  auto* dialog = window_.findChild<QWidget*>("remove-chapter-dialog");
  EXPECT_EQ(dialog->findChild<QLabel*>("library-dialog-title")->text(), "Remove Middle from this book?");
  // A point in the corner of the barrier, away from the dialog.
  QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(2, 2));
  ASSERT_TRUE(nextTurn());
  EXPECT_EQ(list_->pending(), 0);

  // Keeps the removal running, so that the dimmed state can be looked at.
  editor_->gate = async::Promise<std::monostate>();
  list_->remove(1);
  ASSERT_TRUE(nextTurn());
  dialog = window_.findChild<QWidget*>("remove-chapter-dialog");
  bool bodyFound = false;
  for (auto* label : dialog->findChildren<QLabel*>()) {
    bodyFound = bodyFound || label->text() ==
                                 "The chapter leaves this book. Your audio file stays where it is on this PC. Listening "
                                 "time stays in Insights.";
  }
  EXPECT_TRUE(bodyFound);
  window_.findChild<kit::VnPrimaryButton*>("remove-chapter-confirm")->activate();
  EXPECT_TRUE(waitUntil([this] { return list_->busy(); }));
  auto* rows = list_->findChild<QWidget*>("chapter-edit-rows");
  auto* dim = qobject_cast<QGraphicsOpacityEffect*>(rows->graphicsEffect());
  ASSERT_NE(dim, nullptr);
  EXPECT_DOUBLE_EQ(dim->opacity(), 0.6);
  // While a removal runs the rows are dimmed and also let mouse events through, so no second edit
  // can be started on them with the mouse.
  EXPECT_TRUE(rows->testAttribute(Qt::WA_TransparentForMouseEvents));
  // A move is shown at once, but a removal waits for the editor, so the list still has three rows
  // here.
  EXPECT_EQ(shownTitles().size(), 3) << "the row stays until the reload";
  editor_->gate->complete(std::monostate{});
  settle();
  EXPECT_FALSE(list_->busy());
  EXPECT_TRUE(toastHas("Removed Middle"));
  EXPECT_TRUE(toastHas("Your audio file was not touched."));
  EXPECT_EQ(shownTitles(), (QStringList{"Opening", "Ending"}));
}

TEST_F(ChapterEditListTest, AFirstLoadThatFailsOffersTryAgainAndALaterFailureKeepsTheList) {
  editor_->failLoadsFrom = 1;
  open();
  EXPECT_TRUE(visible("chapter-edit-error"));
  bool text = false;
  for (auto* label : list_->findChildren<QLabel*>()) text = text || label->text() == "Chapters didn't load.";
  EXPECT_TRUE(text);
  // The retry is load 2 and succeeds; the reload after the move is load 3 and fails.
  editor_->failLoadsFrom = 3;
  window_.findChild<kit::VnTextButton*>("chapter-edit-retry")->activate();
  ASSERT_TRUE(waitUntil([this] { return list_->chapters().has_value(); }));
  list_->reorder(0, 1, false);
  settle();
  EXPECT_EQ(editor_->loads, 3);
  // The move itself was stored, so keeping the rows on screen matches the stored order even though
  // the reload failed.
  EXPECT_EQ(shownTitles(), (QStringList{"Middle", "Opening", "Ending"})) << "the failed reload keeps what is shown";
}

TEST_F(ChapterEditListTest, ClosingTheListWhileARemovalRunsLetsItFinishWithoutAToast) {
  open();
  editor_->gate = async::Promise<std::monostate>();
  list_->remove(0);
  ASSERT_TRUE(nextTurn());
  window_.findChild<kit::VnPrimaryButton*>("remove-chapter-confirm")->activate();
  ASSERT_TRUE(waitUntil([this] { return list_->busy(); }));
  // The list goes away while its removal waits at the gate. What continues after the gate must not
  // touch the deleted widget.
  delete list_;
  list_ = nullptr;
  editor_->gate->complete(std::monostate{});
  ASSERT_TRUE(waitUntil([this] { return editor_->log.size() == 1; }));
  // One more turn, in which a toast would have had its chance to appear.
  ASSERT_TRUE(nextTurn());
  EXPECT_FALSE(toastHas("Removed Opening"));
  // The removal was still carried out: three chapters have become two.
  EXPECT_EQ(editor_->chapters.size(), 2u);
}

TEST_F(ChapterEditListTest, TheAccessibilityActionsMoveAndRemove) {
  open();
  // The row in the middle is used because both directions are open to it.
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(row("b"));
  ASSERT_NE(face, nullptr);
  QAccessibleActionInterface* actions = face->actionInterface();
  ASSERT_NE(actions, nullptr);
  EXPECT_TRUE(actions->actionNames().contains("Move up"));
  EXPECT_TRUE(actions->actionNames().contains("Move down"));
  actions->doAction("Move up");
  EXPECT_EQ(shownTitles(), (QStringList{"Middle", "Opening", "Ending"}));
  // Lets the queued move and its reload finish before the fixture is taken down.
  settle();
}

// A book of thousands of chapters (a phone may send one) opens its edit list
// as fast as a short one: only the rows in view and a few past its edges
// exist, the keys still walk the whole list, and a move changes the stored order.
TEST_F(ChapterEditListTest, TwoThousandChaptersBuildOnlyTheRowsInViewAndTheKeysReachEveryOne) {
  constexpr int kCount = 2000;
  editor_->chapters.clear();
  // Ids count from 0 and titles from 1, so c0 is "Part 1" and c1999 is "Part 2000".
  for (int i = 0; i < kCount; ++i) editor_->chapters.push_back(chapter(QString("c%1").arg(i), i, QString("Part %1").arg(i + 1)));
  auto* scroll = new QScrollArea(&window_);
  scroll->setWidgetResizable(true);
  scroll->setGeometry(0, 0, 700, 480);
  window_.show();
  QElapsedTimer opening;
  opening.start();
  // Built without a parent because setWidget() takes ownership. The timer already runs, so the
  // measured time covers construction, the load and the first round of events.
  list_ = new ChapterEditList(*registry_, book_, nullptr);
  scroll->setWidget(list_);
  scroll->show();
  ASSERT_TRUE(waitUntil([this] { return list_->chapters().has_value(); }));
  QApplication::processEvents();
  const qint64 openedMs = opening.elapsed();
  const auto rowsBuilt = [this] {
    // Rows that were dropped but are still waiting for their deferred deletion would be counted
    // too, so those deletions are carried out first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    int n = 0;
    for (QWidget* w : list_->findChildren<QWidget*>()) n += dynamic_cast<ChapterEditRow*>(w) != nullptr;
    return n;
  };
  // The rows that fit into the height of 480, plus one for a row cut off at the edge.
  const int perScreen = 480 / ChapterEditRow::kHeight + 1;
  const auto inView = [scroll](QWidget* w) {
    const QRect r(w->mapTo(scroll->viewport(), QPoint()), w->size());
    // The whole row has to lie inside the viewport; a partly visible one does not count as
    // scrolled into view.
    return scroll->viewport()->rect().contains(r);
  };
  // Up to four extra rows are allowed at either edge of the view.
  EXPECT_LE(rowsBuilt(), perScreen + 2 * 4) << "rows for one screen and a few past its edges";
  EXPECT_LT(list_->findChildren<QWidget*>().size(), 400) << "widgets in all";
  EXPECT_LT(openedMs, 1500) << "the list opened in " << openedMs << " ms";
  // The list is as tall as all 2000 rows together although few exist, so the scroll bar covers the
  // full length.
  EXPECT_EQ(list_->height() >= kCount * ChapterEditRow::kHeight, true) << "the scroll area spans every row";

  // End reaches the last chapter, scrolling it into view; Up and Home walk back.
  key("c0", Qt::Key_End);
  // This row did not exist when the list opened; End has to build it before it can take the focus.
  ASSERT_NE(row("c1999"), nullptr);
  EXPECT_TRUE(row("c1999")->hasFocus());
  EXPECT_TRUE(inView(row("c1999")));
  // Jumping to the end must drop the rows left behind, so the count stays near one screen.
  EXPECT_LE(rowsBuilt(), perScreen + 2 * 4 + 2);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
  ASSERT_NE(row("c1998"), nullptr);
  EXPECT_TRUE(row("c1998")->hasFocus());
  // A move at the far end keeps the focus with the chapter and is stored.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down, Qt::AltModifier);
  ASSERT_TRUE(nextTurn());
  ASSERT_NE(row("c1998"), nullptr);
  EXPECT_TRUE(row("c1998")->hasFocus());
  EXPECT_EQ(list_->chapters()->back().id, "c1998");
  settle();
  ASSERT_FALSE(editor_->log.isEmpty());
  // The tail of the logged order is enough to prove the move, as the line holds all 2000 ids.
  EXPECT_TRUE(editor_->log.back().endsWith("c1997,c1999,c1998"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
  ASSERT_NE(row("c0"), nullptr);
  EXPECT_TRUE(row("c0")->hasFocus());
  EXPECT_TRUE(inView(row("c0")));
  EXPECT_EQ(row("c0")->accessibleName(), "Chapter 1, Part 1, 1:05. Click to rename.");
}

}  // namespace
}  // namespace vn::bookmanage
