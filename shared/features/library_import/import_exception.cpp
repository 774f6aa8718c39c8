// Sorting any thrown object into an import problem.
#include "shared/features/library_import/import_exception.h"

#include "shared/core/db/daos/dao_errors.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/ingest/import_error.h"
#include "shared/core/platform/file_system_error.h"
#include "shared/core/platform/os_error.h"

#include <array>
#include <filesystem>
#include <initializer_list>
#include <utility>

namespace vn::libraryimport {

namespace {

// Turns a caught exception into one ImportProblem, together with the text and path that go with
// it. The sorting follows a fixed order: the exception's own type, a few fixed phrases, the kind
// the core reports, the operating system's code, and last the phrase lists.
// `ImportException::from` drives this order; the helpers above it each answer one question and
// give back nothing, or unknown, when they cannot tell. Calls share only constant tables.
struct PhraseList {
  std::initializer_list<const char*> phrases;
  ImportProblem problem;
};

// Searched list by list; the first list with a hit wins.
const std::array<PhraseList, 9>& phraseLists() {
  // Phrases are written in lower case, because byText lowers only the text it searches. The order
  // of the lists decides when a text fits several: "access is denied" together with "network path"
  // gives accessDenied.
  static const std::array<PhraseList, 9> lists{{
      {{"not enough space", "no space left", "disk is full", "disk full"}, ImportProblem::diskFull},
      {{"access is denied", "permission denied", "access denied"}, ImportProblem::accessDenied},
      {{"being used by another process", "sharing violation"}, ImportProblem::inUse},
      {{"cannot find the file", "no such file", "file is missing"}, ImportProblem::missing},
      {{"filename is too long", "path too long", "file name too long"}, ImportProblem::pathTooLong},
      {{"network path", "network name", "network location"}, ImportProblem::network},
      {{"cloud file", "cloud provider", "offline"}, ImportProblem::cloudOffline},
      {{"is empty", "no audio"}, ImportProblem::empty},
      {{"decode", "invalid data", "could not be read", "unsupported audio", "probe", "normaliz", "corrupt", "duration",
        "no audio stream"},
       ImportProblem::corrupt},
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

// nullopt means the core had no answer, which makes `from` go on to the file-system facts and the
// phrases. Returning ImportProblem::unknown here would end that search early.
std::optional<ImportProblem> problemOfKind(ingest::ImportErrorKind kind) {
  using K = ingest::ImportErrorKind;
  switch (kind) {
    case K::diskFull: return ImportProblem::diskFull;
    case K::corrupt: return ImportProblem::corrupt;
    case K::notFound: return ImportProblem::missing;
    case K::cloudOnly: return ImportProblem::cloudOffline;
    case K::locked: return ImportProblem::inUse;
    case K::accessDenied: return ImportProblem::accessDenied;
    case K::unsupported: return ImportProblem::unsupported;
    case K::unknown: return std::nullopt;
  }
  return std::nullopt;
}

// The file-system error inside `error`, when it is one: its own message and
// the operating system's error.
std::optional<std::pair<QString, std::optional<platform::OsError>>> fileSystemFacts(const std::exception_ptr& error) {
  try {
    // Rethrowing is how the type behind an exception_ptr is reached. Any type other than the two
    // below gives nullopt, and `from` then has only the text to go by.
    std::rethrow_exception(error);
  } catch (const platform::FileSystemError& e) {
    return std::make_pair(e.message(), e.osError());
  } catch (const std::filesystem::filesystem_error& e) {
    return std::make_pair(QString::fromLocal8Bit(e.what()),
                          std::optional<platform::OsError>(platform::OsError::fromErrorCode(e.code())));
  } catch (...) {
    return std::nullopt;
  }
}

// The problem a file-system error gives when the core could not sort it.
ImportProblem fileSystemProblem(const QString& message, const std::optional<platform::OsError>& os) {
  // The Windows code goes first as the most exact sign. A code that problemForWin32 does not know
  // falls through to the portable checks, and then to the phrases.
  if (os && os->windowsCode) {
    if (const std::optional<ImportProblem> problem = ImportException::problemForWin32(*os->windowsCode)) return *problem;
  }
  if (os && platform::isMissing(*os)) return ImportProblem::missing;
  if (os && platform::isAccessDenied(*os)) return ImportProblem::accessDenied;
  // Both texts are searched as one, so a phrase found only in the system's message still counts.
  return byText(message + QLatin1Char(' ') + (os ? os->message : QString()));
}

template <class E>
bool holds(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const E&) {
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

QString importProblemName(ImportProblem problem) {
  // Indexed by the enum's value, so the names must keep ImportProblem's order and number: inUse is
  // 3 and names[3] is "inUse". A new problem needs its name at the same place.
  static const std::array<const char*, 13> names{"unsupported", "drm",         "accessDenied", "inUse", "missing",
                                                 "cloudOffline", "network",    "pathTooLong",  "diskFull",
                                                 "empty",        "corrupt",    "timeout",      "unknown"};
  return QString::fromLatin1(names[size_t(problem)]);
}

// The base class is built before fileName_, so the message reads the name before it is moved away.
UnsupportedFileException::UnsupportedFileException(QString fileName)
    : std::runtime_error((fileName + QStringLiteral(" is not an audio file Varnolet can add.")).toStdString()),
      fileName_(std::move(fileName)) {}

ImportException::ImportException(ImportProblem problem, std::optional<QString> path, std::optional<QString> detail)
    : problem_(problem), path_(std::move(path)), detail_(std::move(detail)) {
  // The text is built once and kept, because what() hands out a pointer into text_. A missing file
  // with path a.mp3 and detail gone reads "ImportException(missing, a.mp3: gone)".
  QString text = QStringLiteral("ImportException(") + importProblemName(problem_);
  if (path_) text += QStringLiteral(", ") + *path_;
  if (detail_) text += QStringLiteral(": ") + *detail_;
  text_ = (text + QLatin1Char(')')).toStdString();
}

bool ImportException::retryable() const {
  switch (problem_) {
    case ImportProblem::unsupported:
    case ImportProblem::drm:
    case ImportProblem::empty:
    case ImportProblem::corrupt:
    case ImportProblem::missing:
    case ImportProblem::pathTooLong:
      return false;
    // Covers accessDenied, inUse, cloudOffline, network, diskFull, timeout and unknown, and also a
    // problem added later until it is listed above.
    default:
      return true;
  }
}

std::optional<ImportProblem> ImportException::problemForWin32(qint64 code) {
  qint64 reduced = code;
  // Unwraps an HRESULT whose upper half is 0x8007: 0x80070020 becomes 0x20, which is 32, and so
  // gives inUse. Other large values go through the checks below as they are.
  if (code > 0xFFFF && ((quint64(code) >> 16) & 0xFFFF) == 0x8007) reduced = code & 0xFFFF;
  if (reduced >= 368 && reduced <= 415) return ImportProblem::cloudOffline;
  switch (reduced) {
    case 2:
    case 3: return ImportProblem::missing;
    case 5: return ImportProblem::accessDenied;
    case 32:
    case 33: return ImportProblem::inUse;
    case 39:
    case 112: return ImportProblem::diskFull;
    case 53: case 54: case 55: case 59: case 64: case 65: case 67: case 1219: case 1231: case 1232:
      return ImportProblem::network;
    case 123:
    case 206: return ImportProblem::pathTooLong;
    case 4350: return ImportProblem::cloudOffline;
    default: return std::nullopt;
  }
}

QString errorTextForm(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const db::StateError& e) {
    return QStringLiteral("Bad state: ") + e.message();
  } catch (const db::ArgumentError& e) {
    return QStringLiteral("Invalid argument(s): ") + e.message();
  } catch (...) {
    return diagnostics::AppLog::errorText(error);
  }
}

ImportException ImportException::from(const std::exception_ptr& error, std::optional<QString> path) {
  try {
    std::rethrow_exception(error);
  } catch (const ImportException& e) {
    return e;
  } catch (const UnsupportedFileException&) {
    return ImportException(ImportProblem::unsupported, std::move(path));
  } catch (...) {
  }
  const QString text = errorTextForm(error);
  // Tested by type before any phrase is searched, so the wording of a time-out cannot place it
  // elsewhere.
  if (holds<TimeoutException>(error)) return ImportException(ImportProblem::timeout, std::move(path), text);
  const QString lower = text.toLower();
  // problemOfKind has no way to answer drm, so this phrase has to be caught before the core's kind
  // is used.
  if (lower.contains(QLatin1String("audio is drm-protected"))) {
    return ImportException(ImportProblem::drm, std::move(path), text);
  }
  if (lower.contains(QLatin1String("could not be inspected"))) {
    return ImportException(ImportProblem::corrupt, std::move(path), text);
  }
  const ingest::ImportError core = ingest::ImportError::from(error);
  // problemOfKind never yields empty either. The phrases for an empty file are therefore tried
  // first; otherwise such a file would take whatever kind the core gave it.
  std::optional<ImportProblem> problem =
      byText(text) == ImportProblem::empty ? ImportProblem::empty : problemOfKind(core.kind());
  if (!problem) {
    const auto facts = fileSystemFacts(error);
    problem = facts ? fileSystemProblem(facts->first, facts->second) : byText(text);
  }
  return ImportException(*problem, std::move(path), text);
}

}  // namespace vn::libraryimport
