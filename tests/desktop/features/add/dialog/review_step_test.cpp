// The review step as real widgets offscreen, shown for a review of scanned
// candidates: groups, row statuses, the merge bar and the add button.
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "desktop/features/add/dialog/add_controls.h"
#include "desktop/features/add/dialog/add_step_screen.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "tests/desktop/features/library/screen_rig.h"

namespace vn::add {
namespace {

using test::waitUntil;

// Files are numbered from 0 here, and the id serves as the path prefix: "a" with 1 file gives
// a/0.mp3. The id also forms the row's key, such as "row-a".
importscanner::ScanCandidate candidate(QString id, int files) {
  importscanner::ScanCandidate c;
  c.id = id;
  c.title = id;
  for (int i = 0; i < files; ++i) {
    importscanner::ScanFile f;
    f.path = id + QStringLiteral("/%1.mp3").arg(i);
    f.name = QStringLiteral("%1.mp3").arg(i);
    f.size = 1000;
    c.audio.push_back(f);
  }
  return c;
}

// Joins the test case with the screen rig, which supplies the window and the lookups by key. A
// test makes a state with review() and passes it to open().
struct ReviewStepTest : ::testing::Test, test::ScreenRig {
  AddStepScreen* step = nullptr;
  // Counts the calls of startAdd, so a test can tell a press that went through from one that was
  // ignored.
  int starts = 0;

