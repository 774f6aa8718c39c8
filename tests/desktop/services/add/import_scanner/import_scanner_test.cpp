// The import scanner on real temporary trees: layouts and their modes, part
// folders, whole-book files, DRM, titles, picked files, links, unreadable
// inputs and folders, cancellation, ids and regrouping.
#include "desktop/services/add/import_scanner/import_scanner.h"

#include <sys/stat.h>

#include "tests/desktop/services/add/import_scanner/scan_tree_fixture.h"
#include "tests/support/await_task.h"

namespace vn::importscanner {
namespace {

constexpr qint64 kMiB = 1024 * 1024;

// Keeps the order of the audio list, so comparing its result checks track order as well as
// content.
QStringList namesOf(const ScanCandidate& c) {
  QStringList names;
  for (const ScanFile& f : c.audio) names.push_back(f.name);
  return names;
}

class ImportScannerTest : public ScanTreeTest {
 protected:
  // Takes mode before cancel, the reverse of the scanner's own order, because tests force a mode
  // more often than they cancel. A null token means the scan cannot be cancelled.
  ScanResult scan(const QStringList& paths, std::optional<ScanMode> mode = std::nullopt,
                  ScanCancelToken* cancel = nullptr, ImportScanner::ProgressCallback progress = {}) {
    return test::await(scanner_.scan(paths, cancel, mode, std::move(progress)));
  }

