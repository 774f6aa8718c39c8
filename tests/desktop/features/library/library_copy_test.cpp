// The library's texts, and the path helpers that read Windows-looking paths
// with Windows rules on any host.
#include <gtest/gtest.h>

#include "desktop/features/library/library_copy.h"
#include "desktop/features/library/path_text.h"
#include "shared/core/platform/platform_caps.h"

namespace vn::libraryscreen {
namespace {

using desktoplibrary::BulkItem;
using desktoplibrary::BulkOutcome;
using desktoplibrary::BulkSkip;
using desktoplibrary::FileProblem;
using desktoplibrary::FileState;
using desktoplibrary::MissingReason;
using desktoplibrary::BulkAction;
// Passed in explicitly so that the expected texts are the same on whatever system the tests run.
constexpr auto kWin = VnPlatform::windows;

// Counts are grouped in thousands, and the minus sign is no digit: -999 stays whole while -1234
// becomes "-1,234". Percentages are printed as given, with no grouping or upper limit. A title is
// used in the delete question for one book and ignored for more.
TEST(LibraryCopy, CountsAndPlurals) {
  struct Case {
    QString got, want;
  } cases[] = {
      {LibraryCopy::count(0), "0"},
      {LibraryCopy::count(999), "999"},
      {LibraryCopy::count(1000), "1,000"},
      {LibraryCopy::count(1234567), "1,234,567"},
      {LibraryCopy::count(-1234), "-1,234"},
      {LibraryCopy::count(-999), "-999"},
      {LibraryCopy::books(1), "1 book"},
      {LibraryCopy::books(1500), "1,500 books"},
      {LibraryCopy::books(0), "0 books"},
      {LibraryCopy::audiobooks(1), "1 audiobook"},
      {LibraryCopy::files(2), "2 files"},
      {LibraryCopy::subtitle(0), "No audiobooks yet"},
      {LibraryCopy::subtitle(1), "1 audiobook"},
      {LibraryCopy::subtitle(12000), "12,000 audiobooks"},
      {LibraryCopy::selected(1200), "1,200 selected"},
      {LibraryCopy::selectAll(3000), "Select all 3,000"},
      {LibraryCopy::moreFiles(1), "and 1 more"},
      {LibraryCopy::recycleOptIn(kWin), "Also move the files to the Recycle Bin"},
      {LibraryCopy::recycleOptIn(VnPlatform::macos), "Also move the files to the Trash"},
      {LibraryCopy::sharedFilesNote(1), "1 file stays because another book in your library uses it."},
      {LibraryCopy::sharedFilesNote(3), "3 files stay because another book in your library uses them."},
      {LibraryCopy::deleteTitle(1, QString("Emma")), "Delete Emma from your library?"},
      {LibraryCopy::deleteTitle(1, std::nullopt), "Delete this audiobook from your library?"},
      {LibraryCopy::deleteTitle(2000, QString("Emma")), "Delete 2,000 audiobooks from your library?"},
      {LibraryCopy::retranscribeTitle(1), "Transcribe this audiobook again?"},
      {LibraryCopy::retranscribeTitle(4), "Transcribe 4 audiobooks again?"},
      {LibraryCopy::nameOnlyTitle(1), "Use a file with a different size?"},
      {LibraryCopy::nameOnlyTitle(3), "Use 3 files with a different size?"},
      {LibraryCopy::emptyBody(kWin),
       "Drop MP3 or M4B files, or a folder of them, anywhere in this window. Files on this PC stay where they are."},
      {LibraryCopy::transcribing(1500), "Transcribing, 1500%"},
      {LibraryCopy::transcriptionPaused(40), "Transcription paused at 40%"},
      {LibraryCopy::partlyTranscribed(67), "Partly transcribed, 67%"},
      {LibraryCopy::filterLabel(LibraryFilter::downloading), "Adding"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

// The wording depends on how many of the books keep their audio in the user's own folders: none,
// all or some. The last argument counts the books on a drive that is not connected.
TEST(LibraryCopy, DeleteBodyByWhereTheAudioLives) {
  EXPECT_EQ(LibraryCopy::deleteBody({.books = 1, .keptInPlace = 0}, kWin, 0),
            "It leaves Library and Home, and Varnolet deletes its copy of the audio. Its listening time stays in Insights.");
  EXPECT_EQ(LibraryCopy::deleteBody({.books = 2, .keptInPlace = 2}, kWin, 0),
            "They leave Library and Home. The audio files stay where they are on this PC, and their listening time stays "
            "in Insights.");
  // One of three is kept in place, which leaves 3 - 1 = 2 copies for the app to delete.
  EXPECT_EQ(LibraryCopy::deleteBody({.books = 3, .keptInPlace = 1}, kWin, 0),
            "They leave Library and Home, and their listening time stays in Insights. The files of 1 stay in your own "
            "folders; Varnolet deletes its own copy of the other 2.");
  // With 2 - 1 = 1 the remainder is written "the other one" instead of a digit. The unconnected
  // drive then adds a sentence at the end, whatever came before it.
  EXPECT_EQ(LibraryCopy::deleteBody({.books = 2, .keptInPlace = 1}, kWin, 1),
            "They leave Library and Home, and their listening time stays in Insights. The files of 1 stay in your own "
            "folders; Varnolet deletes its own copy of the other one. 1 of them is on a drive that isn't connected; it "
            "can be removed anyway.");
  // Compares the ending alone, where the plural forms and the grouped 1,200 appear.
  EXPECT_TRUE(LibraryCopy::deleteBody({.books = 5000, .keptInPlace = 5000}, kWin, 1200)
                  .endsWith("1,200 of them are on a drive that isn't connected; they can be removed anyway."));
}

// The first number is how many already have a transcript and the second how many were chosen.
// Equal numbers use the wording for one or for all; otherwise the rest is the difference, as in
// 1,500 - 2 = 1,498.
TEST(LibraryCopy, RetranscribeBody) {
  EXPECT_EQ(LibraryCopy::retranscribeBody(1, 1),
            "It already has a transcript. The new one replaces it, and read along waits until it is ready.");
  EXPECT_EQ(LibraryCopy::retranscribeBody(3, 3),
            "All 3 already have a transcript. The new ones replace them, and read along waits until each is ready.");
  EXPECT_EQ(LibraryCopy::retranscribeBody(1, 2),
            "1 of the 2 already has a transcript. It is replaced; the other 1 is transcribed for the first time.");
  EXPECT_EQ(LibraryCopy::retranscribeBody(2, 1500),
            "2 of the 1,500 already have transcripts. They are replaced; the other 1,498 are transcribed for the first time.");
}

TEST(LibraryCopy, NoResults) {
  // The spaces around the search are trimmed before it is quoted. A search decides the title even
  // when a filter is set, and the filter is then named in the body.
  const LibraryQuery search{.search = "  dune  ", .filter = LibraryFilter::finished};
  EXPECT_EQ(LibraryCopy::noResultsTitle(search), "Nothing matches \"dune\"");
  EXPECT_EQ(LibraryCopy::noResultsBody(search, 3),
            "Search looks at titles, authors, readers and descriptions in Finished. Check the spelling, or try Discover "
            "for free recordings.");
  // No filter is set here, so the body gives the size of the whole library in place of a filter's
  // name.
  EXPECT_EQ(LibraryCopy::noResultsBody({.search = "x"}, 1200),
            "Search looks at titles, authors, readers and descriptions in all 1,200 audiobooks. Check the spelling, or "
            "try Discover for free recordings.");
  struct Case {
    LibraryFilter filter;
    const char* title;
    const char* body;
  } cases[] = {
      {LibraryFilter::inProgress, "Nothing in progress", "Books you start listening to show up here."},
      {LibraryFilter::finished, "No finished books yet", "Books you listen to the end, or mark finished, show up here."},
      {LibraryFilter::notStarted, "Every book has been started", "Try another filter."},
      {LibraryFilter::transcribed, "No transcripts yet", "Select books and choose Transcribe to read along as you listen."},
      {LibraryFilter::missingFile, "Every file is where it was", "Try another filter."},
      {LibraryFilter::changedFile, "No books here", "Try another filter."},
  };
  for (const auto& c : cases) {
    // A search of nothing but spaces counts as no search, so the texts come from the filter alone
    // and the total of 10 does not appear.
    const LibraryQuery q{.search = "   ", .filter = c.filter};
    EXPECT_EQ(LibraryCopy::noResultsTitle(q), c.title);
    EXPECT_EQ(LibraryCopy::noResultsBody(q, 10), c.body);
  }
}

TEST(LibraryCopy, DriveNames) {
  // A drive letter is shown in upper case whether or not a path follows it. A network share is
  // named by server and share, without a closing backslash.
  EXPECT_EQ(LibraryCopy::driveName(QString("e:\\books\\a.mp3")), "Drive E:");
  EXPECT_EQ(LibraryCopy::driveName(QString("E:")), "Drive E:");
  EXPECT_EQ(LibraryCopy::driveName(QString("\\\\nas\\audio\\")), "\\\\nas\\audio");
  EXPECT_EQ(LibraryCopy::driveName(QString("\\\\nas\\audio")), "\\\\nas\\audio");
  // Without a usable path there is no letter or share to name, so the text stays general.
  EXPECT_EQ(LibraryCopy::driveName(QString()), "The drive");
  EXPECT_EQ(LibraryCopy::driveName(std::nullopt), "The drive");
}

// A missing book with a single problem. The title doubles as the id, which keeps entries apart as
// long as their titles differ.
LibraryEntry missing(const QString& title, MissingReason reason, const QString& path) {
  LibraryEntry e;
  e.book.id = title;
  e.book.title = title;
  e.fileState = FileState::missing;
  e.firstProblem = FileProblem{.path = path, .reason = reason};
  return e;
}

TEST(LibraryCopy, MissingLines) {
  EXPECT_EQ(LibraryCopy::missingLine(missing("a", MissingReason::driveNotConnected, "E:\\Books\\a.mp3")), "Drive E: not connected");
  EXPECT_EQ(LibraryCopy::missingLine(missing("a", MissingReason::folderMissing, "C:\\a\\b.mp3")), "Folder moved or renamed");
  EXPECT_EQ(LibraryCopy::missingLine(missing("a", MissingReason::fileMissing, "C:\\a\\b.mp3")), "File moved or deleted");
  // An entry without a recorded problem has no reason to read and gets the general line.
  EXPECT_EQ(LibraryCopy::missingLine(LibraryEntry{}), "File not found");
}

TEST(LibraryCopy, MissingNoticeGroupsDrivesThenMovedBooks) {
  // The two books on drive E are separated by another one and differ in the case of the letter, so
  // grouping can rely neither on neighbours nor on the raw text. Two are counted on the drive, and
  // the third is named together with its parent folder.
  const auto notice = LibraryCopy::missingNotice({
      missing("One", MissingReason::driveNotConnected, "E:\\Audio\\one.mp3"),
      missing("Moved", MissingReason::folderMissing, "C:\\Users\\me\\Books\\Moved\\01.mp3"),
      missing("Two", MissingReason::driveNotConnected, "e:\\Audio\\two.mp3"),
  });
  EXPECT_EQ(notice.title, "Drive E: isn't connected. 2 books are on it.");
  EXPECT_EQ(notice.body,
            "One more, Moved, was in C:\\Users\\me\\Books\\Moved and that folder has moved. Connect the drive and they "
            "come back on their own. Locate the folder to play them again. Listening history is kept either way.");

  // A path with neither drive nor share falls back to "The drive", and the title changes from
  // "isn't connected" to "isn't reachable". With no moved book the sentence about locating a
  // folder is left out.
  const auto rootless = LibraryCopy::missingNotice({missing("A", MissingReason::driveNotConnected, "a.mp3")});
  EXPECT_EQ(rootless.title, "The drive isn't reachable. 1 book is on it.");
  EXPECT_EQ(rootless.body, "Connect the drive and they come back on their own. Listening history is kept either way.");

  // The share makes the headline, and the other two are counted together as moved, including the
  // one whose reason is unknown.
  const auto share = LibraryCopy::missingNotice({missing("A", MissingReason::driveNotConnected, "\\\\nas\\audio\\a.mp3"),
                                                 missing("B", MissingReason::fileMissing, "C:\\b.mp3"),
                                                 missing("C", MissingReason::unknown, "C:\\c.mp3")});
  EXPECT_EQ(share.title, "\\\\nas\\audio isn't reachable. 1 book is on it.");
  EXPECT_TRUE(share.body.startsWith("Another 2 books were moved or renamed. Connect the drive")) << share.body.toStdString();

  // With no drive involved, a single lost book becomes the headline by its title, and the advice
  // to connect a drive goes.
  const auto lone = LibraryCopy::missingNotice({missing("Lost", MissingReason::fileMissing, "C:\\b.mp3")});
  EXPECT_EQ(lone.title, "Lost lost its audio file.");
  EXPECT_EQ(lone.body, "Locate the folder to play them again. Listening history is kept either way.");

  // With nothing missing the body has to be empty, without even the closing sentence about
  // listening history.
  const auto none = LibraryCopy::missingNotice({});
  EXPECT_EQ(none.title, "Every file is where it was");
  EXPECT_TRUE(none.body.isEmpty());
}

// Repeats the given outcomes as a block, copies times over. The ids count on across the blocks, so
// two outcomes with three copies give books 0 to 5 and no id occurs twice.
BulkResult resultOf(BulkAction action, std::vector<std::pair<BulkOutcome, std::optional<BulkSkip>>> outcomes, int copies = 1) {
  BulkResult r{.action = action};
  int n = 0;
  for (int c = 0; c < copies; ++c) {
    for (const auto& [outcome, skip] : outcomes) r.items.push_back(BulkItem{.bookId = QString::number(n++), .outcome = outcome, .skip = skip});
  }
  return r;
}

TEST(LibraryCopy, BulkSummaryHeadlinesAndSkipLines) {
  // When every book was skipped, the headline says there was nothing to do, and that does not
  // count as an error.
  const auto finished = LibraryCopy::bulkSummary(
      resultOf(BulkAction::markFinished, {{BulkOutcome::skipped, BulkSkip::alreadyFinished}}, 1500), kWin);
  EXPECT_EQ(finished.headline, "Nothing to mark finished");
  EXPECT_EQ(finished.detail, "1500 were already finished");
  EXPECT_FALSE(finished.error);

  const auto transcribed = LibraryCopy::bulkSummary(
      resultOf(BulkAction::transcribe, {{BulkOutcome::skipped, BulkSkip::alreadyTranscribed}}, 1500), kWin);
  EXPECT_EQ(transcribed.detail, "1,500 already have a transcript");

  // The seven items are put in another order than the lines come out. The summary follows its own
  // order: missing file, still being added, gone, and failures last. Equal reasons are added up,
  // as with the two that are not ready.
  auto mixed = resultOf(BulkAction::transcribe, {{BulkOutcome::done, std::nullopt},
                                                 {BulkOutcome::done, std::nullopt},
                                                 {BulkOutcome::skipped, BulkSkip::notFound},
                                                 {BulkOutcome::skipped, BulkSkip::fileMissing},
                                                 {BulkOutcome::skipped, BulkSkip::notReady},
                                                 {BulkOutcome::skipped, BulkSkip::notReady},
                                                 {BulkOutcome::failed, std::nullopt}});
  const auto summary = LibraryCopy::bulkSummary(mixed, kWin);
  EXPECT_EQ(summary.headline, "Queued 2 books for transcription");
  EXPECT_EQ(summary.detail, "1 was left because its file is missing\n2 are still being added\n1 was already gone from the library\n"
                            "1 couldn't be queued");
  // One failure beside two successes is reported in the detail and does not make the whole result
  // an error.
  EXPECT_FALSE(summary.error);

  // Here nothing succeeded and something failed, which is what sets the error flag; skipped books
  // alone left it unset above.
  const auto failedOnly = LibraryCopy::bulkSummary(resultOf(BulkAction::delete_, {{BulkOutcome::failed, std::nullopt}}), kWin);
  EXPECT_EQ(failedOnly.headline, "Nothing was deleted");
  EXPECT_EQ(failedOnly.detail, "1 couldn't be deleted");
  EXPECT_TRUE(failedOnly.error);

  const auto oneDone = LibraryCopy::bulkSummary(
      resultOf(BulkAction::retranscribe, {{BulkOutcome::done, std::nullopt}, {BulkOutcome::skipped, BulkSkip::notFinished}}),
      kWin);
  EXPECT_EQ(oneDone.headline, "Queued 1 book to transcribe again");
  EXPECT_EQ(oneDone.detail, "1 wasn't finished");
  // When every book was done the detail is absent rather than an empty string, and the comparison
  // covers that difference.
  EXPECT_EQ(LibraryCopy::bulkSummary(resultOf(BulkAction::markUnfinished, {{BulkOutcome::done, std::nullopt}}), kWin),
            (BulkSummaryText{"Marked 1 book unfinished", std::nullopt, false}));
}

TEST(LibraryCopy, BulkSummaryWithoutTranscription) {
  // Nothing was queued and transcription is unavailable, so that becomes the whole message. The
  // book that already has a transcript is not mentioned, and the result counts as an error.
  const auto nothing = LibraryCopy::bulkSummary(
      resultOf(BulkAction::transcribe, {{BulkOutcome::skipped, BulkSkip::transcriptionUnavailable},
                                        {BulkOutcome::skipped, BulkSkip::alreadyTranscribed}}),
      kWin);
  EXPECT_EQ(nothing, (BulkSummaryText{"Transcription isn't available on this PC", std::nullopt, true}));

  // With one book queued the same reason moves down to a detail line, which has its own singular
  // and plural wording.
  const auto some = LibraryCopy::bulkSummary(
      resultOf(BulkAction::transcribe, {{BulkOutcome::done, std::nullopt},
                                        {BulkOutcome::skipped, BulkSkip::transcriptionUnavailable},
                                        {BulkOutcome::skipped, BulkSkip::transcriptionUnavailable}}),
      kWin);
  EXPECT_EQ(some.detail, "2 books weren't queued: transcription isn't available");
  const auto one = LibraryCopy::bulkSummary(
      resultOf(BulkAction::transcribe, {{BulkOutcome::done, std::nullopt},
                                        {BulkOutcome::skipped, BulkSkip::transcriptionUnavailable}}),
      kWin);
  EXPECT_EQ(one.detail, "1 book wasn't queued: transcription isn't available");
}

// No outcome is set on these items, and the default counts as done, as "Deleted 2 books" shows.
TEST(LibraryCopy, BulkSummaryOfADeletionCountsFiles) {
  BulkResult r{.action = BulkAction::delete_};
  // The file lists are added up over both books: two moved, one shared, two that could not be
  // moved and one put off. The detail lists them in that order, one line for each kind that
  // occurs.
  r.items.push_back(BulkItem{.bookId = "a", .trashedFiles = {"1", "2"}, .sharedFiles = {"s"}});
  r.items.push_back(BulkItem{.bookId = "b", .deferredFiles = {"d"}, .untrashedFiles = {"u1", "u2"}});
  const auto summary = LibraryCopy::bulkSummary(r, kWin);
  EXPECT_EQ(summary.headline, "Deleted 2 books");
  EXPECT_EQ(summary.detail,
            "Moved 2 files to the Recycle Bin\n1 file was left because another book uses it\n2 files couldn't be moved to "
            "the Recycle Bin and are still where they were\n1 file in use is removed the next time Varnolet starts");
  BulkResult single{.action = BulkAction::delete_};
  single.items.push_back(BulkItem{.bookId = "a", .untrashedFiles = {"u"}, .sharedFiles = {"s1", "s2"}});
  // Another platform changes the name to Trash. One file and two files swap their singular and
  // plural forms compared with the result above.
  EXPECT_EQ(LibraryCopy::bulkSummary(single, VnPlatform::macos).detail,
            "2 files were left because another book uses them\n1 file couldn't be moved to the Trash and is still where it was");
}

// Up to three names after the root are left as they are. From four on, the root, "..." and the
// last two names remain, so C:\Users\me\Books\file.mp3 becomes C:\...\Books\file.mp3. For a
// network path the root is server and share together.
TEST(PathText, WindowsRulesOnAnyHost) {
  struct Case {
    const char* path;
    const char* shortened;
    const char* parent;
  } cases[] = {
      {"C:\\Users\\me\\Books\\file.mp3", "C:\\...\\Books\\file.mp3", "C:\\Users\\me\\Books"},
      {"C:\\Books\\Author\\file.mp3", "C:\\Books\\Author\\file.mp3", "C:\\Books\\Author"},
      {"C:/a/b/c/d.mp3", "C:\\...\\c\\d.mp3", "C:\\a\\b\\c"},
      {"C:\\file.mp3", "C:\\file.mp3", "C:\\"},
      {"\\\\nas\\audio\\a\\b\\c\\d.mp3", "\\\\nas\\audio\\...\\c\\d.mp3", "\\\\nas\\audio\\a\\b\\c"},
      {"/home/me/a/b/c.mp3", "/.../b/c.mp3", "/home/me/a/b"},
      {"/a/b/c.mp3", "/a/b/c.mp3", "/a/b"},
      {"name.mp3", "name.mp3", "."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shortPath(c.path), c.shortened) << c.path;
    // The parent of a file directly under a drive keeps the root's backslash, "C:\", and a bare
    // name has "." as its parent. Forward slashes in a Windows path come back as backslashes.
    EXPECT_EQ(parentPath(c.path), c.parent) << c.path;
  }
  // The root counts as one component and keeps its backslash.
  EXPECT_EQ(pathComponents("C:\\a\\b"), (QStringList{"C:\\", "a", "b"}));
  EXPECT_TRUE(usesWindowsRules("d:/x"));
  // A letter and colon are not enough; a slash of either kind has to follow. A path that starts
  // with "/" keeps the other rules even with a backslash further on.
  EXPECT_FALSE(usesWindowsRules("d:x"));
  EXPECT_FALSE(usesWindowsRules("/x\\y"));
}

}  // namespace
}  // namespace vn::libraryscreen
