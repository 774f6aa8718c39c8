// The delete and different-size confirmations shown over a real window.
#include <QLabel>
#include <QPointer>
#include <QVariantAnimation>
#include <gtest/gtest.h>

#include "desktop/features/library/library_card.h"
#include "desktop/features/library/library_dialogs.h"
#include "shared/core/platform/platform_caps.h"
#include "tests/desktop/features/library/screen_rig.h"
#include "desktop/ui/kit/text/vn_text.h"
#include "tests/support/await_task.h"
#include "tests/support/stepped_animation.h"

namespace vn::libraryscreen {
namespace {

using platform::VnPlatform;

// Opens library dialogs over a real window, works them with mouse clicks on widgets looked up by
// name, and compares the returned answer with what was on screen. A dialog test starts with open,
// which hands back a pending task; the test then lets events run, clicks, and awaits the task
// last. That order matters, because an await placed before the click would wait for an answer
// nobody has given yet. The transition test steps the animation to fixed times instead of relying
// on the clock. The path and size texts are plain functions and are checked without a window.
struct DialogTest : ::testing::Test, test::ScreenRig {
  void SetUp() override {
    build();
    show(new QWidget);
  }
  template <class D>
  QCoro::Task<std::optional<typename D::Result>> open(D* dialog) {
    return showLibraryDialog(window.get(), dialog);
  }
  void click(const char* key) {
    auto* w = shown(QString::fromLatin1(key));
    ASSERT_NE(w, nullptr) << key;
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
  }
};

// Own files are numbered from 1 and shared ones from 0, so keptInPlace(5, 1) gives part1.mp3 to
// part5.mp3 plus s0.mp3. The book counts stay at two whatever the arguments are, which is why
// titles built from it speak of 2 audiobooks.
DeletePreview keptInPlace(int files, int shared) {
  DeletePreview p{.books = 2, .keptInPlace = 2};
  for (int i = 0; i < files; ++i) p.filesToTrash.append(QString("D:\\Audio\\Book\\part%1.mp3").arg(i + 1));
  for (int i = 0; i < shared; ++i) p.sharedFiles.append(QString("D:\\Audio\\Shared\\s%1.mp3").arg(i));
  return p;
}

TEST_F(DialogTest, DeleteWithOwnFilesTicksTheRecycleRow) {
  auto task = open(new DeleteConfirmDialog(keptInPlace(5, 1), std::nullopt, 0, VnPlatform::windows));
  // Pending show and layout events run here, since click aims at the centre of a widget's
  // rectangle and needs its final geometry.
  QApplication::processEvents();
  ASSERT_TRUE(shown("library-dialog"));
  EXPECT_EQ(find<QLabel>("library-dialog-title")->text(), "Delete 2 audiobooks from your library?");
  auto* check = static_cast<RoundCheckRow*>(shown("delete-recycle"));
  ASSERT_NE(check, nullptr);
  // The row starts unticked: files are moved to the bin after a deliberate tick, not by default.
  EXPECT_FALSE(check->value());
  EXPECT_EQ(check->accessibleName(), "Also move the files to the Recycle Bin");
  EXPECT_FALSE(shown("delete-files"));
  click("delete-recycle");
  ASSERT_TRUE(shown("delete-files"));
  const auto lines = test::descendants<kit::VnEllipsisText>(find("delete-files"));
  // With five files to trash, the line after the four paths stands for the one that is left over.
  ASSERT_EQ(lines.size(), 5u);  // four paths and the more-files line
  EXPECT_TRUE(shown("delete-shared"));
  click("delete-recycle");
  EXPECT_FALSE(shown("delete-files"));
  // The row was ticked and unticked again, so the answer must follow its state at the moment of
  // confirming, not the fact that it was once ticked.
  click("dialog-confirm");
  EXPECT_EQ(test::await(std::move(task)), DeleteChoice{false});
  EXPECT_TRUE(test::waitUntil([&] { return !shown("library-dialog"); }));
}

// The file list the tick shows makes the dialog taller, so no line of it or
// of the buttons is cut off; untick and it is as short as before.
TEST_F(DialogTest, TheDeleteDialogGrowsWithItsFileListAndShrinksBack) {
  window->resize(1000, 900);  // room for the dialog at its full height
  QApplication::processEvents();
  auto task = open(new DeleteConfirmDialog(keptInPlace(5, 1), std::nullopt, 0, VnPlatform::windows));
  QApplication::processEvents();
  QWidget* dialog = shown("delete-confirm-dialog");
  ASSERT_NE(dialog, nullptr);
  // The unticked height is the reference twice: the ticked dialog must exceed it, and the unticked
  // one must come back to exactly this value.
  const int before = dialog->height();
  click("delete-recycle");
  ASSERT_TRUE(shown("delete-files"));
  // The new height arrives through later layout events, so it is polled rather than read straight
  // after the click.
  EXPECT_TRUE(test::waitUntil([&] { return dialog->height() > before; })) << dialog->height();
  for (const char* key : {"delete-files", "dialog-confirm"}) {
    QWidget* part = shown(key);
    ASSERT_NE(part, nullptr) << key;
    // The bottom edge of the part is mapped into the dialog's coordinates. A part 40 high that
    // starts at y 300 ends at 340, so it would count as cut off in a dialog 330 high.
    EXPECT_LE(part->mapTo(dialog, QPoint(0, part->height())).y(), dialog->height()) << key << " is cut off";
  }
  click("delete-recycle");
  EXPECT_TRUE(test::waitUntil([&] { return dialog->height() == before; }));
  click("dialog-cancel");
  // The answer is of no interest here, but the task is still run to its end before the fixture and
  // its window go away.
  test::await(std::move(task));
}

TEST_F(DialogTest, TheDialogIsDrawnOverWhatLiesBehindIt) {
  auto task = open(new DeleteConfirmDialog(keptInPlace(2, 0), std::nullopt, 0, VnPlatform::windows));
  QApplication::processEvents();
  QWidget* dialog = shown("library-dialog");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(unpaintedPixels(dialog), 0) << "the page behind would show through the dialog's text";
  click("dialog-cancel");
  test::await(std::move(task));
}

TEST_F(DialogTest, DeleteReturnsTheTickedValue) {
  auto task = open(new DeleteConfirmDialog(keptInPlace(2, 0), QString("Emma"), 1, VnPlatform::windows));
  QApplication::processEvents();
  click("delete-recycle");
  click("dialog-confirm");
  // One click leaves the row ticked, so confirming carries true.
  EXPECT_EQ(test::await(std::move(task)), DeleteChoice{true});
}

TEST_F(DialogTest, DeleteOfManagedOrSharedFiles) {
  // Only the managed copy: no check row, no file list, nothing about shared files.
  auto managed = open(new DeleteConfirmDialog({.books = 1}, QString("Emma"), 0, VnPlatform::windows));
  QApplication::processEvents();
  // With a title passed in, the question names the book; the earlier tests pass none and get the
  // count instead.
  EXPECT_EQ(find<QLabel>("library-dialog-title")->text(), "Delete Emma from your library?");
  EXPECT_FALSE(shown("delete-recycle"));
  EXPECT_FALSE(shown("delete-shared"));
  click("dialog-cancel");
  // Cancelling gives no value at all. That is different from DeleteChoice{false}, which means
  // delete the books but leave their files alone.
  EXPECT_EQ(test::await(std::move(managed)), std::nullopt);

  // Every own file shared: the note stands under the body, no check row.
  auto shared = open(new DeleteConfirmDialog(keptInPlace(0, 2), std::nullopt, 0, VnPlatform::windows));
  QApplication::processEvents();
  // This preview has no file to trash, so there is nothing a tick could apply to.
  EXPECT_FALSE(shown("delete-recycle"));
  auto* note = qobject_cast<QLabel*>(shown("delete-shared"));
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->text(), "2 files stay because another book in your library uses them.");
  // A press on the barrier dismisses it.
  QTest::mouseClick(find("library-dialog-barrier"), Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_EQ(test::await(std::move(shared)), std::nullopt);
}

TEST_F(DialogTest, NameOnlyListsSixAndAnswers) {
  std::vector<RelocationMatch> matches;
  // Seven matches are one more than the dialog lists, so the cap on the rows shows.
  for (int i = 0; i < 7; ++i)
    matches.push_back({.bookId = QString("b%1").arg(i), .path = "C:\\Users\\me\\Audio\\Book\\part.mp3", .sizeBytes = 1073741824});
  auto task = open(new NameOnlyDialog(matches, [](const QString& id) { return "Title " + id; }));
  QApplication::processEvents();
  EXPECT_EQ(find<QLabel>("library-dialog-title")->text(), "Use 7 files with a different size?");
  const auto rows = window->findChildren<QWidget*>("name-only-match");
  // The title counts all seven files while the rows stop at six; confirming still answers for the
  // whole set with one value.
  ASSERT_EQ(rows.size(), 6);
  const auto texts = test::descendants<kit::VnEllipsisText>(rows.front());
  ASSERT_EQ(texts.size(), 2u);
  click("dialog-confirm");
  EXPECT_EQ(test::await(std::move(task)), true);

  // A single match switches the title to its singular form. Cancel answers false here, not an
  // empty value as in the delete dialog.
  auto leave = open(new NameOnlyDialog({matches.front()}, {}));
  QApplication::processEvents();
  EXPECT_EQ(find<QLabel>("library-dialog-title")->text(), "Use a file with a different size?");
  click("dialog-cancel");
  EXPECT_EQ(test::await(std::move(leave)), false);
}

TEST(NameOnlyDialog, ShortPathsAndSizes) {
  // Five parts are cut to the drive and the last two, with dots for Users and me. The next path
  // has four parts and is kept whole.
  EXPECT_EQ(NameOnlyDialog::shortPath("C:\\Users\\me\\Audio\\part.mp3"), "C:\\...\\Audio\\part.mp3");
  EXPECT_EQ(NameOnlyDialog::shortPath("C:\\Audio\\Book\\part.mp3"), "C:\\Audio\\Book\\part.mp3");
  EXPECT_EQ(NameOnlyDialog::sizeText(1073741824), "1.00 GB");
  // One byte below 1 GB is still shown in MB: the unit is picked from the byte count, and the
  // rounding to 1024.0 comes afterwards.
  EXPECT_EQ(NameOnlyDialog::sizeText(1073741823), "1024.0 MB");
  EXPECT_EQ(NameOnlyDialog::sizeText(1048576), "1.0 MB");
}

// With motion on, the scrim and the dialog come in over 180 ms and go out
// the same way once answered; the answer does not wait for the fade, and a
// leaving barrier takes no press. Under reduced motion both are at once.
TEST_F(DialogTest, TheDialogComesAndGoesOver180Ms) {
  setMotion(true);
  auto* dialog = new DeleteConfirmDialog({.books = 1}, QString("Emma"), 0, VnPlatform::windows);
  auto task = open(dialog);
  auto* barrier = dynamic_cast<LibraryDialogBarrier*>(find("library-dialog-barrier"));
  // The cast yields null both when no barrier exists and when the widget has another type, so this
  // guards the calls below.
  ASSERT_NE(barrier, nullptr);
  QVariantAnimation* transition = barrier->transition();
  ASSERT_EQ(transition->duration(), 180);
  // The first frame, before, shows the window without a visible dialog. It is kept as the picture
  // the window must return to after the fade out.
  const auto [before, middle, in] = test::framesOf(window.get(), transition);
  EXPECT_NE(middle, before);
  EXPECT_NE(middle, in);

  // Cancel's own path, without a turn of the event loop, so the fade out has not moved yet.
  dialog->close(std::nullopt);
  // The fade is held still, so the await below can finish only if the answer does not depend on
  // the fade ending.
  test::holdAnimations(barrier);
  ASSERT_TRUE(barrier->leaving());
  EXPECT_TRUE(barrier->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_EQ(test::await(std::move(task)), std::nullopt) << "answered before the fade ends";
  // A QPointer turns null when its widget is destroyed, so the deletion can be checked without
  // touching a dead pointer.
  QPointer<QWidget> gone = barrier;
  ASSERT_FALSE(gone.isNull());
  // 90 ms is halfway through the 180, so this frame must match neither the full dialog nor the
  // bare window.
  const QImage leaving = test::grabAt(window.get(), transition, 90);
  EXPECT_NE(leaving, in);
  EXPECT_NE(leaving, before);
  // Leaving runs the same transition backwards, which makes time 0 its end.
  test::grabAt(window.get(), transition, 0);
  // The barrier is removed by a deferred delete, which is delivered by hand here so that the next
  // check does not depend on an event loop turn.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(gone.isNull()) << "gone once faded out";
  EXPECT_EQ(window->grab().toImage(), before);

  setMotion(false);
  auto again = open(new DeleteConfirmDialog({.books = 1}, QString("Emma"), 0, VnPlatform::windows));
  QApplication::processEvents();
  auto* still = dynamic_cast<LibraryDialogBarrier*>(find("library-dialog-barrier"));
  ASSERT_NE(still, nullptr);
  // A value of 1.0 is the fully shown end of the transition, reached here without it running.
  EXPECT_EQ(still->transition()->currentValue().toDouble(), 1.0) << "in at once";
  EXPECT_NE(still->transition()->state(), QAbstractAnimation::Running);
  EXPECT_NE(window->grab().toImage(), before);
  click("dialog-cancel");
  EXPECT_EQ(test::await(std::move(again)), std::nullopt);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(find("library-dialog-barrier"), nullptr) << "gone at once";
}

}  // namespace
}  // namespace vn::libraryscreen
