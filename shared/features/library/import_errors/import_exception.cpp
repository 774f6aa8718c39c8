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

// Turns a caught exception into a value that holds a problem, a display name and ready-made user
// texts. ImportException::from is the entry point: the anonymous helpers rethrow the stored
// exception to learn its type, text and operating-system error, and from tries these clues from
// the most specific to the vaguest until one yields a problem. That problem then drives title,
// messageOn and retryable through switches, so a new ImportProblem value needs a decision in each
// of them. The object does not change after construction, and what() serves text built in the
// constructor.
struct PhraseList {
  ImportProblem problem;
  std::initializer_list<const char*> phrases;
};

// Searched list by list in this order; the first list with a hit wins.
const std::array<PhraseList, 9>& phraseLists() {
  // Phrases have to be in lower case, because byText lower-cases the text but not the phrases. The
  // order of the lists settles texts that match twice: "network path: access is denied" gives
  // accessDenied, since that list comes before network.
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

// Matches plain substrings, not whole words, so a short phrase added to an early list can take
// over texts meant for a later one. "No space left on device" becomes "no space left on device"
// and hits diskFull. No hit gives unknown, not an empty optional, so callers can use the result as
// the final answer.
ImportProblem byText(const QString& text) {
  const QString lower = text.toLower();
  for (const PhraseList& list : phraseLists()) {
    for (const char* phrase : list.phrases) {
      if (lower.contains(QLatin1String(phrase))) return list.problem;
    }
  }
  return ImportProblem::unknown;
}

// An empty result means the core could not tell, which lets from go on to the file-system facts
// and the phrases. Mapping the unknown kind to ImportProblem::unknown instead would end the search
// there.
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

// Rethrowing is the way to get at the type behind an exception_ptr. The pointer must not be null,
// which from checks before it calls any helper. An empty result means the error is neither of the
// two file-system types, and from then sorts by text alone.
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

// Reads what() as UTF-8, the encoding toStdString gives the exceptions of this library. Objects
// not derived from std::exception have no text to read and get a fixed one, which matches no
// phrase and so sorts as unknown.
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
  // Both optionals are tested before use: the error may not come from the file system, and a
  // file-system error may carry no system error.
  if (fileSystem && fileSystem->os && platform::isTimedOut(*fileSystem->os)) return true;
  try {
    std::rethrow_exception(error);
  } catch (const async::TimeoutException&) {
    return true;
  } catch (...) {
    return false;
  }
}

// The code is tried first because it does not depend on the wording or language of a message. A
// missing code, or one the table does not know, falls through to the phrases, searched in the
// error's own message and the system's message together, so a hit in either one counts.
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
  // Built in the body because toString reads the members initialised above. Keeping the string in
  // the object lets what() hand out a pointer that stays valid as long as the exception lives,
  // without building anything in a noexcept call.
  text_ = toString().toStdString();
}

ImportException::ImportException(ImportProblem problem, QString path, QString fixedTitle, QString fixedMessage)
    : problem_(problem), path_(std::move(path)), fixedTitle_(std::move(fixedTitle)),
      fixedMessage_(std::move(fixedMessage)) {
  text_ = toString().toStdString();
}

QString ImportException::title() const {
  // Fixed texts win over the problem, so a subclass can keep a problem's retry rule while showing
  // its own words.
  if (fixedTitle_) return *fixedTitle_;
  switch (problem_) {
    case ImportProblem::unsupported: return QStringLiteral("That file can't be added");
    case ImportProblem::drm: return QStringLiteral("That audiobook is copy-protected");
    case ImportProblem::accessDenied: return QStringLiteral("Varnolet can't open that file");
    case ImportProblem::inUse: return QStringLiteral("That file is in use");
    case ImportProblem::missing: return QStringLiteral("That file isn't there any more");
    case ImportProblem::cloudOffline: return QStringLiteral("That file isn't available offline");
    case ImportProblem::network: return QStringLiteral("That network location can't be reached");
    case ImportProblem::pathTooLong: return QStringLiteral("That file's path is too long");
    case ImportProblem::diskFull: return QStringLiteral("There isn't enough space");
    case ImportProblem::empty: return QStringLiteral("That file is empty");
    case ImportProblem::corrupt: return QStringLiteral("That file can't be read as audio");
    case ImportProblem::timeout: return QStringLiteral("Opening that file took too long");
    case ImportProblem::unknown: break;
  }
  return QStringLiteral("That file could not be added");
}

