// Sorting thrown errors into import problems: the Windows code table, the
// phrase lists, the core's kinds and the order in which they are asked.
#include "shared/features/library_import/import_exception.h"

#include "shared/core/db/daos/dao_errors.h"
#include "shared/core/ingest/import_error.h"
#include "shared/core/ingest/ingest_exceptions.h"
#include "shared/core/platform/file_system_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace vn::libraryimport {
namespace {

using P = ImportProblem;

// make_exception_ptr stores the static type E, so callers must pass the concrete exception;
// through a base type it would be sliced and sorted differently.
template <class E>
ImportException sorted(E error, std::optional<QString> path = QStringLiteral("a.mp3")) {
  return ImportException::from(std::make_exception_ptr(error), std::move(path));
}

// The code is always read as a Windows code, so these cases give the same answers on other
// systems. The int parameter turns 0x80070020 into a negative number.
platform::FileSystemError fileError(int code, const QString& osMessage, const QString& message = "Cannot open file") {
  return platform::FileSystemError(message, "/x/a.mp3", platform::OsError::fromWindowsCode(code, osMessage));
}

TEST(ImportExceptionTest, TheWindowsCodeTable) {
  // 367 and 416 fix the outer edges of the cloud codes, 368 and 415 the inner ones. 0x80070020 is
  // a Windows code wrapped in an HRESULT: its low half, 0x20, is 32, hence inUse. 0x80040020 has
  // the same low half under another facility and must give nothing.
  const std::vector<std::pair<qint64, std::optional<P>>> table{
      {2, P::missing},        {3, P::missing},        {5, P::accessDenied},  {32, P::inUse},
      {33, P::inUse},         {39, P::diskFull},      {112, P::diskFull},    {53, P::network},
      {64, P::network},       {1219, P::network},     {1232, P::network},    {123, P::pathTooLong},
      {206, P::pathTooLong},  {368, P::cloudOffline}, {415, P::cloudOffline}, {416, std::nullopt},
      {367, std::nullopt},    {4350, P::cloudOffline}, {19, std::nullopt},   {0, std::nullopt},
      {0x80070020, P::inUse}, {0x80070005, P::accessDenied}, {0x80040020, std::nullopt}};
  for (const auto& [code, problem] : table) EXPECT_EQ(ImportException::problemForWin32(code), problem) << code;
}

TEST(ImportExceptionTest, AnImportExceptionComesBackUnchanged) {
  const ImportException own(P::network, QStringLiteral("that folder"), QStringLiteral("detail"));
  // The path passed here is ignored: an error that is already sorted keeps its own path and
  // detail, so sorting twice does no harm.
  const ImportException again = sorted(own, QStringLiteral("other.mp3"));
  EXPECT_EQ(again.problem(), P::network);
  EXPECT_EQ(again.path(), "that folder");
  EXPECT_EQ(again.detail(), "detail");
}

TEST(ImportExceptionTest, TimeOutsUnsupportedFilesAndDrm) {
  const ImportException timeout = sorted(TimeoutException("Opening took too long"));
  EXPECT_EQ(timeout.problem(), P::timeout);
  EXPECT_EQ(timeout.detail(), "Opening took too long");
  const ImportException unsupported = sorted(UnsupportedFileException("notes.txt"), QStringLiteral("notes.txt"));
  EXPECT_EQ(unsupported.problem(), P::unsupported);
  EXPECT_EQ(unsupported.path(), "notes.txt");
  // The type and the path say it all, so this problem carries no detail, unlike the timeout above.
  EXPECT_EQ(unsupported.detail(), std::nullopt);
  // The phrase is matched without regard to case in the text of a plain runtime_error.
  EXPECT_EQ(sorted(std::runtime_error("THIS AUDIO IS DRM-PROTECTED and cannot be imported.")).problem(), P::drm);
  EXPECT_EQ(sorted(ingest::AudioDecodeException("Audio file could not be inspected; it may be corrupt")).problem(),
            P::corrupt);
}

TEST(ImportExceptionTest, TheCoreKindThenTheCodeThenTheText) {
  // The core sorts the Windows text of code 53 ("not found") as missing.
  EXPECT_EQ(sorted(fileError(53, "The network path was not found.")).problem(), P::missing);
  // Codes the core leaves unknown reach the table here.
  EXPECT_EQ(sorted(fileError(405, "Something odd happened.")).problem(), P::cloudOffline);
  // The table test has no row for 1231 between 1219 and 1232, so it is checked here.
  EXPECT_EQ(sorted(fileError(1231, "Unreachable.")).problem(), P::network);
  // Code 19 is access denied through the core although the table has no row.
  EXPECT_EQ(sorted(fileError(19, "The media is write protected.")).problem(), P::accessDenied);
  // Passed as an int the wrapped code is negative, and it must still come out as inUse.
  EXPECT_EQ(sorted(fileError(0x80070020, "Busy.")).problem(), P::inUse);
  // errno through the shared translation: a lost share is a network problem.
  EXPECT_EQ(sorted(platform::FileSystemError("Cannot read", "/mnt/a", platform::OsError::fromErrno(ESTALE))).problem(),
            P::network);
  EXPECT_EQ(sorted(platform::FileSystemError("Cannot read", "/mnt/a", platform::OsError::fromErrno(ENAMETOOLONG)))
                .problem(),
            P::pathTooLong);
  // No code or main message helps here, so the system's own text decides.
  EXPECT_EQ(sorted(fileError(9999, "The network location cannot be reached.", "")).problem(), P::network);
}

TEST(ImportExceptionTest, EmptyIsAskedBeforeTheCoreKind) {
  EXPECT_EQ(sorted(std::runtime_error("Audio file is empty.")).problem(), P::empty);
  // With "disk full" too, the phrase lists answer diskFull, so the core decides.
  EXPECT_EQ(sorted(std::runtime_error("Copy is empty: disk full")).problem(), P::diskFull);
  // The detail is the full text of the error, including the "Bad state: " that StateError puts
  // before its message.
  const ImportException state = sorted(db::StateError("Managed audio copy is empty"));
  EXPECT_EQ(state.problem(), P::empty);
  EXPECT_EQ(state.detail(), "Bad state: Managed audio copy is empty");
}

TEST(ImportExceptionTest, ThePhraseListsInOrder) {
  // Some texts could fit more than one problem, such as a network name that "cannot be found", so
  // the order in which the lists are asked is part of what is tested.
  const std::vector<std::pair<const char*, P>> table{
      {"There is not enough space on the disk", P::diskFull},
      {"Permission denied", P::accessDenied},
      {"A sharing violation occurred", P::inUse},
      {"No such file or directory", P::missing},
      {"File name too long", P::pathTooLong},
      {"The network name cannot be found", P::network},
      {"The cloud provider is offline", P::cloudOffline},
      {"No audio here", P::empty},
      {"Invalid data found when processing input", P::corrupt},
      {"Something else", P::unknown},
  };
  for (const auto& [text, problem] : table) {
    // The logic_error is sorted by the inner call; the outer one receives an ImportException and
    // hands it back unchanged.
    EXPECT_EQ(sorted(ImportException::from(std::make_exception_ptr(std::logic_error(text)), std::nullopt)).problem(),
              problem)
        << text;
  }
  // Neither "held" nor "aax" describes its problem, so the type of the exception decides.
  EXPECT_EQ(sorted(ingest::ImportLocked("held")).problem(), P::inUse);
  EXPECT_EQ(sorted(ingest::ImportUnsupported("aax")).problem(), P::unsupported);
}

TEST(ImportExceptionTest, RetryableProblemsAndNames) {
  // The two loops name six and seven problems, thirteen in all, matching the values 0 to 12. A new
  // problem has to be added to one of them by hand.
  for (P p : {P::unsupported, P::drm, P::empty, P::corrupt, P::missing, P::pathTooLong}) {
    EXPECT_FALSE(ImportException(p).retryable()) << importProblemName(p).toStdString();
  }
  for (P p : {P::accessDenied, P::inUse, P::cloudOffline, P::network, P::diskFull, P::timeout, P::unknown}) {
    EXPECT_TRUE(ImportException(p).retryable()) << importProblemName(p).toStdString();
  }
  EXPECT_EQ(importProblemName(P::cloudOffline), "cloudOffline");
  // Fixes the number of the last problem, so inserting one before it shows up here.
  EXPECT_EQ(int(P::unknown), 12);
}

}  // namespace
}  // namespace vn::libraryimport
