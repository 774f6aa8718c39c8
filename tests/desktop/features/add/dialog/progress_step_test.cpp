// The progress step as real widgets offscreen, shown for given add states.
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

#include "desktop/features/add/dialog/add_controls.h"
#include "desktop/features/add/dialog/add_step_screen.h"
#include "desktop/state/navigation.h"
#include "desktop/ui/covers/book_cover.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "tests/desktop/features/library/screen_rig.h"

namespace vn::add {
namespace {

using batchimporter::BatchItem;
using batchimporter::BatchItemState;
using batchimporter::BatchSnapshot;
using test::waitUntil;

// Takes the state by value and shares it as const, so a test keeps its own copy and can show the
// same state twice, as the loop over the two layouts does.
template <class T>
AddState make(T value) {
  return std::make_shared<const AddStateValue>(std::move(value));
}

// The id also serves as the title, so a text such as "Adding a" or a key such as "retry-d" can be
// traced to its row. progress is a fraction: 0.92 is shown as 92%.
BatchItem item(QString id, BatchItemState state, double progress = 0) {
  BatchItem i;
  i.candidate.id = id;
  i.candidate.title = id;
  i.state = state;
  i.progress = progress;
  return i;
}

// One progress step that is fed states by hand. No import runs behind it, so what it shows comes
// from the state that the test builds.
struct ProgressStepTest : ::testing::Test, test::ScreenRig {
  AddStepScreen* step = nullptr;
  int closes = 0;