  // Built from the base fixture's file system, which is constructed before this member. Each test
  // gets a fresh fixture and so a fresh scanner.
  ImportScanner scanner_{fileSystem_};
};

TEST(ImportScannerRules, PartFolderNames) {
  // The number may follow a space, a dot, a dash, an underscore or nothing, and a title may come
  // before the word. A short bare number is enough, and outer spaces are ignored.
  for (const char* name : {"CD1", "Disc 02", "My Book - CD 3", "Part 1", "Teil 2", "Vol. 3", "Volume 4", "07",
                           " disk_5 ", "Tape-1", "side.2"}) {
    EXPECT_TRUE(ImportScanner::isPartFolderName(name)) << name;
  }
  // "Book" and "Chapter" are not part words, "CD" lacks a number, a number spelled out does not
  // count, and a bare number of four digits is too long.
  for (const char* name : {"Book 1", "Chapter 1", "CD", "Part One", "1234", "Extras"}) {
    EXPECT_FALSE(ImportScanner::isPartFolderName(name)) << name;
  }
}

// The expected ids are fixed strings, so a change to the hash, to the order of its input or to the
// lower-casing shows up here. In the last check U+0101 has the low byte 0x01; hashing low bytes
// alone would make the two ids equal.
TEST(ImportScannerRules, StableIdIsFnv1aOverLowerCasedUtf16) {
  const std::vector<ScanFile> files{{"/books/a/01.mp3", "01.mp3", 1, {}, FileBucket::audio, 0}};
  EXPECT_EQ(ImportScanner::stableId("/books/a", files), "b86c05036fe2f325");
  // The extra text is mixed into the hash, so the same folder and files can give a second,
  // distinct id.
  EXPECT_EQ(ImportScanner::stableId("/books/a", files, QStringLiteral("drm")), "3ad6b1ee0f6622c7");
  EXPECT_EQ(ImportScanner::stableId("/BOOKS/A", {{"/Books/A/01.MP3", "01.MP3", 1, {}, FileBucket::audio, 0}}),
            "b86c05036fe2f325");
  EXPECT_EQ(ImportScanner::stableId("", {}), "cbf29ce484222325");  // the offset basis alone
  // Code units are taken whole, not byte by byte.
  EXPECT_NE(ImportScanner::stableId(QString::fromUtf8("\u0101"), {}), ImportScanner::stableId("\x01", {}));
}

TEST_F(ImportScannerTest, AFolderOfNumberedFilesIsOneBookInTrackOrder) {
  // Created out of order, so the result cannot depend on creation order. Only the three mp3 files
  // are tracks; the picture, the text file and the unknown type are sorted into separate places.
  for (const char* name : {"10.mp3", "2.mp3", "1.mp3", "cover.jpg", "notes.txt", "x.dat"}) file(QString("Harbor/") + name);
  const ScanResult result = scan({at("Harbor")});
  ASSERT_EQ(result.roots.size(), 1u);
  EXPECT_EQ(result.roots[0].guessedMode, ScanMode::singleBook);
  ASSERT_EQ(result.candidates.size(), 1u);
  const ScanCandidate& book = result.candidates[0];
  EXPECT_EQ(book.title, "Harbor");
  // Numbers compare by value. Plain text order would put "10.mp3" before "2.mp3".
  EXPECT_EQ(namesOf(book), (QStringList{"1.mp3", "2.mp3", "10.mp3"}));
  EXPECT_EQ(book.images.size(), 1u);
  EXPECT_EQ(book.sidecars.size(), 1u);
  EXPECT_EQ(book.otherCount, 1);
  EXPECT_TRUE(book.selected);
  EXPECT_TRUE(book.flags.empty());
  EXPECT_EQ(book.mode, ScanMode::singleBook);
  // All six files are seen, but only x.dat counts as other: cover.jpg is an image and notes.txt a
  // sidecar.
  EXPECT_EQ(result.filesSeen, 6);
  EXPECT_EQ(result.audioFiles, 3);
  EXPECT_EQ(result.otherFiles, 1);
  EXPECT_EQ(book.totalBytes(), 300);
  EXPECT_EQ(book.toString(), "ScanCandidate(Harbor, 3 files)");
}

TEST_F(ImportScannerTest, DiscFoldersAreFoldedIntoTheirBookWithPartNumbers) {
  file("Book/CD2/01.mp3");
  file("Book/CD1/02.mp3");
  file("Book/CD1/01.mp3");
  file("Book/CD2/Part 1/03.mp3");
  const ScanResult result = scan({at("Book")});
  ASSERT_EQ(result.candidates.size(), 1u);
  EXPECT_EQ(result.roots[0].mode, ScanMode::singleBook);
  const ScanCandidate& book = result.candidates[0];
  EXPECT_EQ(book.title, "Book");
  // Names from subfolders carry their path relative to the book's folder, which keeps the two
  // files called 01.mp3 apart.
  EXPECT_EQ(namesOf(book), (QStringList{"CD1/01.mp3", "CD1/02.mp3", "CD2/01.mp3", "CD2/Part 1/03.mp3"}));
  EXPECT_EQ(book.audio[0].part, 1);
  EXPECT_EQ(book.audio[2].part, 2);
  EXPECT_EQ(book.audio[3].part, 2);  // only the first level of part folders numbers files
  // Disc folders are a certain sign of one book, so folding them raises no flag for the user to
  // look at.
  EXPECT_FALSE(book.has(ScanFlag::looksLikeParts));
}

TEST_F(ImportScannerTest, ALibraryRootGivesOneBookPerFolderInNaturalOrder) {
  file("Lib/Book 10/01.mp3");
  file("Lib/Book 2/01.mp3");
  file("Lib/Book 1/01.mp3");
  const ScanResult result = scan({at("Lib")});
  EXPECT_EQ(result.roots[0].guessedMode, ScanMode::library);
  // Natural order puts Book 2 before Book 10.
  ASSERT_EQ(result.candidates.size(), 3u);
  EXPECT_EQ(result.candidates[0].title, "Book 1");
  EXPECT_EQ(result.candidates[1].title, "Book 2");
  EXPECT_EQ(result.candidates[2].title, "Book 10");
  EXPECT_EQ(result.candidates[1].mode, ScanMode::library);
}

TEST_F(ImportScannerTest, PartFoldersUnderALibraryRoot) {
  file("Lib/Parted/Part 2/01.mp3");
  file("Lib/Parted/Part 1/01.mp3");
  file("Lib/Discs/Disc 1/01.mp3");
  file("Lib/Discs/Disc 2/01.mp3");
  file("Lib/Plain/01.mp3");
  const ScanResult result = scan({at("Lib")});
  EXPECT_EQ(result.roots[0].mode, ScanMode::library);
  // Five folders hold audio, but the part and disc folders are folded into their parents, which
  // leaves three books.
  ASSERT_EQ(result.candidates.size(), 3u);
  const ScanCandidate& discs = result.candidates[0];
  const ScanCandidate& parted = result.candidates[1];
  EXPECT_EQ(discs.title, "Discs");
  EXPECT_FALSE(discs.has(ScanFlag::looksLikeParts));
  EXPECT_EQ(parted.title, "Parted");
  // Folders named "Part" are folded like discs but flagged, since under a library root they might
  // also be separate books. "Disc" above gets no such flag.
  EXPECT_TRUE(parted.has(ScanFlag::looksLikeParts));
  EXPECT_EQ(namesOf(parted), (QStringList{"Part 1/01.mp3", "Part 2/01.mp3"}));
  EXPECT_EQ(result.candidates[2].title, "Plain");
}

TEST_F(ImportScannerTest, AuthorAndSeriesFoldersNameTheBooks) {
  // Two depths under one root: author, series and book in the first two paths, author and book in
  // the third. The folder between author and book becomes the series, so the third has none.
  file("Lib/Ann Lee/Harbor Saga/Book One/01.mp3");
  file("Lib/Ann Lee/Harbor Saga/Book Two/01.mp3");
  file("Lib/Bo Kim/Night Trains (2001)/01.mp3");
  const ScanResult result = scan({at("Lib")});
  EXPECT_EQ(result.roots[0].guessedMode, ScanMode::authors);
  ASSERT_EQ(result.candidates.size(), 3u);
  const ScanCandidate& one = result.candidates[0];
  EXPECT_EQ(one.title, "Book One");
  EXPECT_EQ(one.author, "Ann Lee");
  EXPECT_EQ(one.series, "Harbor Saga");
  const ScanCandidate& night = result.candidates[2];
  // The year is taken out of the folder name and stored on its own.
  EXPECT_EQ(night.title, "Night Trains");
  EXPECT_EQ(night.year, 2001);
  EXPECT_EQ(night.author, "Bo Kim");
  EXPECT_FALSE(night.series);

  // A forced mode applies to every root.
  const ScanResult forced = scan({at("Lib")}, ScanMode::library);
  EXPECT_EQ(forced.roots[0].mode, ScanMode::library);
  // Forcing a mode changes the mode used but keeps the guess, so both can still be compared
  // afterwards. Read as a library, the folders above a book no longer supply an author.
  EXPECT_EQ(forced.roots[0].guessedMode, ScanMode::authors);
  EXPECT_FALSE(forced.candidates[0].author);
}

TEST_F(ImportScannerTest, ARootWithMoreOwnFilesThanBookFoldersIsOneBook) {
  // Five files directly in the root against two subfolders tip the guess to a single book. The
  // subfolder tracks then join it: 5 + 2 = 7.
  for (int i = 1; i <= 5; ++i) file(QString("Big/%1.mp3").arg(i));
  file("Big/Extra A/01.mp3");
  file("Big/Extra B/01.mp3");
  const ScanResult result = scan({at("Big")});
  EXPECT_EQ(result.roots[0].guessedMode, ScanMode::singleBook);
  ASSERT_EQ(result.candidates.size(), 1u);
  EXPECT_EQ(result.candidates[0].audio.size(), 7u);
}

TEST_F(ImportScannerTest, AWholeBookFileAndItsLeftovers) {
  // At 300 MiB this file can be a whole book by itself, while the clips get the fixture's small
  // default size.
  file("Shelf/The Long Road.mp3", 300 * kMiB);
  for (int i = 1; i <= 5; ++i) file(QString("Shelf/clip %1.mp3").arg(i));
  const ScanResult result = scan({at("Shelf")});
  ASSERT_EQ(result.candidates.size(), 2u);
  const ScanCandidate& whole = result.candidates[0];
  const ScanCandidate& rest = result.candidates[1];
  EXPECT_EQ(whole.title, "The Long Road");
  EXPECT_EQ(whole.audio.size(), 1u);
  EXPECT_TRUE(whole.selected);
  // The leftovers borrow the whole book's title. They start unselected and point back to it
  // through companionOf, so they are not imported unless the user asks.
  EXPECT_EQ(rest.title, "The Long Road (also here)");
  EXPECT_EQ(rest.audio.size(), 5u);
  EXPECT_FALSE(rest.selected);
  EXPECT_TRUE(rest.has(ScanFlag::alsoHere));
  EXPECT_EQ(rest.companionOf, whole.id);
  EXPECT_NE(rest.id, whole.id);
}

TEST_F(ImportScannerTest, WholeBookFilesThatLookLikeParts) {
  // Numbered "Part" files of type m4b are joined and flagged, while m4b files with unrelated names
  // stay three books. The last two rows differ only in extension: large numbered mp3 files are
  // joined as parts, m4b files with the same names remain two books.
  const struct {
    QStringList names;
    qint64 size;
    size_t candidates;
    bool parts;
  } cases[] = {
      {{"Title Part 1.m4b", "Title Part 2.m4b", "Title Part 3.m4b", "Title Part 4.m4b"}, 100, 1, true},
      {{"Alpha.m4b", "Beta.m4b", "Gamma.m4b"}, 100, 3, false},
      {{"Book 1.mp3", "Book 2.mp3"}, 250 * kMiB, 1, true},
      {{"Book 1.m4b", "Book 2.m4b"}, 250 * kMiB, 2, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Each case gets its own folder, so files of an earlier row cannot join a later one.
    const QString folderName = QString("Case%1").arg(n++);
    for (const QString& name : c.names) file(folderName + "/" + name, c.size);
    const ScanResult result = scan({at(folderName)});
    ASSERT_EQ(result.candidates.size(), c.candidates) << c.names.join('|').toStdString();
    EXPECT_EQ(result.candidates[0].has(ScanFlag::looksLikeParts), c.parts) << c.names.join('|').toStdString();
  }
}

TEST_F(ImportScannerTest, TitlesFromStemsFoldersAndTheirParents) {
  file("Quiet Sea/01.m4b");
  EXPECT_EQ(scan({at("Quiet Sea")}).candidates.at(0).title, "Quiet Sea");  // a junk stem takes the folder's title
  // "MP3" says nothing about the book, so the title comes from the folder above it.
  file("My Book/MP3/01.mp3");
  EXPECT_EQ(scan({at("My Book/MP3")}).candidates.at(0).title, "My Book");
  // The same holds when a disc folder is itself the input: its parent names the book.
  file("Saga/CD1/01.mp3");
  EXPECT_EQ(scan({at("Saga/CD1")}).candidates.at(0).title, "Saga");
}

TEST_F(ImportScannerTest, ProtectedFiles) {
  file("Locked/a.aax");
  file("Locked/b.aax");
  const ScanResult only = scan({at("Locked")});
  ASSERT_EQ(only.candidates.size(), 1u);
  EXPECT_TRUE(only.candidates[0].has(ScanFlag::drmOnly));
  EXPECT_FALSE(only.candidates[0].selected);
  EXPECT_FALSE(only.candidates[0].importable());
  EXPECT_EQ(only.candidates[0].drm.size(), 2u);
  // Empty here means that nothing can be imported. The list still holds the protected candidate,
  // so isEmpty must not be read as "no candidates".
  EXPECT_TRUE(only.isEmpty());

  const ScanResult picked = scan({at("Locked/a.aax"), at("Locked/b.aax")});
  ASSERT_EQ(picked.candidates.size(), 1u);
  EXPECT_TRUE(picked.candidates[0].has(ScanFlag::drmOnly));
  EXPECT_TRUE(picked.candidates[0].has(ScanFlag::pickedFiles));
  // Picked protected files take their title from the folder they lie in.
  EXPECT_EQ(picked.candidates[0].title, "Locked");

  file("Mixed/01.mp3");
  file("Mixed/02.mp3");
  file("Mixed/bonus.aax");
  const ScanResult mixed = scan({at("Mixed")});
  ASSERT_EQ(mixed.candidates.size(), 1u);
  // Playable files beside a protected one keep the book importable and selected; the flag only
  // tells that something was left out.
  EXPECT_TRUE(mixed.candidates[0].has(ScanFlag::drmSkipped));
  EXPECT_TRUE(mixed.candidates[0].selected);
  // Loose files keep their id whatever DRM files lie beside them.
  EXPECT_EQ(mixed.candidates[0].id, ImportScanner::stableId(at("Mixed"), mixed.candidates[0].audio));
}

TEST_F(ImportScannerTest, FlagsForFormatsCueSheetsAndEbooks) {
  file("Rich/01.mp3");
  file("Rich/02.flac");
  file("Rich/book.cue");
  file("Rich/book.epub");
  const ScanCandidate c = scan({at("Rich")}).candidates.at(0);
  // Compared as a whole set, so an unexpected extra flag fails as well.
  EXPECT_EQ(c.flags, (ScanFlags{ScanFlag::mixedFormats, ScanFlag::hasCue, ScanFlag::hasEbook}));
}

TEST_F(ImportScannerTest, PickedFilesComeFirstGroupedByFolder) {
  file("Folder/01.mp3");
  const QString a1 = file("A/Harbor Lights - Part 01.mp3");
  const QString b1 = file("B/x.mp3");
  const QString a2 = file("A/Harbor Lights - Part 02.mp3");
  const QString note = file("A/notes.txt");
  // The folder is given first and b1 stands between the two files of A. Picked files still come
  // out ahead of folders, and a1 and a2 still form one group.
  const ScanResult result = scan({at("Folder"), a1, b1, a2, note});
  ASSERT_EQ(result.candidates.size(), 3u);
  EXPECT_TRUE(result.candidates[0].has(ScanFlag::pickedFiles));
  EXPECT_EQ(result.candidates[0].title, "Harbor Lights");
  EXPECT_EQ(result.candidates[0].folder, at("A"));
  EXPECT_EQ(result.candidates[0].audio.size(), 2u);
  EXPECT_EQ(result.candidates[0].mode, ScanMode::library);
  EXPECT_EQ(result.candidates[1].title, "B");  // the stem "x" says nothing: the folder's name
  EXPECT_EQ(result.candidates[2].title, "Folder");
  EXPECT_FALSE(result.candidates[2].has(ScanFlag::pickedFiles));
  // Three picked audio files and the one in Folder make 4. The picked notes.txt is not among them:
  // it goes to otherFiles, although the same name inside a scanned folder becomes a sidecar.
  EXPECT_EQ(result.filesSeen, 4);
  EXPECT_EQ(result.otherFiles, 1);
}

TEST_F(ImportScannerTest, InputsAreTrimmedAndTakenOnceIgnoringCase) {
  file("Book/01.mp3");
  // The temporary path contains lower case letters, so the second input is the upper case
  // spelling. On a case-sensitive file system that folder does not exist; that no issue appears
  // shows it was dropped as a repeat before being looked up.
  const ScanResult result = scan({"  " + at("Book") + " ", at("Book").toUpper() == at("Book") ? at("Book") : root() + "/BOOK",
                                  "", "   "});
  EXPECT_EQ(result.roots.size(), 1u);
  // The first spelling is the one kept, without its surrounding spaces.
  EXPECT_EQ(result.roots[0].path, at("Book"));
  EXPECT_TRUE(result.issues.empty());
  EXPECT_EQ(result.candidates.size(), 1u);
}

TEST_F(ImportScannerTest, MissingInputsAndUnreadableFoldersBecomeIssues) {
  file("Good/01.mp3");
  file("Good/02.mp3");
  file("Good/Sub/03.mp3");
  // A missing input is recorded as an issue and the scan goes on to the next one.
  const ScanResult result = scan({at("missing"), at("Good")});
  EXPECT_EQ(result.issues.size(), 1u);
  EXPECT_EQ(result.issues[0].path, at("missing"));
  EXPECT_EQ(result.candidates.size(), 1u);

  // Placed after the checks for missing inputs, so those run for the superuser as well.
  if (runningAsRoot()) GTEST_SKIP() << "permissions do not refuse the superuser";
  const QString locked = folder("Good/Locked");
  file("Good/Locked/03.mp3");
  // Mode 0 makes the folder impossible to list. Access is given back right after the scan and
  // before the checks, so a failing check cannot leave a locked folder behind.
  ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0), 0);
  const ScanResult partial = scan({at("Good")});
  ::chmod(QFile::encodeName(locked).constData(), 0700);
  EXPECT_EQ(partial.issues.size(), 1u);
  ASSERT_EQ(partial.candidates.size(), 1u);
  // The three readable tracks are still a book. The one in the locked folder is absent from it and
  // from filesSeen.
  EXPECT_EQ(partial.candidates[0].audio.size(), 3u);
  EXPECT_EQ(partial.filesSeen, 3);
}

TEST_F(ImportScannerTest, LinksInsideFoldersAreCountedAndNeverFollowed) {
  file("Elsewhere/99.mp3");
  file("Book/01.mp3");
  link(at("Elsewhere"), "Book/shortcut");
  link(at("Elsewhere/99.mp3"), "Book/99.mp3");
  // A link to its own parent: following it would walk the same folder again and again.
  link(at("Book"), "Book/loop");
  const ScanResult result = scan({at("Book")});
  // Links to folders and to files are counted alike, and the linked 99.mp3 does not become a
  // track.
  EXPECT_EQ(result.links, 3);
  ASSERT_EQ(result.candidates.size(), 1u);
  EXPECT_EQ(namesOf(result.candidates[0]), QStringList{"01.mp3"});
  // A dropped link to a folder is that folder.
  const ScanResult dropped = scan({link(at("Book"), "book-link")});
  ASSERT_EQ(dropped.roots.size(), 1u);
  EXPECT_EQ(dropped.candidates.at(0).audio.size(), 1u);
}

TEST_F(ImportScannerTest, CancellingDuringAWalkGivesNoRootCandidates) {
  file("Lib/A/01.mp3");
  file("Lib/B/01.mp3");
  const QString picked = file("Loose/x.mp3");
  ScanCancelToken cancel;
  int progress = 0;
  // The first progress call cancels the scan. The walk must notice before listing another folder,
  // so the counter stays at 1.
  const ScanResult result = scan({picked, at("Lib")}, std::nullopt, &cancel, [&](const ScanProgress&) {
    ++progress;
    cancel.cancel();
  });
  EXPECT_TRUE(result.cancelled);
  EXPECT_EQ(progress, 1);
  // A root whose walk was cut short is left out entirely, because its half-read tree could be
  // grouped wrongly. The picked file was already handled and keeps its candidate.
  EXPECT_TRUE(result.roots.empty());
  ASSERT_EQ(result.candidates.size(), 1u);
  EXPECT_TRUE(result.candidates[0].has(ScanFlag::pickedFiles));

  // A token cancelled before the scan stops it before the first input.
  const ScanResult before = scan({picked}, std::nullopt, &cancel);
  EXPECT_TRUE(before.cancelled);
  EXPECT_EQ(before.filesSeen, 0);
}

TEST_F(ImportScannerTest, ProgressOncePerFolderListed) {
  file("Lib/A/01.mp3");
  file("Lib/B/01.mp3");
  std::vector<int> seen;
  scan({at("Lib")}, std::nullopt, nullptr, [&](const ScanProgress& p) { seen.push_back(p.filesSeen); });
  // Lib, A and B are listed, which gives three calls. The count in them is a running total and
  // ends at 2.
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen.back(), 2);
}

