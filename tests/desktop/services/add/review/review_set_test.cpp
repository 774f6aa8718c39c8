// The review set over hand-made scan candidates: grouping, the import list and
// the skipped books, merges, splits, division by part folder and file moves.
#include "desktop/services/add/review/review_set.h"

#include <gtest/gtest.h>

namespace vn::review {
namespace {

using importpreflight::CandidateCheck;
using importpreflight::FileIssue;
using importpreflight::PreflightReport;
using importscanner::ScanCandidate;
using importscanner::ScanFile;
using importscanner::ScanFlag;

// `name` may hold a subfolder, as in "Disc 1/01.mp3"; the path then contains the part folder that
// `splitByPart` looks for. The path is only text here and no file is created.
ScanFile audioFile(const QString& folder, const QString& name) {
  ScanFile file;
  file.path = folder + QLatin1Char('/') + name;
  file.name = name;
  file.size = 1000;
  return file;
}

// Names run from 01.mp3 with two digits. Zero files gives a book without audio, for tests that
// fill in the files themselves.
ScanCandidate candidate(const QString& id, const QString& title, int files) {
  ScanCandidate c;
  c.id = id;
  c.title = title;
  c.folder = QStringLiteral("/books/") + id;
  for (int i = 1; i <= files; ++i) c.audio.push_back(audioFile(c.folder, QStringLiteral("%1.mp3").arg(i, 2, 10, QLatin1Char('0'))));
  return c;
}

QStringList idsOf(const std::vector<ScanCandidate>& candidates) {
  QStringList ids;
  for (const auto& c : candidates) ids << c.id;
  return ids;
}

QStringList namesOf(const std::vector<ScanFile>& files) {
  QStringList names;
  for (const auto& f : files) names << f.name;
  return names;
}

// The scanner's flag alone makes "k" a duplicate, with no analyzer involved. Its default choice is
// to skip, so it starts out among the decisions and not in the import list.
TEST(ReviewSetTest, FreshSetHasInitialValuesAndOnlyIndexedBooksAreDuplicates) {
  auto known = candidate(QStringLiteral("k"), QStringLiteral("Known"), 2);
  known.flags.insert(ScanFlag::alreadyInLibrary);
  known.author = QStringLiteral("Ann Writer");
  const auto set = ReviewSet::fromScan({candidate(QStringLiteral("a"), QStringLiteral("A"), 2), known});
  ASSERT_EQ(set.items.size(), 2u);
  for (const auto& item : set.items) {
    EXPECT_TRUE(item->included);
    EXPECT_EQ(item->dupChoice, DupChoice::skip);
    EXPECT_FALSE(item->check);
    // `files` starts as a copy of the scanned audio; the reordering tests below work on this copy.
    EXPECT_EQ(item->files, item->candidate.audio);
  }
  EXPECT_FALSE(set.items[0]->duplicate);
  EXPECT_TRUE(set.items[0]->author.isEmpty());
  ASSERT_TRUE(set.items[1]->duplicate);
  EXPECT_EQ(set.items[1]->duplicate->reason, DuplicateReason::path);
  EXPECT_EQ(set.items[1]->author, QStringLiteral("Ann Writer"));
  EXPECT_EQ(set.inGroup(ReviewGroup::needsDecision).front(), set.items[1]);
  EXPECT_EQ(set.inGroup(ReviewGroup::ready).front(), set.items[0]);
  EXPECT_EQ(set.byId(QStringLiteral("k")), set.items[1]);
  EXPECT_EQ(set.byId(QStringLiteral("nope")), nullptr);
  // The duplicate is skipped until the user adds it again.
  EXPECT_EQ(idsOf(set.buildCandidates()), QStringList{QStringLiteral("a")});
  ASSERT_EQ(set.skipped().size(), 1u);
  EXPECT_EQ(set.skipped().front().reason, SkipReason::duplicate);
  // The choice alone moves the book from the skipped list to the import list, and both lists are
  // worked out again at each call.
  set.items[1]->dupChoice = DupChoice::addAgain;
  EXPECT_EQ(idsOf(set.buildCandidates()), (QStringList{QStringLiteral("a"), QStringLiteral("k")}));
  EXPECT_TRUE(set.skipped().empty());
}

// A book with only protected files, or with a problem on every file, cannot be added. "Half" has
// one bad file out of two and can.
TEST(ReviewSetTest, ProtectedAndUnreadableBooksCannotBeAdded) {
  ScanCandidate locked = candidate(QStringLiteral("p"), QStringLiteral("Locked"), 0);
  locked.drm.push_back(audioFile(locked.folder, QStringLiteral("a.aax")));
  const auto gone = candidate(QStringLiteral("g"), QStringLiteral("Gone"), 2);
  const auto partly = candidate(QStringLiteral("h"), QStringLiteral("Half"), 2);

  PreflightReport report;
  CandidateCheck allBad;
  for (const auto& f : gone.audio) allBad.issues.push_back(FileIssue{f.path, importerrors::ImportProblem::missing, std::nullopt});
  CandidateCheck someBad;
  someBad.issues.push_back(FileIssue{partly.audio[0].path, importerrors::ImportProblem::empty, std::nullopt});
  // The checks are keyed by candidate id, which is how `fromScan` finds the one for each book.
  report.checks = {{gone.id, allBad}, {partly.id, someBad}};

  auto set = ReviewSet::fromScan({locked, gone, partly}, &report);
  EXPECT_TRUE(set.items[0]->isProtected());
  EXPECT_TRUE(set.items[1]->isUnreadable());
  EXPECT_FALSE(set.items[2]->isUnreadable());
  EXPECT_EQ(set.inGroup(ReviewGroup::cantAdd).size(), 2u);
  EXPECT_EQ(idsOf(set.buildCandidates()), QStringList{QStringLiteral("h")});

  // Left out or not, a protected book is skipped as protected.
  set.toggleIncluded(*set.items[0]);
  // "Half" is the only one of the three that could be added, so this is the one place where the
  // reason becomes `leftOut`, and the count of books to add falls to 0.
  set.toggleIncluded(*set.items[2]);
  const auto skipped = set.skipped();
  ASSERT_EQ(skipped.size(), 3u);
  EXPECT_EQ(skipped[0].reason, SkipReason::protected_);
  EXPECT_EQ(skipped[1].reason, SkipReason::unreadable);
  EXPECT_EQ(skipped[2].reason, SkipReason::leftOut);
  EXPECT_EQ(set.addCount(), 0);
}

// Blank input means different things per field: a blank title is dropped and the scanned one stays
// in use, while a blank author is passed on as an empty text.
TEST(ReviewSetTest, EditsArePassedOnTrimmedAndOnlyWhenMade) {
  auto set = ReviewSet::fromScan({candidate(QStringLiteral("a"), QStringLiteral("Scanned"), 2)});
  auto& item = *set.items[0];
  {
    // Untouched fields stay unset in the result, so an edit can be told from a value that was
    // merely scanned.
    const auto out = set.buildCandidates().front();
    EXPECT_FALSE(out.editedTitle);
    EXPECT_FALSE(out.editedAuthor);
    EXPECT_FALSE(out.editedNarrator);
    EXPECT_FALSE(out.keepOrder);
    EXPECT_TRUE(out.selected);
  }
  set.setTitle(item, QStringLiteral("   "));
  set.setAuthor(item, QStringLiteral("  "));
  set.setNarrator(item, QStringLiteral(" Reader One "));
  item.picture = QStringLiteral("cover.png");
  EXPECT_EQ(item.narrator, QStringLiteral(" Reader One "));  // stored as typed
  const auto out = set.buildCandidates().front();
  EXPECT_FALSE(out.editedTitle);  // empty after trimming
  // An unset optional would not equal an empty string, so this checks that the emptied author is
  // really handed on.
  EXPECT_EQ(out.editedAuthor, QString());
  EXPECT_EQ(out.editedNarrator, QStringLiteral("Reader One"));
  EXPECT_EQ(out.chosenCover, QStringLiteral("cover.png"));
  set.setTitle(item, QStringLiteral(" New Title "));
  EXPECT_EQ(set.buildCandidates().front().editedTitle, QStringLiteral("New Title"));
}

// The order of the ids passed in does not matter: "b" is named first, yet "a" comes first in the
// set and becomes the primary.
TEST(ReviewSetTest, MergeIdsTakesTheFirstItemOfTheSetAsPrimary) {
  auto set = ReviewSet::fromScan({candidate(QStringLiteral("a"), QStringLiteral("Harbor Lights, Part 1"), 2),
                                  candidate(QStringLiteral("b"), QStringLiteral("Harbor Lights, Part 2"), 1),
                                  candidate(QStringLiteral("c"), QStringLiteral("Other"), 1)});
  // One known id is not enough for a merge. The call is refused and "b" is left as it was.
  EXPECT_FALSE(set.mergeIds({QStringLiteral("b"), QStringLiteral("zzz")}));
  EXPECT_FALSE(set.items[1]->mergedInto);

  ASSERT_TRUE(set.mergeIds({QStringLiteral("b"), QStringLiteral("a")}));
  const auto& primary = *set.items[0];
  EXPECT_EQ(set.items[1]->mergedInto, QStringLiteral("a"));
  EXPECT_TRUE(set.isMergedPrimary(primary));
  // The primary's unedited title loses its part suffix, since the merged book is no longer just
  // part 1.
  EXPECT_EQ(primary.title, QStringLiteral("Harbor Lights"));
  const auto out = set.buildCandidates();
  EXPECT_EQ(idsOf(out), (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
  // Two files of "a" plus one of "b". The order now spans two books, so `keepOrder` is set;
  // without the contribution of "b" it falls back to false below.
  EXPECT_EQ(out[0].audio.size(), 3u);
  EXPECT_TRUE(out[0].keepOrder);
  EXPECT_TRUE(set.skipped().empty());  // a member is neither imported alone nor skipped

  // A member left out contributes nothing and is still not listed.
  set.toggleIncluded(*set.items[1]);
  EXPECT_EQ(set.buildCandidates()[0].audio.size(), 2u);
  EXPECT_FALSE(set.buildCandidates()[0].keepOrder);
  EXPECT_TRUE(set.skipped().empty());

  // Unmerging frees the members but does not undo the shortened title.
  set.unmerge(*set.items[0]);
  EXPECT_FALSE(set.items[1]->mergedInto);
  EXPECT_EQ(set.items[0]->title, QStringLiteral("Harbor Lights"));  // not restored
}

// The base title "Tide" would replace a scanned title, but an edited one takes precedence.
TEST(ReviewSetTest, MergeKeepsAnEditedTitle) {
  auto set = ReviewSet::fromScan({candidate(QStringLiteral("a"), QStringLiteral("Tide, Part 1"), 1),
                                  candidate(QStringLiteral("b"), QStringLiteral("Tide, Part 2"), 1)});
  set.setTitle(*set.items[0], QStringLiteral("My Tide"));
  ASSERT_TRUE(set.mergeIds({QStringLiteral("a"), QStringLiteral("b")}));
  EXPECT_EQ(set.items[0]->title, QStringLiteral("My Tide"));
}

// "c" first points to "b". When "b" joins "a", that link is rewritten to "a", so a member always
// points straight to its primary here and never through another member. All 3 files end up in one
// book.
TEST(ReviewSetTest, MembersOfAMergedPrimaryFollowItIntoTheNewBook) {
  auto set = ReviewSet::fromScan({candidate(QStringLiteral("a"), QStringLiteral("A"), 1),
                                  candidate(QStringLiteral("b"), QStringLiteral("B"), 1),
                                  candidate(QStringLiteral("c"), QStringLiteral("C"), 1)});
  ASSERT_TRUE(set.mergeIds({QStringLiteral("b"), QStringLiteral("c")}));
  ASSERT_TRUE(set.mergeIds({QStringLiteral("a"), QStringLiteral("b")}));
  EXPECT_EQ(set.items[2]->mergedInto, QStringLiteral("a"));
  const auto out = set.buildCandidates();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].audio.size(), 3u);
}

// In a large set, each merged book takes its own members' files, in the
// set's order, and every other book goes on alone.
TEST(ReviewSetTest, MergedBooksOfALargeSetTakeTheirOwnMembersInOrder) {
  std::vector<ScanCandidate> scanned;
  for (int i = 0; i < 1500; ++i) {
    scanned.push_back(candidate(QStringLiteral("b%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("Book %1").arg(i), 1));
  }
  auto set = ReviewSet::fromScan(scanned);
  // The ids are given out of order on purpose: the files must come out as b0007, b0700, b1400, in
  // the order of the set.
  ASSERT_TRUE(set.mergeIds({QStringLiteral("b1400"), QStringLiteral("b0007"), QStringLiteral("b0700")}));
  ASSERT_TRUE(set.mergeIds({QStringLiteral("b0020"), QStringLiteral("b0010")}));
  ASSERT_TRUE(set.mergeIds({QStringLiteral("b0005"), QStringLiteral("b0010")}));  // b0010 and its member join b0005

  const auto out = set.buildCandidates();
  // Four books vanish into others: b0700 and b1400 into b0007, and b0010 and b0020 into b0005.
  ASSERT_EQ(out.size(), 1500u - 4u);
  // Names the source book of each file: section 2 of "/books/b0005/01.mp3" is "b0005". An empty
  // result means that no output book has this id.
  const auto filesOf = [&out](const QString& id) {
    QStringList paths;
    for (const ScanCandidate& c : out) {
      if (c.id != id) continue;
      for (const ScanFile& f : c.audio) paths << f.path.section(QLatin1Char('/'), 2, 2);
    }
    return paths;
  };
  EXPECT_EQ(filesOf(QStringLiteral("b0005")), (QStringList{"b0005", "b0010", "b0020"}));
  EXPECT_EQ(filesOf(QStringLiteral("b0007")), (QStringList{"b0007", "b0700", "b1400"}));
  EXPECT_EQ(filesOf(QStringLiteral("b0006")), QStringList{"b0006"});
  EXPECT_TRUE(filesOf(QStringLiteral("b0010")).isEmpty()) << "a member is not added alone";
  EXPECT_EQ(out.front().id, QStringLiteral("b0000"));
  EXPECT_EQ(out.back().id, QStringLiteral("b1499"));
}

// A split must leave files on both sides, so of 4 files only the positions 1 to 3 are accepted; 0
// and 4 change nothing.
TEST(ReviewSetTest, SplitInTwo) {
  auto set = ReviewSet::fromScan({candidate(QStringLiteral("a"), QStringLiteral("Two Books"), 4)});
  auto& item = *set.items[0];
  EXPECT_FALSE(set.split(item, 0));
  EXPECT_FALSE(set.split(item, 4));
  EXPECT_FALSE(item.splitAt);
  ASSERT_TRUE(set.split(item, 3));
  EXPECT_EQ(item.secondTitle, QStringLiteral("Two Books (part 2)"));
  item.splitSuggestion = SplitSuggestion{1, QStringLiteral("First"), QStringLiteral("Second")};
  // Splitting again replaces the earlier position. As 1 is also the suggested position, the
  // suggested title is taken in place of the "(part 2)" default.
  ASSERT_TRUE(set.split(item, 1));
  EXPECT_EQ(item.secondTitle, QStringLiteral("Second"));
  item.picture = QStringLiteral("p.jpg");

  const auto out = set.buildCandidates();
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].id, QStringLiteral("a"));
  EXPECT_EQ(out[1].id, QStringLiteral("a#b"));
  EXPECT_EQ(out[0].audio.size(), 1u);
  EXPECT_EQ(out[1].audio.size(), 3u);
  EXPECT_TRUE(out[0].keepOrder && out[1].keepOrder);
  // The chosen picture belongs to the first half only. The second half gets its title as an edit,
  // while the first keeps its scanned title with no edit recorded.
  EXPECT_EQ(out[0].chosenCover, QStringLiteral("p.jpg"));
  EXPECT_FALSE(out[1].chosenCover);
  EXPECT_FALSE(out[0].editedTitle);
  EXPECT_EQ(out[1].editedTitle, QStringLiteral("Second"));
  set.unsplit(item);
  EXPECT_FALSE(item.splitAt || item.secondTitle);
  EXPECT_EQ(set.addCount(), 1);
}

// The new items take the old one's place between "x" and "y", numbered by part: two files from
// Disc 1 and one from Disc 2.
TEST(ReviewSetTest, SplitByPartFolderReplacesTheItemInPlace) {
  auto book = candidate(QStringLiteral("a"), QStringLiteral("Saga"), 0);
  book.audio = {audioFile(book.folder, QStringLiteral("Disc 1/01.mp3")), audioFile(book.folder, QStringLiteral("Disc 1/02.mp3")),
                audioFile(book.folder, QStringLiteral("Disc 2/01.mp3"))};
  auto set = ReviewSet::fromScan({candidate(QStringLiteral("x"), QStringLiteral("X"), 1), book,
                                  candidate(QStringLiteral("y"), QStringLiteral("Y"), 1)});
  set.setAuthor(*set.items[1], QStringLiteral("Ann"));
  ASSERT_TRUE(set.splitByPart(*set.items[1]));
  ASSERT_EQ(set.items.size(), 4u);
  EXPECT_EQ(set.items[0]->id(), QStringLiteral("x"));
  EXPECT_EQ(set.items[3]->id(), QStringLiteral("y"));
  const auto& first = *set.items[1];
  const auto& second = *set.items[2];
  EXPECT_EQ(first.id(), QStringLiteral("a#1"));
  EXPECT_EQ(second.id(), QStringLiteral("a#2"));
  EXPECT_EQ(first.title, QStringLiteral("Saga (Disc 1)"));
  EXPECT_EQ(second.title, QStringLiteral("Saga (Disc 2)"));
  EXPECT_EQ(first.files.size(), 2u);
  EXPECT_EQ(second.files.size(), 1u);
  EXPECT_EQ(first.author, QStringLiteral("Ann"));
  // The author's value is carried over to the parts, but not the mark that the user typed it.
  EXPECT_FALSE(first.authorEdited);
  EXPECT_TRUE(first.inspected && first.reordered);

  // Files directly in the book folder give no parts to divide by, so the call is refused and the
  // set keeps its one item.
  auto flat = ReviewSet::fromScan({candidate(QStringLiteral("f"), QStringLiteral("Flat"), 3)});
  EXPECT_FALSE(flat.splitByPart(*flat.items[0]));
  EXPECT_EQ(flat.items.size(), 1u);
}

// `to` is a position in the list before the file is taken out. Moving 0 to 3 therefore lands at
// index 2, between 03 and 04, and moving 1 to 2 changes nothing. A target past the end means the
// end; a `from` outside the list is ignored.
TEST(ReviewSetTest, MoveFileCountsTheOldSlot) {
  struct Case {
    int from, to;
    QStringList order;
    bool reordered;
  };
  const QStringList start{"01.mp3", "02.mp3", "03.mp3", "04.mp3"};
  const std::vector<Case> cases{
      {0, 3, {"02.mp3", "03.mp3", "01.mp3", "04.mp3"}, true},
      {3, 0, {"04.mp3", "01.mp3", "02.mp3", "03.mp3"}, true},
      {0, 99, {"02.mp3", "03.mp3", "04.mp3", "01.mp3"}, true},
      {1, 2, start, false},  // lands where it was
      {4, 0, start, false},  // no such file
      {-1, 0, start, false},
  };
  for (const auto& c : cases) {
    auto set = ReviewSet::fromScan({candidate(QStringLiteral("a"), QStringLiteral("A"), 4)});
    set.moveFile(*set.items[0], c.from, c.to);
    EXPECT_EQ(namesOf(set.items[0]->files), c.order) << c.from << "->" << c.to;
    EXPECT_EQ(set.items[0]->reordered, c.reordered) << c.from << "->" << c.to;
  }
  // A moved file shows in the import as well: the audio comes out in the new order, and
  // `keepOrder` is set to hold it.
  auto set = ReviewSet::fromScan({candidate(QStringLiteral("a"), QStringLiteral("A"), 4)});
  set.moveFile(*set.items[0], 3, 0);
  const auto out = set.buildCandidates().front();
  EXPECT_TRUE(out.keepOrder);
  EXPECT_EQ(out.audio.front().name, QStringLiteral("04.mp3"));
}

}  // namespace
}  // namespace vn::review
