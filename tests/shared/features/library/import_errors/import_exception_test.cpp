// Sorting thrown errors into import problems: types, phrases, the core's
// kinds, Windows codes (also wrapped in HRESULTs) and errno from Linux
// file operations through the OS-error layer.
#include "shared/features/library/import_errors/import_exception.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>

#include "shared/core/db/connection/sqlite_session.h"
#include "shared/core/ingest/import_error.h"
#include "shared/core/ingest/ingest_exceptions.h"
#include "shared/core/platform/file_system_error.h"
#include "shared/core/util/async/timeout_exception.h"
#include "shared/features/library/import_errors/unsupported_file_exception.h"

namespace vn::importerrors {
namespace {

using platform::FileSystemError;
using platform::OsError;

// Wraps a value as if it had been thrown, without a throw and catch in each test. The type is the
// static type of the argument, so it must be passed as its own class and not through a base
// reference. Any copyable type works, even the plain int used below.
template <class E>
std::exception_ptr thrown(E e) {
  return std::make_exception_ptr(std::move(e));
}

// For tests that care only about the sorting: the file name is the same each time and the result
// is cut down to the problem.
ImportProblem problemOf(std::exception_ptr error) { return ImportException::from(error, "a.mp3").problem(); }

// An error that carries a Windows code on any platform, so these cases also run on Linux. The
// message is a parameter because the text can win over the code, as the two cases with code 53
// show.
FileSystemError withCode(int code, const QString& osMessage = {}) {
  return FileSystemError(QStringLiteral("Cannot open file"), QStringLiteral("a.mp3"),
                         OsError::fromWindowsCode(code, osMessage));
}

// An error that is already sorted keeps its own path and detail; the second argument is not used
// to rename it.
TEST(ImportExceptionFrom, AnImportExceptionComesBackUnchanged) {
  const ImportException original(ImportProblem::network, "b.mp3", QStringLiteral("why"));
  EXPECT_EQ(ImportException::from(thrown(original), "other.mp3"), original);
}

TEST(ImportExceptionFrom, TypesAndPhrasesBeforeTheCoreKind) {
  const ImportException unsupported = ImportException::from(thrown(UnsupportedFileException("n.txt")), "n.txt");
  EXPECT_EQ(unsupported.problem(), ImportProblem::unsupported);
  EXPECT_EQ(unsupported.path(), "n.txt");
  // The type says it all, so no detail is kept. The timeout and DRM cases below do keep their
  // text.
  EXPECT_FALSE(unsupported.detail());

  // The 20 seconds come back as 20000 ms in the detail.
  const ImportException timedOut =
      ImportException::from(thrown(async::TimeoutException("Opening the file", std::chrono::seconds(20))), "t.mp3");
  EXPECT_EQ(timedOut.problem(), ImportProblem::timeout);
  EXPECT_EQ(timedOut.detail(), QStringLiteral("TimeoutException after 20000 ms: Opening the file"));

  // Mixed capitals on purpose: the phrase has to match regardless of case.
  EXPECT_EQ(problemOf(thrown(std::runtime_error("The AUDIO IS DRM-PROTECTED here"))), ImportProblem::drm);
  EXPECT_EQ(problemOf(thrown(ingest::AudioDecodeException("File could not be inspected"))), ImportProblem::corrupt);
  const ImportException drm = ImportException::from(thrown(std::runtime_error("audio is drm-protected")), "d.aax");
  EXPECT_EQ(drm.detail(), QStringLiteral("audio is drm-protected"));
}

TEST(ImportExceptionFrom, TextsSortByTheCoreKindThenByTheirPhrases) {
  // Each text is thrown as a plain runtime_error, so only its words can decide. The order of the
  // checks matters where several match: "Audio file is empty and the disk full" contains two known
  // phrases, and the full disk wins over the empty file.
  const struct {
    const char* text;
    ImportProblem problem;
  } cases[] = {
      {"Audio file is empty.", ImportProblem::empty},  // the core says corrupt; "is empty" runs first
      {"Audio file is empty and the disk full", ImportProblem::diskFull},
      {"no space left on device", ImportProblem::diskFull},
      {"Access is denied.", ImportProblem::accessDenied},
      {"being used by another process", ImportProblem::inUse},
      {"No such file or directory", ImportProblem::missing},
      {"File name too long", ImportProblem::pathTooLong},
      {"The network path was not reachable", ImportProblem::network},
      {"the cloud provider failed", ImportProblem::cloudOffline},  // the core sorts "cloud" itself
      {"contains no audio", ImportProblem::empty},
      {"invalid data found when processing input", ImportProblem::corrupt},
      {"Unsupported audio codec", ImportProblem::unsupported},  // the core's "unsupported" list
      {"something odd", ImportProblem::unknown},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(problemOf(thrown(std::runtime_error(c.text))), c.problem) << c.text;
  }
  // The text "x" says nothing, so here the type alone leads to corrupt.
  EXPECT_EQ(problemOf(thrown(ingest::ImportCorrupt("x"))), ImportProblem::corrupt);
  // The library file on a full disk: SQLite's own words, and the statement
  // that failed, whose column names must not make the file look damaged.
  const db::SqliteException full(13, QStringLiteral("database or disk is full"),
                                 QStringLiteral("INSERT INTO audio_sources (id, fingerprint, duration_ms) VALUES (?, ?, ?)"));
  EXPECT_EQ(problemOf(thrown(full)), ImportProblem::diskFull) << full.what();
  // An int is not a std::exception and has no text to search.
  EXPECT_EQ(problemOf(thrown(42)), ImportProblem::unknown);
  // A null pointer must be caught before any rethrow, because std::rethrow_exception has undefined
  // behaviour on null.
  EXPECT_EQ(problemOf(nullptr), ImportProblem::unknown);
}

// In the first case the low 16 bits of 0x80070020 are 0x20, which is 32, the sharing violation.
// The cast to int makes the value negative (-2147024864), so unwrapping must work on the bits and
// not on the sign.
TEST(ImportExceptionFrom, FileSystemErrorsByTheirWindowsCode) {
  // The HRESULT of a sharing violation.
  EXPECT_EQ(problemOf(thrown(withCode(static_cast<int>(0x80070020u)))), ImportProblem::inUse);
  // Windows's own text for 53 says "not found": the core sorts it as missing first.
  EXPECT_EQ(problemOf(thrown(withCode(53, "The network path was not found."))), ImportProblem::missing);
  // The same code 53, but this text has no "not found", so the code decides.
  EXPECT_EQ(problemOf(thrown(withCode(53, "The network is gone."))), ImportProblem::network);
  // Beyond the core's cloud range, the code table still knows 400 to 415.
  EXPECT_EQ(problemOf(thrown(withCode(400))), ImportProblem::cloudOffline);
  // The last code of the range; the table test below checks that 416 is outside it.
  EXPECT_EQ(problemOf(thrown(withCode(415))), ImportProblem::cloudOffline);
  // Write-protected media: access denied through the core, although the table has no 19.
  EXPECT_EQ(problemOf(thrown(withCode(19))), ImportProblem::accessDenied);
  EXPECT_EQ(problemOf(thrown(withCode(206))), ImportProblem::pathTooLong);
  // Neither the code nor the text is known, so nothing is guessed.
  EXPECT_EQ(problemOf(thrown(withCode(9999, "whatever"))), ImportProblem::unknown);
  const ImportException detail = ImportException::from(thrown(withCode(5)), "a.mp3");
  // The detail is the whole what() text of the error, not just the system's message.
  EXPECT_EQ(detail.detail(), QString::fromUtf8(withCode(5).what()));
}

// Linux errno values reach the table only through the OS-error layer.
TEST(ImportExceptionFrom, ErrnoOfLinuxFileOperations) {
  // The values have to be translated before they meet the Windows table, because the same numbers
  // mean different things there. On Linux EHOSTDOWN is 112, which the table reads as a full disk,
  // yet the expected problem here is network.
  const struct {
    int errnoValue;
    ImportProblem problem;
  } cases[] = {
      {ENOENT, ImportProblem::missing},        {EACCES, ImportProblem::accessDenied},
      {EPERM, ImportProblem::accessDenied},    {EBUSY, ImportProblem::inUse},
      {ETXTBSY, ImportProblem::inUse},         {ENAMETOOLONG, ImportProblem::pathTooLong},
      {ENOSPC, ImportProblem::diskFull},       {EDQUOT, ImportProblem::diskFull},
      {ETIMEDOUT, ImportProblem::timeout},     {EHOSTUNREACH, ImportProblem::network},
      {ENETUNREACH, ImportProblem::network},   {EHOSTDOWN, ImportProblem::network},
      {ESTALE, ImportProblem::network},        {ENOTEMPTY, ImportProblem::unknown},  // 39, not a full disk
      {EIO, ImportProblem::unknown},           // 5, not access denied
  };
  for (const auto& c : cases) {
    const FileSystemError error(QStringLiteral("Cannot open file"), QStringLiteral("/x/a.mp3"),
                                OsError::fromErrno(c.errnoValue));
    EXPECT_EQ(problemOf(thrown(error)), c.problem) << strerrordesc_np(c.errnoValue);
    // The same errno once more through the standard library's exception, which must sort exactly
    // like the project's own error type.
    const std::filesystem::filesystem_error standard("open", std::error_code(c.errnoValue, std::generic_category()));
    EXPECT_EQ(problemOf(thrown(standard)), c.problem) << strerrordesc_np(c.errnoValue);
  }
}

// Tests the table alone, without texts or the core. No value means that the table has no entry,
// which differs from unknown: 19 is missing here, but an error with that code still sorts as
// access denied above.
TEST(ImportExceptionProblemForWin32, TheCodeTable) {
  const struct {
    // Wide enough for both forms of an HRESULT. 0x80070070 may arrive as 2147942512 or, through
    // int, as -2147024784, and both carry 0x70, which is 112, in the low 16 bits. 0x80040070 has
    // another facility and 0x70070070 lacks the failure bit, so neither is unwrapped.
    qint64 code;
    std::optional<ImportProblem> problem;
  } cases[] = {
      {2, ImportProblem::missing},       {3, ImportProblem::missing},      {5, ImportProblem::accessDenied},
      {32, ImportProblem::inUse},        {33, ImportProblem::inUse},       {39, ImportProblem::diskFull},
      {112, ImportProblem::diskFull},    {53, ImportProblem::network},     {59, ImportProblem::network},
      {1219, ImportProblem::network},    {1232, ImportProblem::network},   {123, ImportProblem::pathTooLong},
      {206, ImportProblem::pathTooLong}, {367, std::nullopt},              {368, ImportProblem::cloudOffline},
      {415, ImportProblem::cloudOffline}, {416, std::nullopt},             {4350, ImportProblem::cloudOffline},
      {19, std::nullopt},                {0x80070070LL, ImportProblem::diskFull},
      {static_cast<int>(0x80070070u), ImportProblem::diskFull},
      {0x80040070LL, std::nullopt},      {0x70070070LL, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ImportException::problemForWin32(c.code), c.problem) << c.code;
}

}  // namespace
}  // namespace vn::importerrors
