// The review's plain rules: row texts and icons, cover pictures, the
// editor's notes, cover note, length box, decision texts and the files
// section's header, and what the merge decision does to the set.
#include <gtest/gtest.h>

#include "desktop/features/add/dialog/add_dialog_rules.h"

namespace vn::add {
namespace {

using importscanner::ScanFile;
using importscanner::ScanFlag;
using review::ReviewItem;
using review::ReviewSet;

// Builds a scanned file from its path alone where it can: with no name given, the last path
// segment becomes the name, so "a/Front.png" gets "Front.png". The size is a fixed non-zero 1000,
// and part 0 stands for a file outside any numbered part folder.
ScanFile file(const QString& path, const QString& name = {}, int part = 0) {
  ScanFile f;
  f.path = path;
  f.name = name.isEmpty() ? path.section(QLatin1Char('/'), -1) : name;
  f.size = 1000;
  f.part = part;
  return f;
}

// A file that is missing or empty, as the check before an add reports it.
importpreflight::FileIssue missing(const QString& path) {
  // Sets nothing but the path, which is what the notes use to name the file and to match it with
  // protected files.
  importpreflight::FileIssue issue;
  issue.path = path;
  return issue;
}

// The id doubles as title and folder name, and the files are numbered from 1: candidate("a", 3)
// holds books/a/1.mp3 to books/a/3.mp3. The expected texts below rely on these names. A count of 0
// leaves the audio empty, for books that are all protected or whose files a test sets by hand.
importscanner::ScanCandidate candidate(const QString& id, int files) {
  importscanner::ScanCandidate c;
  c.id = id;
  c.title = id;
  c.folder = QStringLiteral("books/") + id;
  for (int i = 0; i < files; ++i) c.audio.push_back(file(c.folder + QStringLiteral("/%1.mp3").arg(i + 1)));
  return c;
}

// Wraps the item in a shared pointer because ReviewSet holds its items that way, so a test can
// keep a handle and change an item that is already in a set. Each call makes a new item from the
// candidate alone; whatever was set on another item has to be copied by hand.
std::shared_ptr<ReviewItem> itemOf(importscanner::ScanCandidate c) {
  return std::make_shared<ReviewItem>(ReviewItem::fromCandidate(c));
}

// Puts "!" before each warning, so that one list comparison checks wording, order and severity
// together.
QStringList noteTexts(const ReviewItem& item) {
  QStringList out;
  for (const auto& n : reviewNotes(item)) out << (n.warning ? QStringLiteral("!") : QString()) + n.text;
  return out;
}

TEST(ReviewRules, LengthsInRowsAndTheLengthBox) {
  // The optionals tell "not known" apart from a known length of zero, though both must read the
  // same in the end. Row and box say the same facts in opposite order.
  struct Case {
    std::optional<qint64> exact, estimated;
    const char* row;
    const char* box;
  };
  // Lengths are in milliseconds, so 185 * minute is 11,100,000 ms, or 3h 5m. As an estimate it
  // gets "about", while an estimated 45m goes without it. An exact length beats the estimate: 120
  // minutes wins over 999 and shows as a plain 2h.
  const qint64 minute = 60'000;
  const Case cases[] = {
      {std::nullopt, 185 * minute, "3 files, about 3h 5m", "about 3h 5m, 3 files"},
      {std::nullopt, 45 * minute, "3 files, 45m", "45m, 3 files"},
      {120 * minute, 999 * minute, "3 files, 2h", "2h, 3 files"},
      {0, 0, "3 files", "Read when added"},
      {std::nullopt, std::nullopt, "3 files", "Read when added"},
  };
  // Stays empty: the row status takes the set as well, but no item here is merged with another.
  ReviewSet set;
  for (const auto& c : cases) {
    auto item = itemOf(candidate("a", 3));
    item->peek = review::PeekInfo{};
    item->peek->exactMs = c.exact;
    item->peek->estimatedMs = c.estimated;
    EXPECT_EQ(reviewRowStatus(*item, set), c.row);
    EXPECT_EQ(reviewLengthBox(*item), c.box);
  }
  // Below one minute the text falls back to seconds: 45,000 ms reads "45s".
  EXPECT_EQ(reviewFormatLength(45'000, true), "45s");
  EXPECT_EQ(fileCountText(1), "1 file");
  auto repeated = itemOf(candidate("a", 3));
  repeated->peek = review::PeekInfo{};
  repeated->peek->exactMs = 120 * minute;
  // The first path of the pair is the copy, the second the file that stays. The row still counts
  // all 3 files and names the left-out copy separately, instead of showing 2.
  repeated->peek->repeats = {{QStringLiteral("a/2.mp3"), QStringLiteral("a/1.mp3")}};
  EXPECT_EQ(reviewRowStatus(*repeated, set), "3 files, 1 left out as a copy, 2h");
}

TEST(ReviewRules, RowIconsAndTheLeftOutStatusFirst) {
  ReviewSet set;
  auto plain = itemOf(candidate("plain", 1));
  auto leftOut = itemOf(candidate("out", 1));
  // A book the user left out has its own icon, unless it is protected; see lockedOut below.
  leftOut->included = false;
  auto locked = itemOf(candidate("drm", 0));
  // Protected files and no audio at all: nothing can be added, which is what brings the padlock.
  locked->candidate.drm.push_back(file("books/drm/a.aax"));
  // Taken from the candidate after the protected file was pushed, so this item is locked too.
  // Moved further up, it would be an empty book.
  auto lockedOut = itemOf(locked->candidate);
  lockedOut->included = false;
  auto skip = itemOf(candidate("dup", 1));
  // A duplicate with no choice made shows the info icon. Choosing addAgain, as the next item does,
  // turns it back into an ordinary tick.
  skip->duplicate = review::DuplicateInfo{};
  auto again = itemOf(skip->candidate);
  again->duplicate = review::DuplicateInfo{};
  again->dupChoice = review::DupChoice::addAgain;
  auto suggested = itemOf(candidate("two", 4));
  // The number counts the files of the first title: 2 of the 4 files go to "One" and the rest to
  // "Two".
  suggested->splitSuggestion = review::SplitSuggestion{2, "One", "Two"};
  auto split = itemOf(suggested->candidate);
  // itemOf carries over the candidate only, so the suggestion is copied here. Without it the tick
  // would prove nothing about a split that was accepted.
  split->splitSuggestion = suggested->splitSuggestion;
  split->splitAt = 2;
  auto joining = itemOf(candidate("join", 1));
  // A merge proposal alone gives the joining icon, even though "other" is not in the set.
  joining->mergeWith = {"other"};
  const std::pair<std::shared_ptr<ReviewItem>, ReviewRowIcon> cases[] = {
      {plain, ReviewRowIcon::tick},      {leftOut, ReviewRowIcon::leftOut}, {locked, ReviewRowIcon::padlock},
      {lockedOut, ReviewRowIcon::padlock}, {skip, ReviewRowIcon::info},     {again, ReviewRowIcon::tick},
      {suggested, ReviewRowIcon::scissors}, {split, ReviewRowIcon::tick},   {joining, ReviewRowIcon::joining},
  };
  for (const auto& [item, icon] : cases) EXPECT_EQ(reviewRowIcon(*item, set), icon) << item->id().toStdString();
  // Icon and status rank the two facts differently: the protected book keeps its padlock when left
  // out, but its text tells that it was left out.
  EXPECT_EQ(reviewRowStatus(*lockedOut, set), "Left out of this import");
  EXPECT_EQ(reviewRowStatus(*locked, set), "Protected, can't be added");
}

TEST(ReviewRules, ABookWhoseOnlyFileIsNoAudioCannotBeAddedAndSaysWhy) {
  ReviewSet set;
  // Three outcomes side by side: a single file that fails its read, the same failure with two good
  // files beside it, and a book whose read went well.
  set.items = {itemOf(candidate("noise", 1)), itemOf(candidate("mixed", 3)), itemOf(candidate("fine", 1))};
  const auto& noise = set.items[0];
  const auto& mixed = set.items[1];
  // The failure names the book's one file, so no playable audio remains and the whole book moves
  // to the group that can't be added.
  noise->peek = review::PeekInfo::probeFailure(QStringLiteral("books/noise/1.mp3"));
  mixed->peek = review::PeekInfo::probeFailure(QStringLiteral("books/mixed/1.mp3"));
  set.items[2]->peek = review::PeekInfo{};

  EXPECT_EQ(noise->group(), review::ReviewGroup::cantAdd) << "never \"Ready\" for a file that failed its read";
  EXPECT_EQ(reviewRowStatus(*noise, set), "Can't be read as audio");
  EXPECT_EQ(reviewRowIcon(*noise, set), ReviewRowIcon::padlock);
  EXPECT_EQ(notAudioDecisionBody(*noise),
            "1.mp3 looks damaged or isn't an audio recording, so there is nothing to add. Try playing it in another "
            "app first.");
  // A longer book still goes ahead; its row tells that a file is bad.
  EXPECT_EQ(mixed->group(), review::ReviewGroup::ready);
  EXPECT_EQ(reviewRowStatus(*mixed, set), "3 files, one can't be read as audio");

  // The build leaves out the unreadable book without any user choice and keeps the others in set
  // order. The size is asserted first, because the lines after it index into the vector.
  const auto built = set.buildCandidates();
  ASSERT_EQ(built.size(), 2u);
  EXPECT_EQ(built[0].id, "mixed");
  EXPECT_EQ(built[1].id, "fine");
  const auto skipped = set.skipped();
  ASSERT_EQ(skipped.size(), 1u);
  // Compares pointers: the skip entry refers to the very item in the set, not to a copy.
  EXPECT_EQ(skipped[0].item, noise);
  EXPECT_EQ(skipped[0].reason, review::SkipReason::notAudio);
  EXPECT_EQ(skipReasonText(skipped[0].reason), "The file looks damaged or isn't an audio recording.");
}

TEST(ReviewRules, CoverPictures) {
  // The paths become scanned images in the given order, which matters where the choice falls on a
  // later one.
  auto withImages = [](QStringList paths) {
    auto item = itemOf(candidate("a", 1));
    for (const auto& p : paths) item->candidate.images.push_back(file(p));
    return item;
  };
  // The file name decides, not the position: Front.png wins over back.jpg although it comes
  // second, and its capital letter does not matter.
  EXPECT_EQ(reviewCoverPath(*withImages({"a/back.jpg", "a/Front.png"})), "a/Front.png");
  EXPECT_EQ(reviewCoverPath(*withImages({"a/scan.jpg"})), "a/scan.jpg");
  // A lone image is taken whatever its name, but two images with no telling name give no cover
  // rather than a guess.
  EXPECT_EQ(reviewCoverPath(*withImages({"a/a.jpg", "a/b.jpg"})), std::nullopt);
  auto inside = withImages({});
  inside->embeddedCover = QStringLiteral("previews/1.jpg");
  EXPECT_EQ(reviewCoverPath(*inside), "previews/1.jpg") << "the cover inside the files, as the book will get it";
  // An image in the folder outranks the cover inside the files. With the picked picture below, the
  // order is: picked, folder image, embedded.
  inside->candidate.images.push_back(file("a/cover.jpg"));
  EXPECT_EQ(reviewCoverPath(*inside), "a/cover.jpg");
  auto picked = withImages({"a/cover.jpg"});
  picked->picture = QStringLiteral("elsewhere/mine.png");
  EXPECT_EQ(reviewCoverPath(*picked), "elsewhere/mine.png");
}

TEST(ReviewRules, ShownPathAndPartFolders) {
  auto lone = itemOf(candidate("a", 1));
  EXPECT_EQ(reviewShownPath(*lone), "books/a");
  // With picked files, a single file is shown by its own path. Two picked files, as in the next
  // item, are shown by their folder.
  lone->candidate.flags.insert(ScanFlag::pickedFiles);
  EXPECT_EQ(reviewShownPath(*lone), "books/a/1.mp3");
  auto two = itemOf(candidate("b", 2));
  two->candidate.flags.insert(ScanFlag::pickedFiles);
  EXPECT_EQ(reviewShownPath(*two), "books/b");

  auto parts = itemOf(candidate("c", 0));
  // The names hold the path relative to the book's folder, and the part folders come from there.
  // "Part 1" appears once although its third file comes last, loose.mp3 adds nothing, and x/Part 3
  // is reported by its innermost folder only.
  parts->files = {file("c/Part 1/01.mp3", "Part 1/01.mp3", 1), file("c/Part 1/02.mp3", "Part 1/02.mp3", 1),
                  file("c/Part 2/01.mp3", "Part 2/01.mp3", 2), file("c/loose.mp3", "loose.mp3", 0),
                  file("c/x/Part 3/01.mp3", "x/Part 3/01.mp3", 3), file("c/Part 1/03.mp3", "Part 1/03.mp3", 1)};
  EXPECT_EQ(reviewPartFolders(*parts), (QStringList{"Part 1", "Part 2", "Part 3"}));
  // The row shows the relative path with backslashes, while the stored name keeps forward slashes.
  EXPECT_EQ(fileRowName(parts->files[4]), "x\\Part 3\\01.mp3");
}

TEST(ReviewRules, NotesInOrderWithTheirWarnings) {
  struct Case {
    const char* what;
    // Changes a fresh item of 12 audio files whose check is already filled in, so a row can write
    // through i.check straight away.
    std::function<void(ReviewItem&)> setUp;
    QStringList notes;
  };
  const Case cases[] = {
      {"all online", [](ReviewItem& i) { i.check->onlineOnlyCount = 12; }, {"Downloads from OneDrive when played"}},
      {"some online", [](ReviewItem& i) { i.check->onlineOnlyCount = 3; },
       {"3 of 12 files are online-only. They download from OneDrive when played."}},
      {"share beats drive and long path",
       [](ReviewItem& i) {
         // All three are set, yet one note comes out: the network share hides both the drive note
         // and the long path note.
         i.check->onNetworkShare = i.check->onNetworkDrive = i.check->hasLongPath = true;
       },
       {"!On a network share. Varnolet copies this book into your library, because the player can't open it there."}},
      {"network drive beats removable",
       [](ReviewItem& i) { i.check->onNetworkDrive = i.check->onRemovableDrive = true; },
       {"On a network drive. It shows as missing while the drive is unreachable."}},
      {"removable and long path",
       [](ReviewItem& i) { i.check->onRemovableDrive = i.check->hasLongPath = true; },
       {"On a removable drive. It shows as missing while the drive is unplugged.",
        "The folder path is over 240 characters. Moving it closer to the top of the drive avoids problems."}},
      {"one protected file beside audio, its issue not counted as missing",
       [](ReviewItem& i) {
         i.candidate.flags.insert(ScanFlag::drmSkipped);
         i.candidate.drm.push_back(file("books/a/x.aax"));
         // The protected file is also reported as an issue. It must be told once, as protected,
         // and not a second time as missing.
         i.check->issues.push_back(missing(QStringLiteral("books/a/x.aax")));
       },
       {"!1 protected file is left out."}},
      {"two protected files and two missing",
       [](ReviewItem& i) {
         i.candidate.flags.insert(ScanFlag::drmSkipped);
         i.candidate.drm = {file("books/a/x.aax"), file("books/a/y.aa")};
         // Two issues are counted and listed by file name; a single one, in the next row, is named
         // without a count.
         i.check->issues = {missing(QStringLiteral("books/a/1.mp3")), missing(QStringLiteral("books/a/2.mp3"))};
       },
       {"!2 protected files are left out.", "!2 files are missing or empty and are left out: 1.mp3, 2.mp3."}},
      {"one missing file, by name",
       [](ReviewItem& i) { i.check->issues = {missing(QStringLiteral("books/a/07.mp3"))}; },
       {"!07.mp3 is missing or empty and is left out."}},
      {"a first file that is no audio",
       [](ReviewItem& i) { i.peek = review::PeekInfo::probeFailure(QStringLiteral("books/a/1.mp3")); },
       {"!1.mp3 can't be read as audio and will be left out. The other files are read when the book is added."}},
      {"a file that repeats another byte for byte",
       [](ReviewItem& i) {
         i.peek = review::PeekInfo{};
         i.peek->repeats = {{QStringLiteral("books/a/02.mp3"), QStringLiteral("books/a/01.mp3")}};
       },
       {"!02.mp3 has the same bytes as 01.mp3 and is left out, so the book plays it once."}},
      {"scan flags",
       [](ReviewItem& i) {
         // The notes keep an order of their own: alsoHere stands first in this list, but its note
         // comes last.
         i.candidate.flags = {ScanFlag::alsoHere, ScanFlag::hasCue, ScanFlag::looksLikeParts, ScanFlag::mixedFormats};
       },
       {"Mixed audio formats. All of them play.", "Looks like parts of one book, joined as one.",
        "A CUE chapter list is here. It is not used yet.", "Loose files beside a whole-book file."}},
  };
  for (const auto& c : cases) {
    auto item = itemOf(candidate("a", 12));
    // Must come before setUp, since the rows write into the check and it is empty on a new item.
    item->check = importpreflight::CandidateCheck{};
    c.setUp(*item);
    EXPECT_EQ(noteTexts(*item), c.notes) << c.what;
  }
  // With neither a check nor a peek there is nothing to tell, so the list is empty.
  EXPECT_TRUE(noteTexts(*itemOf(candidate("a", 2))).isEmpty());
}

TEST(ReviewRules, CoverNote) {
  auto item = itemOf(candidate("a", 1));
  EXPECT_FALSE(reviewCoverNote(*item)) << "not before the analyzer looked";
  // The note needs the inspection to be done; before that, a missing cover would be claimed too
  // early.
  item->inspected = true;
  item->peek = review::PeekInfo{};
  EXPECT_EQ(reviewCoverNote(*item)->text, "No cover found. Varnolet makes one.");
  EXPECT_FALSE(reviewCoverNote(*item)->goodNews);
  item->peek->hasCover = true;
  EXPECT_EQ(reviewCoverNote(*item)->text, "The cover comes from the files.");
  EXPECT_TRUE(reviewCoverNote(*item)->goodNews);
  // Once a picture is picked the note goes away, even though the files have a cover.
  item->picture = QStringLiteral("mine.png");
  EXPECT_FALSE(reviewCoverNote(*item));
  // Takes the pick back, so that the folder image alone has to silence the note.
  item->picture.reset();
  item->candidate.images.push_back(file("a/scan.jpg"));
  EXPECT_FALSE(reviewCoverNote(*item));
}

TEST(ReviewRules, DecisionTexts) {
  auto locked = itemOf(candidate("drm", 0));
  locked->candidate.drm = {file("a/1.AAX"), file("a/2.aax"), file("a/3.m4p")};
  // The name still ends in .AAX while the path ends in .aax. The text has to list .aax once and in
  // small letters for the first two files.
  locked->candidate.drm[0].path = QStringLiteral("a/1.aax");
  EXPECT_EQ(protectedDecisionBody(*locked),
            "This is an Audible or Apple Books file with copy protection (.aax, .m4p). Varnolet can't play protected "
            "files and never removes the protection, so it is skipped. Use a DRM-free copy instead.");

  auto two = itemOf(candidate("two", 10));
  // A split after file 4 of 10 gives files 1 to 4 and 5 to 10: the second range starts one past
  // the split and ends at the file count.
  two->splitSuggestion = review::SplitSuggestion{4, "Dawn", "Dusk"};
  EXPECT_EQ(splitDecisionBody(*two), "The tags name two titles: Dawn (files 1 to 4) and Dusk (files 5 to 10).");
  // Titles are the user's text: a placeholder in one stays as it is.
  two->splitSuggestion = review::SplitSuggestion{4, "100%2 Dawn %5", "Dusk %3"};
  // Filling placeholders one after another with QString::arg would replace the %2 inside the first
  // title with a later value. The titles must come through unchanged.
  EXPECT_EQ(splitDecisionBody(*two),
            "The tags name two titles: 100%2 Dawn %5 (files 1 to 4) and Dusk %3 (files 5 to 10).");

  ReviewSet set;
  set.items = {itemOf(candidate("Book 1", 1)), itemOf(candidate("Book 2", 1)), itemOf(candidate("Book 3", 1))};
  // "gone" matches no item in the set, so the text passes over it and names the two others.
  set.items[1]->mergeWith = {"Book 1", "Book 3", "gone"};
  EXPECT_EQ(mergeDecisionBody(*set.items[1], set),
            "Same title and author as Book 1, Book 3, and the folder names carry on from one another.");
  // With no partner left in the set, the words "as ..." drop out instead of leaving a gap.
  set.items[1]->mergeWith = {"gone"};
  EXPECT_EQ(mergeDecisionBody(*set.items[1], set), "Same title and author, and the folder names carry on from one another.");
}

TEST(ReviewRules, MergeDecisionJoinsUnderTheFirstInSetOrderAndKeepSeparateUndoes) {
  ReviewSet set;
  set.items = {itemOf(candidate("Book 1", 2)), itemOf(candidate("Book 2", 3)), itemOf(candidate("Book 3", 1))};
  // The proposal sits on the last item and points back to the first, so the item that asks is not
  // the one that becomes the primary.
  set.items[2]->mergeWith = {"Book 1", "gone"};
  mergeByDecision(set, "Book 3");
  EXPECT_FALSE(set.items[0]->mergedInto);
  EXPECT_EQ(set.items[2]->mergedInto, "Book 1") << "the group's first member in the set is the primary";
  EXPECT_FALSE(set.items[1]->mergedInto) << "not proposed";
  // The primary's header counts the whole group: 2 files of Book 1 and 1 of Book 3 make 3 files
  // from 2 folders.
  const auto header = filesHeader(*set.items[0], set);
  EXPECT_EQ(header.kind, FilesHeader::Kind::merged);
  EXPECT_EQ(header.summary, "2 folders joined");
  EXPECT_EQ(header.detail, "3 files, in the order of the list");

  keepSeparateByDecision(set, "Book 3");  // a member: its primary is unmerged
  EXPECT_FALSE(set.items[2]->mergedInto);

  mergeByDecision(set, "Book 3");
  // The items move up: Book 2 is now at index 0 and Book 3 at index 1. Book 3 still says it is
  // merged into "Book 1", which the set no longer holds.
  set.items.erase(set.items.begin());  // the primary went away
  keepSeparateByDecision(set, "Book 3");
  EXPECT_FALSE(set.items[1]->mergedInto) << "falls back to the group's first item in the set";
}

TEST(ReviewRules, FilesHeaderForPartFoldersAndOrder) {
  ReviewSet set;
  auto parts = itemOf(candidate("c", 0));
  parts->files = {file("c/Part 1/01.mp3", "Part 1/01.mp3", 1), file("c/Part 1/02.mp3", "Part 1/02.mp3", 1),
                  file("c/Part 2/01.mp3", "Part 2/01.mp3", 2)};
  auto header = filesHeader(*parts, set);
  EXPECT_EQ(header.kind, FilesHeader::Kind::partFolders);
  EXPECT_EQ(header.summary, "2 part folders joined");
  EXPECT_EQ(header.detail, "Part 1 to Part 2, 3 files, in folder then track order");
  // The same trap as in the split text: %3 and %4 must not be taken for placeholders when the
  // detail is put together.
  parts->files = {file("c/Disc %3/01.mp3", "Disc %3/01.mp3", 1), file("c/Disc %4/01.mp3", "Disc %4/01.mp3", 2)};
  EXPECT_EQ(filesHeader(*parts, set).detail, "Disc %3 to Disc %4, 2 files, in folder then track order")
      << "folder names are the user's text";

  auto plain = itemOf(candidate("p", 3));
  EXPECT_EQ(filesHeader(*plain, set).summary, "3 files");
  EXPECT_EQ(filesHeader(*plain, set).detail, "in track order");
  // The flag alone changes the wording; the files themselves are not moved here.
  plain->reordered = true;
  EXPECT_EQ(filesHeader(*plain, set).detail, "in the order you set");
}

}  // namespace
}  // namespace vn::add