  // The state is constant, but its review set is a shared pointer to a set that can be changed.
  // Tests use this to alter items before the step is shown. The headline is fixed text and does
  // not follow the number of candidates.
  AddState review(std::vector<importscanner::ScanCandidate> candidates, QStringList selection = {}) {
    AddReview r;
    r.reviewSet = std::make_shared<review::ReviewSet>(review::ReviewSet::fromScan(candidates));
    r.headline = QStringLiteral("2 books found");
    r.selection = selection;
    return std::make_shared<const AddStateValue>(std::move(r));
  }
  // The rig is built first because the context takes its registry. Compact mode is set before the
  // state, so the first layout already has the right panel width.
  void open(AddState state, bool compact = false) {
    build();
    AddStepContext context;
    context.registry = registry.get();
    context.startAdd = [this] {
      ++starts;
      return true;
    };
    step = show(makeReviewStep(context, nullptr));
    step->setCompact(compact);
    step->showState(std::move(state));
    QApplication::processEvents();
  }
};

TEST_F(ReviewStepTest, GroupsRowsAndTheAddButton) {
  open(review({candidate("a", 1), candidate("b", 3)}));
  // Rows may appear after the first round of events, so the test waits for one before it reads
  // any.
  ASSERT_TRUE(waitUntil([&] { return shown("row-a") != nullptr; }));
  EXPECT_TRUE(shown("row-b"));
  EXPECT_EQ(texts("group-label"), QStringList{"Ready"});
  EXPECT_EQ(texts("row-status"), (QStringList{"1 file", "3 files"}));
  // The regular panel width; in compact mode the next test expects 250.
  EXPECT_EQ(shown("review-panel")->width(), 330);
  EXPECT_FALSE(shown("merge-bar"));
  auto* add = static_cast<kit::VnPrimaryButton*>(shown("review-add"));
  ASSERT_TRUE(add);
  EXPECT_EQ(add->accessibleName(), "Add 2 audiobooks");
  add->activate();
  EXPECT_EQ(starts, 1);
  EXPECT_TRUE(shown("review-list")->hasFocus()) << "the list takes the keyboard focus";
  QTemporaryDir grabs;
  EXPECT_TRUE(window->grab().save(grabs.filePath("review-step.bmp")));  // uncompressed: quicker than a PNG
}

TEST_F(ReviewStepTest, NothingToAddDisablesTheButtonAndASelectionShowsTheMergeBar) {
  auto state = review({candidate("a", 1), candidate("b", 1)}, {"a", "b"});
  // Changes the shared set behind the constant state. It has to happen before open(), so that the
  // first display already counts 0 books to add.
  for (auto& item : stateAs<AddReview>(state)->reviewSet->items) item->included = false;
  open(state, true);
  ASSERT_TRUE(waitUntil([&] { return shown("review-add") != nullptr; }));
  auto* add = static_cast<kit::VnPrimaryButton*>(shown("review-add"));
  EXPECT_EQ(add->accessibleName(), "Add 0 audiobooks");
  EXPECT_FALSE(add->isActionable());
  // Pressed on purpose while disabled: activating it must not reach startAdd, so the counter stays
  // at 0.
  add->activate();
  EXPECT_EQ(starts, 0);
  EXPECT_EQ(shown("review-panel")->width(), 250);
  EXPECT_EQ(texts("merge-count"), QStringList{"2 selected"});
  EXPECT_EQ(static_cast<kit::VnSecondaryButton*>(shown("merge-selection"))->accessibleName(), "Merge");
  EXPECT_EQ(texts("row-status"), (QStringList{"Left out of this import", "Left out of this import"}));
  EXPECT_EQ(texts("review-footer-note"), QStringList{"Files stay where they are"});
  EXPECT_EQ(static_cast<AddIcon*>(shown("review-footer-icon"))->icon(), glyphs::folder) << "a folder while not copying";
}

// The footer's note and every control stay whole at any width: the
// controls move under the note when both do not fit on one line.
TEST_F(ReviewStepTest, TheFooterKeepsItsNoteAndControlsWholeWhenNarrow) {
  auto state = review({candidate("a", 1)});
  // The state can't be changed, so the review is copied, given a scan root and wrapped in a new
  // state. With that root, the note names the folder.
  AddReview r = *stateAs<AddReview>(state);
  auto scan = std::make_shared<importscanner::ScanResult>();
  importscanner::ScanRoot root;
  root.path = QStringLiteral("/home/reader/Audiobooks/Collected Novels");
  scan->roots.push_back(root);
  r.scan = scan;
  open(std::make_shared<const AddStateValue>(std::move(r)));
  const QString note = QStringLiteral("Files stay where they are in /home/reader/Audiobooks/Collected Novels. Nothing is copied.");
  // From roomy to narrow, on the same window, so the footer also has to arrange itself anew after
  // each resize.
  for (const int width : {1280, 1000, 860}) {
    window->resize(width, 700);
    QApplication::processEvents();
    // Waits until the footer has taken the new width; measuring earlier would read the previous
    // layout.
    ASSERT_TRUE(waitUntil([&] { return shown("review-footer") && shown("review-footer")->width() == width; })) << width;
    QWidget* footer = shown("review-footer");
    auto* text = static_cast<AddText*>(shown("review-footer-note"));
    // A single line equal to the full text means the note was neither wrapped nor cut short.
    EXPECT_EQ(text->shownLines(), QStringList{note}) << width << ": the note is drawn whole";
    const QRect inFooter = footer->rect();
    for (const char* key : {"review-footer-note", "review-transcribe", "review-back", "review-add"}) {
      QWidget* w = shown(key);
      ASSERT_TRUE(w) << key;
      // Moves the control's rectangle into the footer's coordinates, since its own position is
      // relative to its direct parent.
      const QRect r(w->mapTo(footer, QPoint(0, 0)), w->size());
      EXPECT_TRUE(inFooter.contains(r)) << width << ": " << key << " lies inside the footer";
    }
  }
  QTemporaryDir grabs;
  EXPECT_TRUE(window->grab().save(grabs.filePath("review-footer-narrow.bmp")));
}

// The analysis of a large folder moves on book by book: the progress line
// follows each step, while the rows are kept and redrawn at most a few
// times a second, not once per book.
TEST_F(ReviewStepTest, AnalysisProgressMovesTheLineWithoutRebuildingTheRows) {
  std::vector<importscanner::ScanCandidate> candidates;
  for (int i = 0; i < 40; ++i) candidates.push_back(candidate(QStringLiteral("b%1").arg(i), 2));
  AddReview r;
  r.reviewSet = std::make_shared<review::ReviewSet>(review::ReviewSet::fromScan(candidates));
  r.headline = QStringLiteral("40 books found");
  r.analyzed = 1;
  r.analysisTotal = 40;
  // Copied, not moved: the loop below still needs r as the base of each step.
  open(std::make_shared<const AddStateValue>(r));
  ASSERT_TRUE(waitUntil([&] { return shown("row-b0") != nullptr; }));
  // A QPointer turns null when its widget is destroyed, which is how this test notices that the
  // rows were rebuilt.
  QPointer<QWidget> row = shown("row-b0");
  // Sends 28 steps, 2 to 29, in quick succession and without running events in between. Each one
  // changes the count alone and shares the same review set.
  for (int done = 2; done < 30; ++done) {
    AddReview next = r;
    next.analyzed = done;
    step->showState(std::make_shared<const AddStateValue>(std::move(next)));
  }
  // The line is read right after the loop, so it must follow each state at once and show the last
  // one, 29.
  EXPECT_EQ(texts("review-analyzing"), QStringList{"Reading details, 29 of 40"});
  // Has to come before the wait below, which gives the delayed redraw time to replace the row.
  EXPECT_FALSE(row.isNull()) << "a progress step alone leaves the rows as they are";
  // The rows catch up soon after.
  EXPECT_TRUE(waitUntil([&] { return row.isNull(); }));
}

}  // namespace
}  // namespace vn::add
