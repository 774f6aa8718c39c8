// The add dialog's plain rules: steps, size, labels, sizes, counts, the
// progress rows' statuses and the flyout's content and linger rule.
#include "desktop/features/add/dialog/add_dialog_rules.h"

#include <gtest/gtest.h>

namespace vn::add {
namespace {

using batchimporter::BatchItem;
using batchimporter::BatchItemState;
using batchimporter::BatchSnapshot;

// Wraps a copy of one flow state in the shared const value that addStepOf, flyoutContent and
// flyoutLingers take. As it is a copy, a test that edits its local state afterwards has to call
// this again to see the change.
template <class T>
AddState make(T value) {
  return std::make_shared<const AddStateValue>(std::move(value));
}

// The title serves as the candidate's id too, so items built with the default title share one id.
// Only candidate.title is filled; the item's own title stays unset, which the title test relies
// on.
BatchItem item(BatchItemState state, double progress = 0, QString title = QStringLiteral("Book")) {
  BatchItem i;
  i.candidate.id = title;
  i.candidate.title = title;
  i.state = state;
  i.progress = progress;
  return i;
}

BatchSnapshot snapshot(std::vector<BatchItem> items, bool running = false) {
  BatchSnapshot s;
  s.items = std::move(items);
  s.running = running;
  return s;
}

SkippedBook skipped(review::SkipReason reason) {
  SkippedBook b;
  b.reason = reason;
  return b;
}

TEST(AddDialogRules, StepsFollowTheFlowsState) {
  // A null state is a legal input and reads as the first step.
  EXPECT_EQ(addStepOf(nullptr), AddStep::choose);
  EXPECT_EQ(addStepOf(make(AddIdle{})), AddStep::choose);
  EXPECT_EQ(addStepOf(make(AddPicking{})), AddStep::choose);
  EXPECT_EQ(addStepOf(make(AddScanning{})), AddStep::choose);
  // A failure sends the flow back to the first step, although an error and perhaps a path come
  // with it.
  EXPECT_EQ(addStepOf(make(AddFailed{importerrors::ImportException(importerrors::ImportProblem::drm, QStringLiteral("a")), std::nullopt, std::nullopt})),
            AddStep::choose);
  EXPECT_EQ(addStepOf(make(AddReview{})), AddStep::review);
  // The last step covers the running import and its outcomes, and also a rescan.
  EXPECT_EQ(addStepOf(make(AddImporting{})), AddStep::add);
  EXPECT_EQ(addStepOf(make(AddDone{})), AddStep::add);
  EXPECT_EQ(addStepOf(make(AddSummary{})), AddStep::add);
  EXPECT_EQ(addStepOf(make(AddRescanned{})), AddStep::add);

  EXPECT_EQ(addStepLabel(AddStep::review), "Step 2 of 3: Review");
  EXPECT_EQ(addStepLabel(AddStep::choose), "Step 1 of 3: Choose");
  EXPECT_EQ(addStepLabel(AddStep::add), "Step 3 of 3: Add");
  // Dots count from 0 while the label counts from 1: at review, "Step 2", dot 0 is behind, dot 1
  // is current and dot 2 lies ahead.
  EXPECT_EQ(stepDotState(0, AddStep::review), StepDotState::done);
  EXPECT_EQ(stepDotState(1, AddStep::review), StepDotState::current);
  EXPECT_EQ(stepDotState(2, AddStep::review), StepDotState::todo);
}

TEST(AddDialogRules, SizeAndCompactMode) {
  // The card takes 90% of the room in each direction, cut to whole pixels and capped at 1140 by
  // 720. A room of 1066 gives 959.4, so 959. Compact holds at card widths of 900 and 959 and no
  // longer at 990. An empty room gives an empty compact card, not an error.
  const struct {
    QSize room;
    QSize size;
    bool compact;
  } cases[] = {
      {{1000, 700}, {900, 630}, true},
      {{1100, 700}, {990, 630}, false},
      {{3000, 2000}, {1140, 720}, false},
      {{1066, 800}, {959, 720}, true},
      {{0, 0}, {0, 0}, true},
  };
  for (const auto& c : cases) {
    const auto g = addDialogGeometry(c.room);
    EXPECT_EQ(g.size, c.size) << c.room.width();
    EXPECT_EQ(g.compact, c.compact) << c.room.width();
  }
}

TEST(AddDialogRules, FileSizesAndCounts) {
  // KB round up with a floor of 1, so 1025 bytes are 2 KB and 0 bytes are 1 KB. MB round to the
  // nearest: 1572864 is exactly 1.5 MB and gives 2, one byte less gives 1. The unit is picked from
  // the bytes before rounding, which is why 1048575 reads "1024 KB" and not "1 MB". GB keep one
  // decimal.
  const std::pair<qint64, const char*> sizes[] = {
      {0, "1 KB"},          {1, "1 KB"},         {1024, "1 KB"},           {1025, "2 KB"},
      {1048575, "1024 KB"}, {1048576, "1 MB"},   {1073741823, "1024 MB"}, {1073741824, "1.0 GB"},
      {1610612736, "1.5 GB"},  {1572863, "1 MB"},      {1572864, "2 MB"},
  };
  for (const auto& [bytes, text] : sizes) EXPECT_EQ(formatSize(bytes), text) << bytes;

  // A count of 0 reads like no progress at all. From 1000 on, thousands are set apart with commas.
  const std::pair<int, const char*> counts[] = {
      {0, "Listing files"},
      {999, "999 files so far"},
      {1000, "1,000 files so far"},
      {12480, "12,480 files so far"},
      {1234567, "1,234,567 files so far"},
  };
  for (const auto& [seen, text] : counts) {
    EXPECT_EQ(scanCountLine(importscanner::ScanProgress{seen}), text) << seen;
  }
  EXPECT_EQ(scanCountLine(std::nullopt), "Listing files");
}

TEST(AddDialogRules, BatchRowStatuses) {
  // A note replaces the plain "Skipped" as the shown text but leaves the kind muted.
  BatchItem skippedWithNote = item(BatchItemState::skipped);
  skippedWithNote.note = QStringLiteral("Already in your library");
  // Percentages round halves up: 0.125 is 12.5% and shows 13, 0.005 is 0.5% and shows 1. The
  // adding and reading states share one wording, so the row's text doesn't change between them.
  const struct {
    BatchItem item;
    const char* shown;
    StatusKind kind;
  } cases[] = {
      {item(BatchItemState::done), "Added", StatusKind::ok},
      {item(BatchItemState::failed), "Couldn't add", StatusKind::bad},
      {item(BatchItemState::skipped), "Skipped", StatusKind::muted},
      {skippedWithNote, "Already in your library", StatusKind::muted},
      {item(BatchItemState::cancelled), "Stopped", StatusKind::muted},
      {item(BatchItemState::queued), "Waiting", StatusKind::muted},
      {item(BatchItemState::copying, 0.95), "Copying 95%", StatusKind::progress},
      {item(BatchItemState::adding, 0.92), "Reading chapters 92%", StatusKind::progress},
      {item(BatchItemState::reading, 0.125), "Reading chapters 13%", StatusKind::progress},
      {item(BatchItemState::reading, 0.005), "Reading chapters 1%", StatusKind::progress},
  };
  for (const auto& c : cases) {
    const RowStatus s = batchItemStatus(c.item);
    EXPECT_EQ(s.shown(), c.shown);
    EXPECT_EQ(s.kind, c.kind) << c.shown;
  }

  // The title is looked up in three places, from weakest to strongest: the scanned title, the one
  // edited in the review, the item's own. Each step here sets a stronger one while the weaker ones
  // stay set, so it is the rank that decides.
  BatchItem titled = item(BatchItemState::queued, 0, QStringLiteral("Scanned"));
  EXPECT_EQ(batchRowTitle(titled), "Scanned");
  titled.candidate.editedTitle = QStringLiteral("Confirmed");
  EXPECT_EQ(batchRowTitle(titled), "Confirmed");
  titled.title = QStringLiteral("Built");
  EXPECT_EQ(batchRowTitle(titled), "Built");
  titled.candidate.author = QStringLiteral("Scanned Author");
  EXPECT_EQ(batchRowAuthor(titled), "Scanned Author");
  // An assigned empty string counts as an answer and differs from never having edited. A fallback
  // that merely tested for an empty text would bring "Scanned Author" back.
  titled.candidate.editedAuthor = QString();
  EXPECT_EQ(batchRowAuthor(titled), "") << "an author cleared in the review stays cleared";
}

TEST(AddDialogRules, CoverPicturesOfBatchRows) {
  // Fills in nothing but the path, so the choice of a cover can rest on the file's name alone.
  auto files = [](QStringList paths) {
    std::vector<importscanner::ScanFile> out;
    for (const auto& p : paths) {
      importscanner::ScanFile f;
      f.path = p;
      out.push_back(f);
    }
    return out;
  };
  // The name decides, not the place in the list: back.jpg comes first and is passed over. Upper
  // and lower case make no difference.
  EXPECT_EQ(batchCoverPicture(files({"b/back.jpg", "b/Front.JPG"})), "b/Front.JPG");
  // A backslash separates folders as well; otherwise the name would be read as "b\folder.png" and
  // not be recognised.
  EXPECT_EQ(batchCoverPicture(files({"b\\folder.png", "b/cover.jpg"})), "b\\folder.png");
  // A lone picture with an unknown name is not taken as a guess.
  EXPECT_EQ(batchCoverPicture(files({"b/scan.jpg"})), std::nullopt);
  EXPECT_EQ(batchCoverPicture({}), std::nullopt);
}

TEST(AddDialogRules, SummaryRescanAndSkipTexts) {
  EXPECT_EQ(addedHeadline(0), "Nothing was added");
  EXPECT_EQ(addedHeadline(1), "Added 1 audiobook");
  EXPECT_EQ(addedHeadline(12), "Added 12 audiobooks");
  EXPECT_EQ(summaryLines(1, 1), "They're in Library, marked New. 1 skipped. They're listed below with the reason.");
  // With nothing to tell the text is empty, so no sentence about zero books appears.
  EXPECT_EQ(summaryLines(0, 0), "");
  EXPECT_EQ(skipReasonText(review::SkipReason::protected_), "Protected files can't be added. Use DRM-free copies.");
  EXPECT_EQ(skipReasonText(review::SkipReason::leftOut), "Left out by you.");

  rescan::RescanResult r;
  r.root.path = QStringLiteral("D:\\Audio\\Books");
  r.alreadyKnown = 1;
  // The headline names just the last folder of the root, here "Books" out of D:\Audio\Books.
  EXPECT_EQ(rescannedTexts(r).headline, "Nothing new in Books");
  EXPECT_EQ(rescannedTexts(r).text, "1 book is already in your library.");
  r.alreadyKnown = 4;
  EXPECT_EQ(rescannedTexts(r).text, "4 books are already in your library.");
  // Files found again outrank known books: alreadyKnown is still 4 here, yet both the headline and
  // the text now speak of the moved files.
  r.healedFiles = 1;
  EXPECT_EQ(rescannedTexts(r).headline, "Found 1 moved file again");
  r.healedFiles = 3;
  EXPECT_EQ(rescannedTexts(r).headline, "Found 3 moved files again");
  EXPECT_EQ(rescannedTexts(r).text, "They are attached to their books again. Nothing new to add.");
}

// Names each action by its key, or by its text when it has no key. In the expectations below
// "Dismiss" therefore means an action without a key, and "flyout-dismiss" one that has it.
QStringList keys(const FlyoutContent& c) {
  QStringList out;
  for (const auto& a : c.actions) out << (a.key.isEmpty() ? a.text : a.key);
  return out;
}

TEST(AddDialogRules, FlyoutWhileImporting) {
  AddImporting one;
  one.title = QStringLiteral("The Hobbit");
  auto c = flyoutContent(make(one));
  // Stops the test when there is no content, since the lines below dereference it.
  ASSERT_TRUE(c);
  EXPECT_EQ(c->headline, "Adding The Hobbit");
  EXPECT_EQ(c->detail, "The Hobbit");
  EXPECT_EQ(keys(*c), (QStringList{"flyout-show", "flyout-stop"}));
  EXPECT_FALSE(c->fraction) << "no bar before the first snapshot";

  one.snapshot = snapshot({item(BatchItemState::reading)}, true);
  EXPECT_EQ(flyoutContent(make(one))->headline, "Adding The Hobbit") << "a batch of one has no count";

  AddImporting three;
  three.title = QStringLiteral("3 books");
  three.snapshot =
      snapshot({item(BatchItemState::queued), item(BatchItemState::queued), item(BatchItemState::queued)}, true);
  c = flyoutContent(make(three));
  // The count is of finished items: three queued ones make 0 of 3. Without a current title the
  // detail falls back to the title of the whole add.
  EXPECT_EQ(c->headline, "Adding 0 of 3");
  EXPECT_EQ(c->detail, "3 books");
  three.snapshot->currentTitle = QStringLiteral("Dune");
  // The snapshot still says running, so the headline stays "Adding" even when each item is done.
  for (std::size_t i = 0; i < three.snapshot->items.size(); ++i) three.snapshot->items.edit(i).state = BatchItemState::done;
  c = flyoutContent(make(three));
  EXPECT_EQ(c->headline, "Adding 3 of 3");
  EXPECT_EQ(c->detail, "Dune");
  ASSERT_TRUE(c->fraction);
}

TEST(AddDialogRules, AFailedAddIsToldInTheFlyout) {
  const AddFailed failed{importerrors::ImportException(importerrors::ImportProblem::corrupt, "Noise.mp3"), "/m/Noise.mp3", std::nullopt};
  const auto c = flyoutContent(make(failed));
  ASSERT_TRUE(c) << "the dialog is closed by then: without the flyout nobody is told";
  EXPECT_EQ(c->headline, "Nothing was added");
  // The detail comes from the kind of problem, not from the file name the exception carries.
  EXPECT_EQ(c->detail, "That file can't be read as audio");
  EXPECT_EQ(keys(*c), (QStringList{"flyout-see-why", "Dismiss"}));
  EXPECT_FALSE(flyoutLingers(make(failed), true)) << "it stays until it is read";
}

TEST(AddDialogRules, AFileLeftOutOfAnAddedBookIsToldInTheFlyout) {
  BatchItem partly = item(BatchItemState::done);
  // An issue on a finished item is a file that was left out, not a failed book: the headline still
  // counts two books, and the one issue makes the detail.
  partly.issues.push_back({QStringLiteral("/m/Book/04.mp3"), importerrors::ImportProblem::corrupt, std::nullopt});
  AddDone done;
  done.snapshot = snapshot({partly, item(BatchItemState::done)});
  auto c = flyoutContent(make(done));
  ASSERT_TRUE(c);
  EXPECT_EQ(c->headline, "Added 2 audiobooks");
  EXPECT_EQ(c->detail, "1 file left out");
  EXPECT_EQ(keys(*c), (QStringList{"flyout-see-why", "flyout-dismiss"}));
  EXPECT_FALSE(flyoutLingers(make(done), true)) << "it stays until it is read";
  // The question about transcribing puts its two answers in front; the other actions keep their
  // order.
  done.askTranscribe = true;
  EXPECT_EQ(keys(*flyoutContent(make(done))),
            (QStringList{"flyout-transcribe-now", "flyout-transcribe-later", "flyout-see-why", "flyout-dismiss"}));
}

TEST(AddDialogRules, FlyoutOutcomesAndLinger) {
  // A single add has no snapshot, so the headline takes the book's title. It is the one outcome
  // here that lingers and then goes by itself, as it leaves nothing to read or answer.
  AddDone clean;
  clean.book.title = QStringLiteral("Dune");
  auto c = flyoutContent(make(clean));
  EXPECT_EQ(c->headline, "Added Dune");
  EXPECT_EQ(c->detail, "");
  EXPECT_EQ(keys(*c), QStringList{"flyout-dismiss"});
  EXPECT_TRUE(flyoutLingers(make(clean), true));
  EXPECT_FALSE(flyoutLingers(make(clean), false)) << "hidden while the dialog is open";

  AddDone asking = clean;
  asking.askTranscribe = true;
  EXPECT_EQ(keys(*flyoutContent(make(asking))),
            (QStringList{"flyout-transcribe-now", "flyout-transcribe-later", "flyout-dismiss"}));
  // An open question must not vanish before it is answered, even after a faultless add.
  EXPECT_FALSE(flyoutLingers(make(asking), true));

  AddDone mixed;
  mixed.snapshot = snapshot({item(BatchItemState::done), item(BatchItemState::done), item(BatchItemState::failed)});
  c = flyoutContent(make(mixed));
  EXPECT_EQ(c->headline, "Added 2 audiobooks");
  EXPECT_EQ(c->detail, "1 could not be added");
  EXPECT_EQ(keys(*c), (QStringList{"flyout-see-why", "flyout-dismiss"}));
  EXPECT_FALSE(flyoutLingers(make(mixed), true));

  // Skipped books are kept beside the snapshot, not among its items, so they don't change the
  // count of added ones.
  AddDone withSkips;
  withSkips.snapshot = snapshot({item(BatchItemState::done)});
  withSkips.skipped = {skipped(review::SkipReason::duplicate), skipped(review::SkipReason::leftOut)};
  c = flyoutContent(make(withSkips));
  EXPECT_EQ(c->headline, "Added 1 audiobook");
  EXPECT_EQ(c->detail, "2 skipped");
  EXPECT_FALSE(flyoutLingers(make(withSkips), true));

  AddSummary stopped;
  stopped.snapshot = snapshot({item(BatchItemState::cancelled)});
  c = flyoutContent(make(stopped));
  EXPECT_EQ(c->headline, "Nothing was added");
  EXPECT_EQ(c->detail, "0 could not be added");
  EXPECT_EQ(keys(*c), (QStringList{"flyout-see-why", "Dismiss"}));
  EXPECT_FALSE(flyoutLingers(make(stopped), true));

  // These states have no flyout at all: no content comes back, as opposed to content with empty
  // texts.
  for (const AddState& gone : {make(AddIdle{}), make(AddScanning{}), make(AddReview{}), make(AddRescanned{})}) {
    EXPECT_FALSE(flyoutContent(gone));
  }
}

}  // namespace
}  // namespace vn::add
