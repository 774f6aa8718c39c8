// Sorting failures into import error kinds: the exception types and their
// texts, the phrase lists in order, and the kinds' own text forms.
#include <gtest/gtest.h>

#include "shared/core/ingest/import_error.h"
#include "shared/core/ingest/ingest_exceptions.h"

namespace vn::ingest {
namespace {

template <class E>
std::exception_ptr thrown(E e) {
  return std::make_exception_ptr(std::move(e));
}

TEST(IngestExceptions, EachHasItsFixedTextForm) {
  EXPECT_STREQ(AudioDecodeException(QStringLiteral("ffmpeg decode failed (rc=1):\nlog")).what(),
               "AudioDecodeException: ffmpeg decode failed (rc=1):\nlog");
  EXPECT_STREQ(AudioNormalizationException(QStringLiteral("Audio could not be normalized.")).what(),
               "AudioNormalizationException: Audio could not be normalized.");
  EXPECT_STREQ(UnsupportedAudioFormatException({QStringLiteral("a.wma"), QStringLiteral("b.aa")}).what(),
               "Unsupported audio format: a.wma, b.aa");
  EXPECT_STREQ(DuplicateAudioReferenceException(QStringLiteral("C:\\Books\\a.mp3")).what(),
               "Audio source is already in the library: C:\\Books\\a.mp3");
  EXPECT_EQ(DuplicateAudioReferenceException(QStringLiteral("/a.mp3")).locator(), QStringLiteral("/a.mp3"));
}

TEST(ImportError, TheTextFormIsTheKindsTypeNameAndTheMessage) {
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
  const ImportError same = ImportError::from(locked);
  EXPECT_EQ(same.kind(), ImportErrorKind::locked);
  EXPECT_EQ(same.message(), QStringLiteral("held"));

  const std::exception_ptr decode = thrown(AudioDecodeException(QStringLiteral("Invalid metadata in header")));
  const ImportError sorted = ImportError::from(decode);
  EXPECT_EQ(sorted.kind(), ImportErrorKind::corrupt);
  EXPECT_EQ(sorted.message(), QStringLiteral("Invalid metadata in header"));
  EXPECT_EQ(sorted.cause(), decode);

  const std::exception_ptr other = thrown(std::runtime_error("Connection reset"));
  const ImportError unknown = ImportError::from(other);
  EXPECT_EQ(unknown.kind(), ImportErrorKind::unknown);
  EXPECT_EQ(unknown.message(), QStringLiteral("Connection reset"));
  EXPECT_EQ(unknown.cause(), other);

  // The duplicate's text names the library, not a phrase: unknown with that text.
  const ImportError duplicate = ImportError::from(thrown(DuplicateAudioReferenceException(QStringLiteral("/a.mp3"))));
  EXPECT_EQ(duplicate.message(), QStringLiteral("Audio source is already in the library: /a.mp3"));
  EXPECT_EQ(ImportError::from(thrown(UnsupportedAudioFormatException({QStringLiteral("x.aa")}))).kind(),
            ImportErrorKind::unsupported);
  EXPECT_EQ(ImportError::from(std::make_exception_ptr(42)).kind(), ImportErrorKind::unknown);
  EXPECT_EQ(ImportError::from(nullptr).kind(), ImportErrorKind::unknown);
}

TEST(ImportError, ANormalisationFailureIsSortedByItsCauseFirstThenByItsOwnText) {
  // A cause that sorts to a kind: that kind, with the normaliser's message and the cause's cause.
  const std::exception_ptr inner = std::make_exception_ptr(std::runtime_error("no space left on device"));
  const std::exception_ptr withCause = thrown(AudioNormalizationException(QStringLiteral("Copy stopped."), inner));
  const ImportError full = ImportError::from(withCause);
  EXPECT_EQ(full.kind(), ImportErrorKind::diskFull);
  EXPECT_EQ(full.message(), QStringLiteral("Copy stopped."));
  EXPECT_EQ(full.cause(), inner);

  // A cause that sorts to unknown: the normaliser's own text decides, with the normaliser as cause.
  const std::exception_ptr plain =
      thrown(AudioNormalizationException(QStringLiteral("Audio file cannot be read from this location."),
                                         std::make_exception_ptr(std::runtime_error("odd"))));
  const ImportError denied = ImportError::from(plain);
  EXPECT_EQ(denied.kind(), ImportErrorKind::accessDenied);
  EXPECT_EQ(denied.cause(), plain);

  const std::exception_ptr noCause = thrown(AudioNormalizationException(QStringLiteral("Normalization failed")));
  EXPECT_EQ(ImportError::from(noCause).kind(), ImportErrorKind::corrupt);
  EXPECT_EQ(ImportError::from(noCause).cause(), noCause);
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