TEST_F(ImportScannerTest, IdsAreStableAndFollowTheFiles) {
  file("Book/01.mp3");
  file("Book/02.mp3");
  const QString first = scan({at("Book")}).candidates.at(0).id;
  EXPECT_EQ(scan({at("Book")}).candidates.at(0).id, first);
  // The id depends on the set of files, so a folder that gains a track gets a new id although its
  // path is the same.
  file("Book/03.mp3");
  EXPECT_NE(scan({at("Book")}).candidates.at(0).id, first);
}

TEST_F(ImportScannerTest, ABookFolderWithAudioInASubfolderIsAMixedLayout) {
  file("Lib/Novel/01.mp3");
  file("Lib/Novel/Extras/bonus.mp3");
  file("Lib/Other/01.mp3");
  // The mode is forced so that the outcome rests on the grouping alone and not on the guess.
  const ScanResult result = scan({at("Lib")}, ScanMode::library);
  ASSERT_EQ(result.candidates.size(), 3u);
  EXPECT_EQ(result.candidates[0].title, "Novel");
  // Novel has tracks of its own and audio in a subfolder that is not a part folder. The subfolder
  // becomes a separate book right after it, and only the outer one is flagged.
  EXPECT_TRUE(result.candidates[0].has(ScanFlag::mixedLayout));
  EXPECT_EQ(result.candidates[1].title, "Extras");
  EXPECT_FALSE(result.candidates[1].has(ScanFlag::mixedLayout));
}

