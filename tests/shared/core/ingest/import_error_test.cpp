// Sorting failures into import error kinds: the exception types and their
// texts, the phrase lists in order, and the kinds' own text forms.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cerrno>
#include <filesystem>

#include "shared/core/ingest/import_error.h"
#include "shared/core/ingest/ingest_exceptions.h"
#include "shared/core/platform/file_system_error.h"

namespace vn::ingest {
namespace {

// Checks how ImportError::from turns a caught exception into an import error kind, a message and a
// cause. A file error is sorted by its Windows code first and by its texts when the code is not in
// the table, a normalisation failure by its cause first and then by its own text, and other
// exceptions by their text through ordered phrase lists. This helper packs an exception into an
// exception_ptr, the form that from takes, and since the pointer identifies the exception object,
// the tests can check that the cause is that very object and not a copy.
template <class E>
std::exception_ptr thrown(E e) {
  return std::make_exception_ptr(std::move(e));
}

TEST(IngestExceptions, EachHasItsFixedTextForm) {
  // The decode and normalisation errors put their type name before the message, while the
  // unsupported and duplicate ones use a fixed sentence followed by the file names or the path.
  EXPECT_STREQ(AudioDecodeException(QStringLiteral("ffmpeg decode failed (rc=1):\nlog")).what(),
               "AudioDecodeException: ffmpeg decode failed (rc=1):\nlog");
  EXPECT_STREQ(AudioNormalizationException(QStringLiteral("Audio could not be normalized.")).what(),
               "AudioNormalizationException: Audio could not be normalized.");
  EXPECT_STREQ(UnsupportedAudioFormatException({QStringLiteral("a.wma"), QStringLiteral("b.aa")}).what(),
               "Unsupported audio format: a.wma, b.aa");
  EXPECT_STREQ(DuplicateAudioReferenceException(QStringLiteral("C:\\Books\\a.mp3")).what(),
               "Audio source is already in the library: C:\\Books\\a.mp3");
  // The bare path stays available apart from the sentence built around it.
  EXPECT_EQ(DuplicateAudioReferenceException(QStringLiteral("/a.mp3")).locator(), QStringLiteral("/a.mp3"));
}

TEST(ImportError, TheTextFormIsTheKindsTypeNameAndTheMessage) {
  // Each kind is stored here as a plain ImportError, so its text form must not depend on still
  // having the specific type.
  const struct {
    ImportError error;
    const char* text;
  } cases[] = {
      {ImportCloudOnly(QStringLiteral("m")), "ImportCloudOnly: m"},
      {ImportNotFound(QStringLiteral("m")), "ImportNotFound: m"},
      {ImportDiskFull(QStringLiteral("m")), "ImportDiskFull: m"},
      {ImportLocked(QStringLiteral("m")), "ImportLocked: m"},
      {ImportAccessDenied(QStringLiteral("m")), "ImportAccessDenied: m"},
      {ImportUnknown(QStringLiteral("m")), "ImportUnknown: m"},
      {ImportCorrupt(QStringLiteral("m")), "ImportCorrupt: m"},
      {ImportUnsupported(QStringLiteral("m")), "ImportUnsupported: m"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(c.error.what(), c.text);
    EXPECT_EQ(c.error.toString(), QString::fromLatin1(c.text));
  }
}

TEST(ImportError, TextsAreSortedByTheFirstListWithAPhrase) {
  // Phrases match anywhere in the text and without regard to case. The last four rows contain
  // phrases of two kinds each and pin the order of the lists: "Disk full: access is denied" is
  // diskFull because that list is tried before accessDenied. Moving a list can change the kind of
  // such mixed texts.
  const struct {
    const char* text;
    ImportErrorKind kind;
  } cases[] = {
      {"This title has DRM", ImportErrorKind::unsupported},
      {"Format not supported", ImportErrorKind::unsupported},
      {"No playable audio in file", ImportErrorKind::unsupported},
      {"No space left on device", ImportErrorKind::diskFull},
      {"Insufficient storage", ImportErrorKind::diskFull},
      {"Not enough device storage", ImportErrorKind::diskFull},
      {"The file is online-only", ImportErrorKind::cloudOnly},
      {"Not available offline", ImportErrorKind::cloudOnly},
      {"The process cannot access the file because it is being used by another process", ImportErrorKind::locked},
      {"Sharing violation", ImportErrorKind::locked},
      {"Access Is Denied", ImportErrorKind::accessDenied},
      {"Operation not permitted", ImportErrorKind::accessDenied},
      {"Audio file cannot be read from this location.", ImportErrorKind::accessDenied},
      {"The system cannot find the file specified", ImportErrorKind::notFound},
      {"No such file or directory", ImportErrorKind::notFound},
      {"Folder does not exist", ImportErrorKind::notFound},
      {"Invalid metadata", ImportErrorKind::corrupt},
      {"The file is empty", ImportErrorKind::corrupt},
      {"Audio could not be normalized", ImportErrorKind::corrupt},
      {"Fingerprint mismatch", ImportErrorKind::corrupt},
      {"Something else", ImportErrorKind::unknown},
      {"", ImportErrorKind::unknown},
      // Earlier lists win.
      {"OneDrive file is corrupt", ImportErrorKind::cloudOnly},
      {"corrupt and unsupported", ImportErrorKind::unsupported},
      {"Disk full: access is denied", ImportErrorKind::diskFull},
      {"is locked: not found", ImportErrorKind::locked},
  };
  for (const auto& c : cases) {
    const ImportError e = ImportError::fromMessage(QString::fromLatin1(c.text));
    EXPECT_EQ(e.kind(), c.kind) << c.text;
    EXPECT_EQ(e.message(), QString::fromLatin1(c.text)) << "the message keeps its case";
  }
}

TEST(ImportError, FromKeepsAnImportErrorAndSortsDecodeAndOtherErrorsByText) {
  const std::exception_ptr locked = thrown(ImportLocked(QStringLiteral("held")));
  // An error that is already sorted keeps its kind and message; "held" by itself is not one of the
  // phrases tested above.
  const ImportError same = ImportError::from(locked);
  EXPECT_EQ(same.kind(), ImportErrorKind::locked);
  EXPECT_EQ(same.message(), QStringLiteral("held"));

  const std::exception_ptr decode = thrown(AudioDecodeException(QStringLiteral("Invalid metadata in header")));
  const ImportError sorted = ImportError::from(decode);
  EXPECT_EQ(sorted.kind(), ImportErrorKind::corrupt);
  // The message is the one the exception was made with, without the "AudioDecodeException: " that
  // what() puts in front.
  EXPECT_EQ(sorted.message(), QStringLiteral("Invalid metadata in header"));
  // Comparing exception pointers tests identity: the cause is the exception that was passed in.
  EXPECT_EQ(sorted.cause(), decode);

  const std::exception_ptr other = thrown(std::runtime_error("Connection reset"));
  const ImportError unknown = ImportError::from(other);
  EXPECT_EQ(unknown.kind(), ImportErrorKind::unknown);
  EXPECT_EQ(unknown.message(), QStringLiteral("Connection reset"));
  EXPECT_EQ(unknown.cause(), other);

  // The duplicate's text names the library, not a phrase: unknown with that text.
  const ImportError duplicate = ImportError::from(thrown(DuplicateAudioReferenceException(QStringLiteral("/a.mp3"))));
  EXPECT_EQ(duplicate.message(), QStringLiteral("Audio source is already in the library: /a.mp3"));
  // This exception has no message of its own to pass on; its fixed sentence is sorted as
  // unsupported.
  EXPECT_EQ(ImportError::from(thrown(UnsupportedAudioFormatException({QStringLiteral("x.aa")}))).kind(),
            ImportErrorKind::unsupported);
  // An int is not a std::exception and has no text to read, and a null pointer holds no exception
  // at all. Both must come back as unknown instead of raising something new.
  EXPECT_EQ(ImportError::from(std::make_exception_ptr(42)).kind(), ImportErrorKind::unknown);
  EXPECT_EQ(ImportError::from(nullptr).kind(), ImportErrorKind::unknown);
}

TEST(ImportError, ANormalisationFailureIsSortedByItsCauseFirstThenByItsOwnText) {
  // A cause that sorts to a kind: that kind, with the normaliser's message and the cause's cause.
  const std::exception_ptr inner = std::make_exception_ptr(std::runtime_error("no space left on device"));
  // The outer text says nothing about space, so the kind has to come from the inner error.
  const std::exception_ptr withCause = thrown(AudioNormalizationException(QStringLiteral("Copy stopped."), inner));
  const ImportError full = ImportError::from(withCause);
  EXPECT_EQ(full.kind(), ImportErrorKind::diskFull);
  EXPECT_EQ(full.message(), QStringLiteral("Copy stopped."));
  // The normalisation error is skipped as cause: the result points straight at the error that
  // decided the kind.
  EXPECT_EQ(full.cause(), inner);

  // A cause that sorts to unknown: the normaliser's own text decides, with the normaliser as cause.
  const std::exception_ptr plain =
      thrown(AudioNormalizationException(QStringLiteral("Audio file cannot be read from this location."),
                                         std::make_exception_ptr(std::runtime_error("odd"))));
  // "odd" sorts to unknown, so the outer sentence is tried next and gives accessDenied. The cause
  // is then the outer exception, because its text decided.
  const ImportError denied = ImportError::from(plain);
  EXPECT_EQ(denied.kind(), ImportErrorKind::accessDenied);
  EXPECT_EQ(denied.cause(), plain);

  const std::exception_ptr noCause = thrown(AudioNormalizationException(QStringLiteral("Normalization failed")));
  // Without a cause the failure's own text is sorted, and the cause is the failure itself.
  EXPECT_EQ(ImportError::from(noCause).kind(), ImportErrorKind::corrupt);
  EXPECT_EQ(ImportError::from(noCause).cause(), noCause);
}

using platform::FileSystemError;
using platform::OsError;

// Builds a file error with a chosen Windows code. The default texts contain no known phrase, so a
// test that passes just a code sees what the code alone decides.
std::exception_ptr fileError(int windowsCode, const char* message = "Cannot open file",
                             const char* osMessage = "Some system text") {
  return thrown(FileSystemError(QString::fromLatin1(message), QStringLiteral("C:\\Books\\a.mp3"),
                                OsError::fromWindowsCode(windowsCode, QString::fromLatin1(osMessage))));
}

TEST(ImportError, FileSystemErrorsAreSortedByTheirWindowsCode) {
  // 358, 380 and 399 sample the cloud codes at both ends and inside, and 357 and 400 lie just
  // outside them, so a boundary moved by one fails here.
  const struct {
    int code;
    ImportErrorKind kind;
  } cases[] = {
      {2, ImportErrorKind::notFound},
      {3, ImportErrorKind::notFound},
      {123, ImportErrorKind::notFound},
      {5, ImportErrorKind::accessDenied},
      {19, ImportErrorKind::accessDenied},
      {32, ImportErrorKind::locked},
      {33, ImportErrorKind::locked},
      {39, ImportErrorKind::diskFull},
      {112, ImportErrorKind::diskFull},
      {358, ImportErrorKind::cloudOnly},
      {380, ImportErrorKind::cloudOnly},
      {399, ImportErrorKind::cloudOnly},
      // Outside the table the texts decide, and these say nothing known.
      {357, ImportErrorKind::unknown},
      {400, ImportErrorKind::unknown},
      {145, ImportErrorKind::unknown},
  };
  for (const auto& c : cases) {
    const std::exception_ptr error = fileError(c.code);
    const ImportError e = ImportError::from(error);
    EXPECT_EQ(e.kind(), c.kind) << c.code;
    // The cause is set for each code, also for those that end up as unknown.
    EXPECT_EQ(e.cause(), error);
  }
  // When the code decides, the message is the error's own and the system text is not added.
  EXPECT_EQ(ImportError::from(fileError(2)).message(), QStringLiteral("Cannot open file"));
  // Outside the table the message is followed by the system's.
  EXPECT_EQ(ImportError::from(fileError(400)).message(), QStringLiteral("Cannot open file Some system text"));
  // Code 400 decides nothing and "Copy failed" is no known phrase, so the kind comes from the
  // system text in the joined message.
  EXPECT_EQ(ImportError::from(fileError(400, "Copy failed", "disk full")).kind(), ImportErrorKind::diskFull);
}

TEST(ImportError, AFileSystemErrorWithoutItsOwnMessageTakesTheSystemsOrSaysFileError) {
  // The code still decides the kind here; the system text only fills in for the missing message.
  const ImportError system = ImportError::from(fileError(2, "", "The system cannot find the file specified."));
  EXPECT_EQ(system.kind(), ImportErrorKind::notFound);
  EXPECT_EQ(system.message(), QStringLiteral("The system cannot find the file specified."));

  // Made without an OS error, so there is neither a code nor a system text to sort by.
  const std::exception_ptr bare = thrown(FileSystemError(QString(), QStringLiteral("a.mp3")));
  const ImportError none = ImportError::from(bare);
  EXPECT_EQ(none.kind(), ImportErrorKind::unknown);
  // The space at the end is part of the expected text, so trimming the message would fail here.
  EXPECT_EQ(none.message(), QStringLiteral("File error "));
  EXPECT_EQ(none.cause(), bare);
}

TEST(ImportError, ANormalisationFailureCausedByAFileErrorTakesTheFileErrorsKind) {
  // Code 32 means locked, while the outer sentence used below would sort as accessDenied by
  // itself. The two differ on purpose, so the result shows which one wins.
  const std::exception_ptr inUse = fileError(32, "Cannot copy", "odd");
  const ImportError locked = ImportError::from(
      thrown(AudioNormalizationException(QStringLiteral("Audio file cannot be read from this location."), inUse)));
  EXPECT_EQ(locked.kind(), ImportErrorKind::locked);
  // Kind and cause come from the file error, but the message stays that of the normalisation
  // failure.
  EXPECT_EQ(locked.message(), QStringLiteral("Audio file cannot be read from this location."));
  EXPECT_EQ(locked.cause(), inUse);

  // Code 1000 is not in the table and "Cannot copy odd" holds no known phrase, so the file error
  // sorts to unknown and the outer sentence decides.
  const std::exception_ptr normalisation = thrown(AudioNormalizationException(
      QStringLiteral("Audio file cannot be read from this location."), fileError(1000, "Cannot copy", "odd")));
  const ImportError denied = ImportError::from(normalisation);
  EXPECT_EQ(denied.kind(), ImportErrorKind::accessDenied);
  EXPECT_EQ(denied.cause(), normalisation);
}

// errno values that are also Windows codes of other meanings never reach the
// table as they are: each goes through the OS-error layer first.
TEST(ImportError, StandardFileErrorsAreSortedByTheirTranslatedErrno) {
  // The first six rows are translated into a known kind. The last five have numbers that would hit
  // the table if passed on untranslated: EIO, as 5, would become accessDenied instead of unknown.
  // EHOSTDOWN and ENOMEDIUM are not among the standard C++ errno macros, so the platform's header
  // has to supply them.
  const struct {
    int errnoValue;
    ImportErrorKind kind;
  } cases[] = {
      {ENOENT, ImportErrorKind::notFound},     {ENOTDIR, ImportErrorKind::notFound},
      {EACCES, ImportErrorKind::accessDenied}, {EROFS, ImportErrorKind::accessDenied},
      {EBUSY, ImportErrorKind::locked},        {ENOSPC, ImportErrorKind::diskFull},
      {EIO, ImportErrorKind::unknown},        // 5, ERROR_ACCESS_DENIED on Windows
      {EPIPE, ImportErrorKind::unknown},      // 32, ERROR_SHARING_VIOLATION
      {ENOTEMPTY, ImportErrorKind::unknown},  // 39, ERROR_HANDLE_DISK_FULL
      {EHOSTDOWN, ImportErrorKind::unknown},  // 112, ERROR_DISK_FULL
      {ENOMEDIUM, ImportErrorKind::unknown},  // 123, ERROR_INVALID_NAME
  };
  for (const auto& c : cases) {
    // generic_category marks the value as a POSIX errno. With another category the same number
    // could mean something else.
    const std::filesystem::filesystem_error error("cannot open", std::filesystem::path("/books/a.mp3"),
                                                  std::error_code(c.errnoValue, std::generic_category()));
    EXPECT_EQ(ImportError::from(std::make_exception_ptr(error)).kind(), c.kind) << c.errnoValue;
  }
}

TEST(ImportError, ARealMissingFileIsNotFound) {
  QTemporaryDir dir;
  std::exception_ptr caught;
  try {
    // This overload has no error_code argument, so it reports the missing source by throwing
    // filesystem_error. The temporary directory is new, so the source cannot be there.
    std::filesystem::copy_file(dir.filePath(QStringLiteral("missing.mp3")).toStdString(),
                               dir.filePath(QStringLiteral("copy.mp3")).toStdString());
  } catch (...) {
    caught = std::current_exception();
  }
  // Stops here if nothing was thrown, since from(nullptr) would give unknown and hide the real
  // reason for the failure.
  ASSERT_TRUE(caught);
  const ImportError e = ImportError::from(caught);
  EXPECT_EQ(e.kind(), ImportErrorKind::notFound);
  // The path comes from the exception's own text, so the message tells the user which file was
  // meant.
  EXPECT_TRUE(e.message().contains(QStringLiteral("missing.mp3"))) << e.message().toStdString();
}

TEST(ImportError, EachKindCanBeThrownAndCaughtAsItsOwnType) {
  try {
    throw ImportDiskFull(QStringLiteral("full"));
  } catch (const ImportLocked&) {
    ADD_FAILURE() << "caught as another kind";
  } catch (const ImportDiskFull& e) {
    EXPECT_EQ(e.kind(), ImportErrorKind::diskFull);
  }
}

}  // namespace
}  // namespace vn::ingest
