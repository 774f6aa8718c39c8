// The texts of import problems: titles, messages naming the file, the retry
// rule, the string form, the bundle refusal, and the out-of-space test.
#include "shared/features/library/import_errors/import_exception.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "shared/features/library/import_errors/unsupported_file_exception.h"

namespace vn::importerrors {
namespace {

using P = ImportProblem;

// The expected texts are written out in full, so any change of wording has to be made here as
// well. The file name must appear inside the message wherever the text speaks of the file; the
// full-disk message speaks of the computer instead.
TEST(ImportProblemTexts, EveryProblemHasItsTitleMessageAndRetryRule) {
  const struct {
    P problem;
    const char* title;
    const char* message;
    // True where the same file may work on a second try, for example once another program has
    // closed it. False where the file itself or the choice of it has to change, as with DRM or a
    // path that is too long.
    bool retryable;
  } cases[] = {
      {P::unsupported, "That file can't be added",
       "a.mp3 isn't an audio file Varnolet can add. Varnolet adds MP3, M4B, M4A, AAC, FLAC, OGG, OPUS, WAV and "
       "similar audio files, or a whole folder of them.",
       false},
      {P::drm, "That audiobook is copy-protected",
       "a.mp3 is protected by DRM (an Audible or Apple Books download), so Varnolet can't open it, and it never "
       "removes copy protection. Use a DRM-free copy instead, for example an MP3 or M4B from a store that sells "
       "plain audio files.",
       false},
      {P::accessDenied, "Varnolet can't open that file",
       "Windows says Varnolet doesn't have permission to read a.mp3. Check the file's properties, or copy it to a "
       "folder you own and try again.",
       true},
      {P::inUse, "That file is in use", "a.mp3 is open in another program. Close it there, then try again.", true},
      {P::missing, "That file isn't there any more",
       "a.mp3 was moved or deleted before it could be added. Choose it again.", false},
      {P::cloudOffline, "That file isn't available offline",
       "a.mp3 is stored online only (OneDrive or similar) and can't be downloaded right now. Connect to the "
       "internet, or mark it \"Always keep on this device\", then try again.",
       true},
      {P::network, "That network location can't be reached",
       "a.mp3 is on a network drive that isn't responding. Check the connection, or copy the file to this PC first.",
       true},
      {P::pathTooLong, "That file's path is too long",
       "Windows can't open a.mp3 because its folder path is too long. Move it to a shorter path, for example your "
       "Music folder.",
       false},
      {P::diskFull, "There isn't enough space",
       "Varnolet copies each audiobook into its own library, and this PC is out of disk space. Free some space, "
       "then try again.",
       true},
      {P::empty, "That file is empty", "a.mp3 has no audio in it (0 bytes).", false},
      {P::corrupt, "That file can't be read as audio",
       "a.mp3 looks damaged or isn't an audio recording. Try playing it in another app first.", false},
      {P::timeout, "Opening that file took too long",
       "a.mp3 didn't open in time. If it is on a network drive or in OneDrive, check your connection and try again.",
       true},
      {P::unknown, "That file could not be added",
       "Something went wrong while adding a.mp3. Try again, or choose a different file.", true},
  };
  // Checked before the loop so that a row lost from the table is noticed. A new problem needs its
  // own row and a higher number here.
  ASSERT_EQ(std::size(cases), 13u);
  for (const auto& c : cases) {
    const ImportException e(c.problem, "a.mp3");
    EXPECT_EQ(e.title(), QString::fromUtf8(c.title));
    // The platform is passed explicitly, so the Windows wording is tested on any build. The calls
    // without an argument below use the wording of the platform the test runs on.
    EXPECT_EQ(e.messageOn(platform::VnPlatform::windows), QString::fromUtf8(c.message));
    EXPECT_EQ(e.retryable(), c.retryable) << c.title;
    // Titles in this table have no full stop at the end, so the string form adds one: "That file
    // is in use" becomes "That file is in use. a.mp3 is open in another program." and so on.
    EXPECT_EQ(e.toString(), QString::fromUtf8(c.title) + ". " + e.messageOn());
    EXPECT_STREQ(e.what(), e.toString().toUtf8().constData());
  }
  // The computer is named by the platform's word.
  EXPECT_TRUE(ImportException(P::network, "a.mp3").messageOn(platform::VnPlatform::macos).contains("this Mac"));
}

// Spells out the four messages whose Windows versions name the system, OneDrive or the file's
// properties, then searches the messages of all problems for the two names.
TEST(ImportProblemTexts, OnLinuxTheMessagesNameNeitherWindowsNorOneDrive) {
  const struct {
    P problem;
    const char* message;
  } cases[] = {
      {P::accessDenied,
       "Varnolet doesn't have permission to read a.mp3. Check the file's permissions, or copy it to a folder you own "
       "and try again."},
      {P::cloudOffline,
       "a.mp3 is stored online only (cloud storage) and can't be downloaded right now. Connect to the internet, or "
       "keep a copy on this device, then try again."},
      {P::pathTooLong,
       "Linux can't open a.mp3 because its folder path is too long. Move it to a shorter path, for example your "
       "Music folder."},
      {P::timeout,
       "a.mp3 didn't open in time. If it is on a network drive or in cloud storage, check your connection and try "
       "again."},
  };
  for (const auto& c : cases) {
    const ImportException e(c.problem, "a.mp3");
    EXPECT_EQ(e.messageOn(platform::VnPlatform::linuxDesktop), QString::fromUtf8(c.message));
    // Holds only on a Linux build, because the call without an argument follows the platform the
    // code was built for.
    EXPECT_EQ(e.messageOn(), e.messageOn(platform::VnPlatform::linuxDesktop)) << "this build's platform";
  }
  // Walks the problems by number, from 0 up to unknown. This relies on unknown being the last
  // enumerator and on the values having no gaps; a problem declared after it would not be visited.
  for (int p = 0; p <= static_cast<int>(P::unknown); ++p) {
    const QString text = ImportException(static_cast<P>(p), "a.mp3").messageOn(platform::VnPlatform::linuxDesktop);
    EXPECT_FALSE(text.contains("Windows") || text.contains("OneDrive")) << text.toStdString();
  }
}

// The refusal of a bundle is an import problem with texts of its own: it sorts as unsupported and
// can't be retried, but shows neither the usual title nor the usual message of that problem.
TEST(ImportProblemTexts, BundlesAreOpenedOneAtATime) {
  const BundleOneAtATimeException bundle;
  EXPECT_EQ(bundle.problem(), P::unsupported);
  EXPECT_FALSE(bundle.retryable());
  // This title already ends in a full stop, unlike those in the table above, and so needs
  // different joining in toString.
  EXPECT_EQ(bundle.title(), "Open .varnolet files one at a time.");
  EXPECT_EQ(bundle.messageOn(), "Choose the .varnolet file on its own.");
  // One full stop between the two, not two.
  EXPECT_EQ(bundle.toString(), "Open .varnolet files one at a time. Choose the .varnolet file on its own.");
  // Sorting keeps its texts.
  const ImportException sorted = ImportException::from(std::make_exception_ptr(bundle), "x.varnolet");
  // The variable sorted is a plain ImportException and no longer the derived class. The special
  // texts survive only because they are part of the base object; an override in the derived class
  // would be lost in this copy.
  EXPECT_EQ(sorted.title(), bundle.title());
  EXPECT_EQ(sorted, bundle);
}

// The file name given to the constructor is put into the text itself, so a log line that prints
// only what() still tells which file was refused.
TEST(ImportProblemTexts, UnsupportedFileExceptionNamesTheFile) {
  EXPECT_STREQ(UnsupportedFileException("notes.txt").what(), "notes.txt is not an audio file Varnolet can add.");
}

TEST(IsOutOfSpace, CodesThatMapToAFullDisk) {
  using platform::OsError;
  // Two Windows codes, 112 and 39, count as a full disk, and the next but one case wraps 112 in an
  // HRESULT, which has to be unwrapped first.
  EXPECT_TRUE(isOutOfSpace(OsError::fromWindowsCode(112)));
  EXPECT_TRUE(isOutOfSpace(OsError::fromWindowsCode(39)));
  EXPECT_TRUE(isOutOfSpace(OsError::fromWindowsCode(static_cast<int>(0x80070070u))));
  // Here the errno is translated on creation, so the caller need not know which system the error
  // came from. The two errno cases below have raw numbers equal to the Windows codes above and
  // must still give false.
  EXPECT_TRUE(isOutOfSpace(OsError::fromErrno(ENOSPC)));
  EXPECT_FALSE(isOutOfSpace(OsError::fromWindowsCode(5)));
  EXPECT_FALSE(isOutOfSpace(OsError::fromErrno(EHOSTDOWN)));  // errno 112 is a host that is down
  EXPECT_FALSE(isOutOfSpace(OsError::fromErrno(ENOTEMPTY)));  // errno 39 is a folder that is not empty
  // An empty error and no error at all both give false, so a caller can pass an optional OS error
  // without checking it first.
  EXPECT_FALSE(isOutOfSpace(OsError{}));
  EXPECT_FALSE(isOutOfSpace(std::nullopt));
}

}  // namespace
}  // namespace vn::importerrors