TEST_F(ImportScannerTest, RegroupReadsEveryRootAsALibrary) {
  // Three own files against two subfolders make the first scan read Big as one book, which gives
  // the regrouping something to split.
  for (int i = 1; i <= 3; ++i) file(QString("Big/%1.mp3").arg(i));
  file("Big/Side Story/01.mp3");
  file("Big/Other Tale/01.mp3");
  const QString picked = file("Loose/x.mp3");
  const ScanResult single = scan({picked, at("Big")});
  EXPECT_EQ(single.roots[0].mode, ScanMode::singleBook);
  ASSERT_EQ(single.candidates.size(), 2u);
  // Works from the earlier result alone, without paths, token or progress callback, and returns
  // directly, so nothing is awaited.
  const ScanResult library = scanner_.regroup(single);
  EXPECT_EQ(library.roots[0].mode, ScanMode::library);
  EXPECT_EQ(library.roots[0].guessedMode, ScanMode::singleBook);
  // The picked book is carried over unchanged in first place. Big then splits into its own three
  // files and its two subfolders: 1 + 1 + 2 = 4.
  ASSERT_EQ(library.candidates.size(), 4u);
  EXPECT_TRUE(library.candidates[0].has(ScanFlag::pickedFiles));
  EXPECT_EQ(library.candidates[1].title, "Big");
  EXPECT_TRUE(library.candidates[1].has(ScanFlag::mixedLayout));
  EXPECT_EQ(library.filesSeen, single.filesSeen);
}

}  // namespace
}  // namespace vn::importscanner