  void open(AddState state, QSize size = {1280, 900}) {
    build({}, size);
    AddStepContext context;
    context.registry = registry.get();
    context.close = [this] { ++closes; };
    step = show(makeProgressStep(context, nullptr));
    step->showState(std::move(state));
    QApplication::processEvents();
  }
  // Gives the next state to the same step, so the change from one view to another is tested as
  // well.
  void showState(AddState state) {
    step->showState(std::move(state));
    QApplication::processEvents();
  }
  QString text(const QString& key) { return texts(key).value(0, QStringLiteral("<none>")); }
};

TEST_F(ProgressStepTest, ImportingOneAndSeveralBooks) {
  AddImporting one;
  one.title = QStringLiteral("The Hobbit");
  open(make(one));
  ASSERT_TRUE(waitUntil([&] { return shown("add-working") != nullptr; }));
  EXPECT_EQ(text("progress-headline"), "Adding The Hobbit");
  EXPECT_EQ(text("progress-phase"), "Reading length, cover and chapters. The files stay where they are.");
  EXPECT_FALSE(shown("stop-adding")) << "a single book has no stop button";
  EXPECT_TRUE(shown("keep-adding"));
  // Leaving the dialog with this button only calls the close callback; it needs no change of the
  // add state.
  static_cast<kit::VnPressable*>(shown("keep-adding"))->activate();
  EXPECT_EQ(closes, 1);

  AddImporting two;
  two.title = QStringLiteral("2 books");
  BatchSnapshot s;
  s.items = {item("a", BatchItemState::adding, 0.92), item("b", BatchItemState::copying, 0.95),
             item("c", BatchItemState::queued)};
  // Added last so that the next line can reach it as size() - 1. Its error, a file in use, is what
  // brings up the retry button.
  s.items.push_back(item("d", BatchItemState::failed));
  s.items.edit(s.items.size() - 1).error = importerrors::ImportException(importerrors::ImportProblem::inUse, QStringLiteral("d.mp3"));
  s.status = QStringLiteral("Adding a");
  two.snapshot = s;
  showState(make(two));
  ASSERT_TRUE(waitUntil([&] { return text("progress-headline") == "Adding 1 of 4"; }));
  EXPECT_EQ(text("progress-phase"), "Adding a");
  // One status for each item, in their order. The two under way show their percentage, while the
  // queued and the failed one have words only.
  EXPECT_EQ(texts("batch-status"), (QStringList{"Reading chapters 92%", "Copying 95%", "Waiting", "Couldn't add"}));
  EXPECT_TRUE(shown("stop-adding"));
  EXPECT_TRUE(shown("retry-d")) << "a file in use can be retried";
  EXPECT_FALSE(texts("batch-error").isEmpty());
  QTemporaryDir grabs;
  EXPECT_TRUE(window->grab().save(grabs.filePath("progress-importing.bmp")));  // uncompressed: quicker than a PNG
}

// Four states go through one step in turn: a single added book, a batch with trouble, a batch that
// was stopped, and a rescan.
TEST_F(ProgressStepTest, DoneSummaryAndRescannedViews) {
  AddDone done;
  done.book.id = QStringLiteral("b1");
  done.book.title = QStringLiteral("Dune");
  open(make(done));
  ASSERT_TRUE(waitUntil([&] { return shown("add-done") != nullptr; }));
  EXPECT_EQ(text("done-headline"), "Added Dune");

  SkippedBook skipped;
  skipped.item = std::make_shared<review::ReviewItem>();
  skipped.item->title = QStringLiteral("Old");
  skipped.reason = review::SkipReason::duplicate;
  AddDone mixed;
  BatchSnapshot s;
  s.items = {item("a", BatchItemState::done), item("b", BatchItemState::done)};
  // This item is done and also a duplicate, so it counts twice: in the "2 audiobooks" of the
  // headline and as the one that needs a look. The "1 skipped" comes from mixed.skipped instead.
  s.items.edit(1).duplicateOf = QStringLiteral("x");
  mixed.snapshot = s;
  mixed.skipped = {skipped};
  mixed.askTranscribe = true;
  showState(make(mixed));
  ASSERT_TRUE(waitUntil([&] { return shown("add-summary") != nullptr; }));
  EXPECT_EQ(text("summary-headline"), "Added 2 audiobooks");
  EXPECT_EQ(static_cast<AddIcon*>(shown("summary-badge"))->icon(), kit::icons::check);
  EXPECT_EQ(text("summary-lines"), "They're in Library, marked New. 1 skipped. They're listed below with the reason.");
  EXPECT_TRUE(shown("ask-transcribe"));
  EXPECT_EQ(text("needs-look"), "Needs a look, 1");
  EXPECT_EQ(text("trouble-line"), "This looks like a book that is already in your library.");
  EXPECT_EQ(text("skipped-reason"), "Already in your library, so it was skipped.");
  EXPECT_TRUE(shown("add-again"));
  EXPECT_TRUE(shown("open-library"));

  AddSummary none;
  // With no item done, the headline, the badge and the buttons all change: there is nothing to
  // open in the library and nothing to transcribe.
  none.snapshot.items = {item("a", BatchItemState::cancelled), item("b", BatchItemState::cancelled)};
  showState(make(none));
  ASSERT_TRUE(waitUntil([&] { return text("summary-headline") == "Nothing was added"; }));
  EXPECT_EQ(static_cast<AddIcon*>(shown("summary-badge"))->icon(), kit::icons::exclamation);
  EXPECT_FALSE(shown("ask-transcribe"));
  EXPECT_FALSE(shown("open-library"));
  EXPECT_EQ(texts("trouble-line"), (QStringList{"Stopped before it was added.", "Stopped before it was added."}));

  AddRescanned rescanned;
  // The headline names only the last part of the path, so the backslash has to count as a
  // separator here too.
  rescanned.result.root.path = QStringLiteral("D:\\Audiobooks");
  // Exactly one known book asks for the singular, "1 book is".
  rescanned.result.alreadyKnown = 1;
  showState(make(rescanned));
  ASSERT_TRUE(waitUntil([&] { return shown("add-rescanned") != nullptr; }));
  EXPECT_EQ(text("rescanned-headline"), "Nothing new in Audiobooks");
  EXPECT_EQ(text("rescanned-text"), "1 book is already in your library.");
}

TEST_F(ProgressStepTest, OpenLibraryClosesAndGoesToTheLibrary) {
  AddDone mixed;
  BatchSnapshot s;
  // One done item is needed for the button: a summary in which nothing was added does not offer
  // it.
  s.items = {item("a", BatchItemState::done), item("b", BatchItemState::failed)};
  mixed.snapshot = s;
  open(make(mixed));
  ASSERT_TRUE(waitUntil([&] { return shown("open-library") != nullptr; }));
  static_cast<kit::VnPressable*>(shown("open-library"))->activate();
  EXPECT_EQ(closes, 1);
  // The button does two things, closing through the callback and setting the destination in the
  // registry, so each is checked.
  EXPECT_EQ(registry->notifier(state::navigationProvider)->destination(), state::Destination::library);
}

TEST_F(ProgressStepTest, CoversOfBatchRowsSummaryTilesAndSkippedRows) {
  QTemporaryDir dir;
  const auto picture = [&](const QString& name) {
    importscanner::ScanFile f;
    f.path = QDir(dir.path()).filePath(name);
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    // The format is given by hand because the names end in .jpg or .JPG as well; the bytes are PNG
    // in every case.
    EXPECT_TRUE(image.save(f.path, "PNG"));
    return f;
  };
  // The cast is not checked, so a caller must pass a widget that exists and is a BookCover.
  const auto contentOf = [](QWidget* w) { return static_cast<covers::BookCover*>(w)->content(); };
  using Content = covers::BookCover::Content;

  AddImporting importing;
  BatchSnapshot s;
  s.items = {item("front", BatchItemState::adding), item("scan", BatchItemState::queued)};
  // Front.JPG is second in the list and in mixed case, and the row must still show a file. The
  // other row has a lone scan.jpg and falls back to a generated cover.
  s.items.edit(0).candidate.images = {picture("back.jpg"), picture("Front.JPG")};
  s.items.edit(1).candidate.images = {picture("scan.jpg")};
  importing.snapshot = s;
  SkippedBook skipped;
  skipped.item = std::make_shared<review::ReviewItem>();
  skipped.item->title = QStringLiteral("Old");
  skipped.item->candidate.images = {picture("scan.jpg")};
  skipped.reason = review::SkipReason::leftOut;
  importing.skipped = {skipped};
  open(make(importing), {800, 700});
  ASSERT_TRUE(waitUntil([&] { return shown("batch-cover") != nullptr; }));
  std::vector<Content> rows;
  // Each cover is looked up inside its own row, which ties the result to the item and not just to
  // the window.
  for (auto* r : window->findChildren<QWidget*>("batch-row")) rows.push_back(contentOf(r->findChild<QWidget*>("batch-cover")));
  EXPECT_EQ(rows, (std::vector<Content>{Content::file, Content::generated}))
      << "a lone picture not named like a cover is not used in a batch row";
  EXPECT_EQ(shown("batch-cover")->width(), 40);
  int rules = 0;
  // Only visible rules count. Two batch rows and one skipped row make three rows, with two gaps
  // between them.
  for (auto* r : window->findChildren<QWidget*>("row-rule")) rules += r->isVisibleTo(window.get()) ? 1 : 0;
  EXPECT_EQ(rules, 2) << "hairlines between the two batch rows and the skipped row";
  EXPECT_EQ(contentOf(shown("skipped-cover")), Content::file) << "the review's cover rule takes the lone picture";

  AddDone done;
  BatchSnapshot many;
  // Twelve books are more than either layout shows, so both limits, 6 and 9, come into play.
  for (int i = 0; i < 12; ++i) many.items.push_back(item(QStringLiteral("Book %1").arg(i), BatchItemState::done));
  many.items.edit(0).candidate.images = {picture("cover.png")};
  done.snapshot = many;
  // The wide layout comes last on purpose: the check for wrapped lines after the loop reads its
  // nine tiles.
  for (bool compact : {true, false}) {
    step->setCompact(compact);
    showState(make(done));
    ASSERT_TRUE(waitUntil([&] { return shown("summary-covers") != nullptr; }));
    int tiles = 0;
    // Tiles that are in the window but not visible are left out of the count.
    for (auto* t : window->findChildren<QWidget*>("summary-tile")) tiles += t->isVisibleTo(window.get()) ? 1 : 0;
    EXPECT_EQ(tiles, compact ? 6 : 9);
    EXPECT_EQ(shown("summary-cover-art")->width(), compact ? 84 : 104);
    EXPECT_EQ(contentOf(shown("summary-cover-art")), Content::file);
    EXPECT_EQ(texts("summary-cover").front(), "Book 0");
  }
  // Nine tiles of 104 do not fit one line of the window: they wrap.
  std::set<int> lines;
  // Tiles on one line share their y, so the number of different values is the number of lines.
  // Nine tiles take 9 x 104 = 936 even without gaps, and the window is 800 wide.
  for (auto* t : window->findChildren<QWidget*>("summary-tile")) {
    if (t->isVisibleTo(window.get())) lines.insert(t->y());
  }
  EXPECT_GT(lines.size(), 1u);
  // Uncompressed: quicker than a PNG.
  EXPECT_TRUE(window->grab().save(QDir(dir.path()).filePath("summary-covers.bmp")));
}

}  // namespace
}  // namespace vn::add
