// Sorting any thrown error into an import problem: by type, by the core's
// import error kind, by the Windows code of a file-system error, and by the
// phrases of its text.
#include "shared/features/library/import_errors/import_exception.h"

#include <array>
#include <filesystem>
#include <initializer_list>

#include "shared/core/ingest/import_error.h"
#include "shared/core/platform/file_system_error.h"
#include "shared/core/util/async/timeout_exception.h"
#include "shared/features/library/import_errors/unsupported_file_exception.h"

namespace vn::importerrors {

namespace {

using ingest::ImportError;
using ingest::ImportErrorKind;

struct PhraseList {
  ImportProblem problem;
  std::initializer_list<const char*> phrases;
};

// Searched list by list in this order; the first list with a hit wins.
const std::array<PhraseList, 9>& phraseLists() {
  static const std::array<PhraseList, 9> lists{{
      {ImportProblem::diskFull, {"not enough space", "no space left", "disk is full", "disk full"}},
      {ImportProblem::accessDenied, {"access is denied", "permission denied", "access denied"}},
      {ImportProblem::inUse, {"being used by another process", "sharing violation"}},
      {ImportProblem::missing, {"cannot find the file", "no such file", "file is missing"}},
      {ImportProblem::pathTooLong, {"filename is too long", "path too long", "file name too long"}},
      {ImportProblem::network, {"network path", "network name", "network location"}},
      {ImportProblem::cloudOffline, {"cloud file", "cloud provider", "offline"}},
      {ImportProblem::empty, {"is empty", "no audio"}},
      {ImportProblem::corrupt,
       {"decode", "invalid data", "could not be read", "unsupported audio", "probe", "normaliz", "corrupt",
        "duration", "no audio stream"}},
  }};
  return lists;
}

ImportProblem byText(const QString& text) {
  const QString lower = text.toLower();
  for (const PhraseList& list : phraseLists()) {
    for (const char* phrase : list.phrases) {
      if (lower.contains(QLatin1String(phrase))) return list.problem;
    }
  }
  return ImportProblem::unknown;
}

std::optional<ImportProblem> problemOfKind(ImportErrorKind kind) {
  switch (kind) {
    case ImportErrorKind::diskFull: return ImportProblem::diskFull;
    case ImportErrorKind::corrupt: return ImportProblem::corrupt;
    case ImportErrorKind::notFound: return ImportProblem::missing;
    case ImportErrorKind::cloudOnly: return ImportProblem::cloudOffline;
    case ImportErrorKind::locked: return ImportProblem::inUse;
    case ImportErrorKind::accessDenied: return ImportProblem::accessDenied;
    case ImportErrorKind::unsupported: return ImportProblem::unsupported;
    case ImportErrorKind::unknown: return std::nullopt;
  }
  return std::nullopt;
}

// What a failed file operation says: its own message and the operating
// system's error, when the error is one.
struct FileSystemFacts {
  QString message;
  std::optional<platform::OsError> os;
};

std::optional<FileSystemFacts> fileSystemFactsOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const platform::FileSystemError& e) {
    return FileSystemFacts{e.message(), e.osError()};
  } catch (const std::filesystem::filesystem_error& e) {
    // errno, translated once by the OS-error layer; never read as a Windows code.
    return FileSystemFacts{QString::fromLocal8Bit(e.what()), platform::OsError::fromErrorCode(e.code())};
  } catch (...) {
    return std::nullopt;
  }
}

QString textOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("Unknown error");
  }
}

// A time-out of our own, or an operating-system error that gave up waiting.
bool isTimeout(const std::exception_ptr& error, const std::optional<FileSystemFacts>& fileSystem) {
  if (fileSystem && fileSystem->os && platform::isTimedOut(*fileSystem->os)) return true;
  try {
    std::rethrow_exception(error);
  } catch (const async::TimeoutException&) {
    return true;
  } catch (...) {
    return false;
  }
}

ImportProblem problemOfFileSystem(const FileSystemFacts& facts) {
  if (facts.os && facts.os->windowsCode) {
    if (const std::optional<ImportProblem> problem = ImportException::problemForWin32(*facts.os->windowsCode)) {
      return *problem;
    }
  }
  const QString osMessage = facts.os ? facts.os->message : QString();
  return byText(facts.message + QLatin1Char(' ') + osMessage);
}

}  // namespace

ImportException::ImportException(ImportProblem problem, QString path, std::optional<QString> detail)
    : problem_(problem), path_(std::move(path)), detail_(std::move(detail)) {
  text_ = QStringLiteral("ImportException(%1, %2)").arg(static_cast<int>(problem_)).arg(path_).toStdString();
}

ImportException ImportException::from(const std::exception_ptr& error, const QString& path) {
  if (!error) return ImportException(ImportProblem::unknown, path);
  try {
    std::rethrow_exception(error);
  } catch (const ImportException& e) {
    return e;
  } catch (const UnsupportedFileException&) {
    return ImportException(ImportProblem::unsupported, path);
  } catch (...) {
  }
  const QString text = textOf(error);
  const std::optional<FileSystemFacts> fileSystem = fileSystemFactsOf(error);
  if (isTimeout(error, fileSystem)) return ImportException(ImportProblem::timeout, path, text);
  const QString lower = text.toLower();
  if (lower.contains(QLatin1String("audio is drm-protected"))) return ImportException(ImportProblem::drm, path, text);
  if (lower.contains(QLatin1String("could not be inspected"))) {
    return ImportException(ImportProblem::corrupt, path, text);
  }
  // The core kind sorts first; only its "unknown" leaves room for the code table.
  std::optional<ImportProblem> problem = byText(text) == ImportProblem::empty
                                             ? std::optional(ImportProblem::empty)
                                             : problemOfKind(ImportError::from(error).kind());
  if (!problem) problem = fileSystem ? problemOfFileSystem(*fileSystem) : byText(text);
  return ImportException(*problem, path, text);
}

std::optional<ImportProblem> ImportException::problemForWin32(qint64 code) {
  // An HRESULT built from a Windows error keeps the error in its low 16 bits;
  // held in a signed 32-bit value it arrives negative.
  if ((code > 0xFFFF || code < 0) && (code & 0xFFFF0000LL) == 0x80070000LL) code &= 0xFFFF;
  if (code >= 368 && code <= 415) return ImportProblem::cloudOffline;
  switch (code) {
    case 2: case 3: return ImportProblem::missing;
    case 5: return ImportProblem::accessDenied;
    case 32: case 33: return ImportProblem::inUse;
    case 39: case 112: return ImportProblem::diskFull;
    case 53: case 54: case 55: case 59: case 64: case 65: case 67: case 1219: case 1231: case 1232:
      return ImportProblem::network;
    case 123: case 206: return ImportProblem::pathTooLong;
    case 4350: return ImportProblem::cloudOffline;
    default: return std::nullopt;
  }
}

}  // namespace vn::importerrors