// The name is placed in the sentence as it stands, and often starts it, so a phrase such as "that
// file" appears in lower case there. Fixed messages ignore the platform.
QString ImportException::messageOn(platform::VnPlatform platform) const {
  if (fixedMessage_) return *fixedMessage_;
  const QString& name = path_;
  const QString computer = platform::VnWords::thisComputer(platform);
  const bool windows = platform == platform::VnPlatform::windows;
  const QString cloud = windows ? QStringLiteral("OneDrive") : QStringLiteral("cloud storage");
  switch (problem_) {
    case ImportProblem::unsupported:
      return name + QStringLiteral(
                        " isn't an audio file Varnolet can add. Varnolet adds MP3, M4B, M4A, AAC, FLAC, OGG, OPUS, "
                        "WAV and similar audio files, or a whole folder of them.");
    case ImportProblem::drm:
      return name + QStringLiteral(
                        " is protected by DRM (an Audible or Apple Books download), so Varnolet can't open it, and "
                        "it never removes copy protection. Use a DRM-free copy instead, for example an MP3 or M4B "
                        "from a store that sells plain audio files.");
    case ImportProblem::accessDenied:
      if (!windows) {
        return QStringLiteral("Varnolet doesn't have permission to read ") + name +
               QStringLiteral(". Check the file's permissions, or copy it to a folder you own and try again.");
      }
      return QStringLiteral("Windows says Varnolet doesn't have permission to read ") + name +
             QStringLiteral(". Check the file's properties, or copy it to a folder you own and try again.");
    case ImportProblem::inUse:
      return name + QStringLiteral(" is open in another program. Close it there, then try again.");
    case ImportProblem::missing:
      return name + QStringLiteral(" was moved or deleted before it could be added. Choose it again.");
    case ImportProblem::cloudOffline:
      // The bracket opened here is closed in either branch below. For book.mp3, Windows gives
      // "book.mp3 is stored online only (OneDrive or similar) and can't be downloaded right now",
      // other platforms "book.mp3 is stored online only (cloud storage) and can't be downloaded
      // right now".
      return name + QStringLiteral(
                        " is stored online only (") + cloud +
             (windows ? QStringLiteral(" or similar) and can't be downloaded right now. Connect to the internet, or "
                                       "mark it \"Always keep on this device\", then try again.")
                      : QStringLiteral(") and can't be downloaded right now. Connect to the internet, or keep a copy "
                                       "on this device, then try again."));
    case ImportProblem::network:
      return name + QStringLiteral(
                        " is on a network drive that isn't responding. Check the connection, or copy the file to ") +
             computer + QStringLiteral(" first.");
    case ImportProblem::pathTooLong:
      return platform::VnWords::systemName(platform) + QStringLiteral(" can't open ") + name +
             QStringLiteral(" because its folder path is too long. Move it to a shorter path, for example your "
                            "Music folder.");
    case ImportProblem::diskFull:
      return QStringLiteral("Varnolet copies each audiobook into its own library, and ") + computer +
             QStringLiteral(" is out of disk space. Free some space, then try again.");
    case ImportProblem::empty: return name + QStringLiteral(" has no audio in it (0 bytes).");
    case ImportProblem::corrupt:
      return name + QStringLiteral(" looks damaged or isn't an audio recording. Try playing it in another app first.");
    case ImportProblem::timeout:
      return name + QStringLiteral(" didn't open in time. If it is on a network drive or in ") + cloud +
             QStringLiteral(", check your connection and try again.");
    case ImportProblem::unknown: break;
  }
  return QStringLiteral("Something went wrong while adding ") + name +
         QStringLiteral(". Try again, or choose a different file.");
}

// Lists the problems that the same file at the same path would meet again. The default makes the
// rest retryable, so a new problem counts as retryable until it is added above.
bool ImportException::retryable() const {
  switch (problem_) {
    case ImportProblem::unsupported:
    case ImportProblem::drm:
    case ImportProblem::empty:
    case ImportProblem::corrupt:
    case ImportProblem::missing:
    case ImportProblem::pathTooLong: return false;
    default: return true;
  }
}

QString ImportException::toString() const {
  const QString head = title();
  // "That file is empty" gets ". " before the message, while "Open .varnolet files one at a time."
  // already ends in a full stop and gets just a space. messageOn runs with its default platform,
  // so what() carries the Linux desktop wording even on Windows.
  return head + (head.endsWith(QLatin1Char('.')) ? QStringLiteral(" ") : QStringLiteral(". ")) + messageOn();
}

BundleOneAtATimeException::BundleOneAtATimeException()
    : BundleOneAtATimeException(QStringLiteral("that file")) {}

// The bundle name is kept in path() but shows in neither text, as both are fixed. The unsupported
// problem makes retryable false.
BundleOneAtATimeException::BundleOneAtATimeException(QString bundleName)
    : ImportException(ImportProblem::unsupported, std::move(bundleName),
                      QStringLiteral("Open .varnolet files one at a time."),
                      QStringLiteral("Choose the .varnolet file on its own.")) {}

// Only the code counts here: an error without a Windows code gives false even when its message
// speaks of a full disk. A code outside the table yields an empty optional, which never equals
// diskFull.
bool isOutOfSpace(const std::optional<platform::OsError>& error) {
  return error && error->windowsCode &&
         ImportException::problemForWin32(*error->windowsCode) == ImportProblem::diskFull;
}

ImportException ImportException::from(const std::exception_ptr& error, const QString& path) {
  // Rethrowing a null exception_ptr is undefined behaviour, so this has to come before the first
  // rethrow.
  if (!error) return ImportException(ImportProblem::unknown, path);
  try {
    std::rethrow_exception(error);
  } catch (const ImportException& e) {
    // Returned by value as the base class. A BundleOneAtATimeException loses its type here but not
    // its texts, because the fixed title and message live in the base.
    return e;
  } catch (const UnsupportedFileException&) {
    return ImportException(ImportProblem::unsupported, path);
  } catch (...) {
  }
  const QString text = textOf(error);
  const std::optional<FileSystemFacts> fileSystem = fileSystemFactsOf(error);
  // Time-outs are settled before the kind and the code table, so a system error that gave up
  // waiting is reported as timeout and not as, say, network.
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
  // Neither branch can come back without a problem, since both end in byText at the latest; that
  // is what makes the dereference below valid.
  if (!problem) problem = fileSystem ? problemOfFileSystem(*fileSystem) : byText(text);
  return ImportException(*problem, path, text);
}

std::optional<ImportProblem> ImportException::problemForWin32(qint64 code) {
  // An HRESULT built from a Windows error keeps the error in its low 16 bits;
  // held in a signed 32-bit value it arrives negative.
  if ((code > 0xFFFF || code < 0) && (code & 0xFFFF0000LL) == 0x80070000LL) code &= 0xFFFF;
  // Both ends belong to the range. It is tested ahead of the switch, whose codes all lie outside
  // it, so the order changes no result.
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
