// Sorting failures into import error kinds: by type first, then by the
// phrases of their texts.
#include "shared/core/ingest/import_error.h"

#include <array>
#include <filesystem>
#include <utility>

#include "shared/core/ingest/ingest_exceptions.h"
#include "shared/core/platform/file_system_error.h"

namespace vn::ingest {

namespace {

// Sorts any caught exception or message text into one of eight kinds. Exceptions are told apart by
// type; file errors are then sorted by their operating-system code if it is a known one, and what
// remains goes through a phrase search. An error that is already sorted comes back with its kind,
// message and cause unchanged.
struct PhraseList {
  ImportErrorKind kind;
  std::initializer_list<const char*> phrases;
};

// Searched in this order; the first list with a hit decides.
const std::array<PhraseList, 7>& phraseLists() {
  // Phrases must be lower-case, because they are searched in lower-cased text, and they match
  // anywhere in it. The order settles texts that fit several lists: "OneDrive file not found" is
  // cloudOnly, not notFound.
  static const std::array<PhraseList, 7> lists{{
      {ImportErrorKind::unsupported, {"drm", "unsupported", "not supported", "no playable audio"}},
      {ImportErrorKind::diskFull,
       {"not enough device storage", "no space left", "disk full", "disk is full", "out of space",
        "insufficient storage"}},
      {ImportErrorKind::cloudOnly, {"cloud", "onedrive", "dropbox", "not available offline", "online-only"}},
      {ImportErrorKind::locked, {"being used by another process", "is locked", "sharing violation", "file is in use"}},
      {ImportErrorKind::accessDenied,
       {"access is denied", "permission denied", "cannot be read from this location", "not permitted"}},
      {ImportErrorKind::notFound,
       {"is missing", "not found", "no such file", "cannot find the file", "does not exist"}},
      {ImportErrorKind::corrupt,
       {"corrupt", "invalid metadata", "is empty", "could not be inspected", "could not be normalized",
        "normalization failed", "fingerprint"}},
  }};
  return lists;
}

ImportErrorKind kindOfText(const QString& text) {
  const QString lower = text.toLower();
  for (const PhraseList& list : phraseLists()) {
    for (const char* phrase : list.phrases) {
      if (lower.contains(QLatin1String(phrase))) return list.kind;
    }
  }
  return ImportErrorKind::unknown;
}

// The kinds that an operating-system error decides by its Windows code alone.
std::optional<ImportErrorKind> kindOfCode(const platform::OsError& os) {
  constexpr int kInvalidName = 123;                           // ERROR_INVALID_NAME
  constexpr int kFirstCloudCode = 358, kLastCloudCode = 399;  // the ERROR_CLOUD_FILE_* range
  // An absent Windows code compares unequal to the constant, so no separate check is needed here;
  // the range test below dereferences the code and does need one.
  if (platform::isMissing(os) || os.windowsCode == kInvalidName) return ImportErrorKind::notFound;
  if (platform::isAccessDenied(os)) return ImportErrorKind::accessDenied;
  if (platform::isInUse(os)) return ImportErrorKind::locked;
  if (platform::isDiskFull(os)) return ImportErrorKind::diskFull;
  // Both ends belong to the range: 358 and 399 are cloudOnly, while 400 falls through to no kind,
  // which leaves the decision to the text.
  if (os.windowsCode && *os.windowsCode >= kFirstCloudCode && *os.windowsCode <= kLastCloudCode) {
    return ImportErrorKind::cloudOnly;
  }
  return std::nullopt;
}

// A failed file operation: its own message (else the system's, else "File
// error"), sorted by the Windows code when the table has it, otherwise by the
// text of both messages.
ImportError fromFileSystem(const QString& ownMessage, const std::optional<platform::OsError>& os,
                           const std::exception_ptr& cause) {
  const QString osMessage = os ? os->message : QString();
  const QString message =
      !ownMessage.isEmpty() ? ownMessage : (!osMessage.isEmpty() ? osMessage : QStringLiteral("File error"));
  // The code goes before the text, so a system message in another language still gets its kind
  // when the code is known.
  if (os) {
    if (const std::optional<ImportErrorKind> kind = kindOfCode(*os)) return ImportError(*kind, message, cause);
  }
  // The system's text is added so that its phrases count too: "Copy failed" with "Access is
  // denied" becomes accessDenied. The joined text is also the resulting message.
  return ImportError::fromMessage(message + QLatin1Char(' ') + osMessage, cause);
}

}  // namespace

ImportError::ImportError(ImportErrorKind kind, QString message, std::exception_ptr cause)
    : kind_(kind), message_(std::move(message)), cause_(std::move(cause)) {
  // Built once and stored, because what() returns a pointer into it that must stay valid as long
  // as the object. The kind is already initialised here, so typeName() can be called.
  text_ = (typeName() + QStringLiteral(": ") + message_).toStdString();
}

QString ImportError::typeName() const {
  switch (kind_) {
    case ImportErrorKind::cloudOnly: return QStringLiteral("ImportCloudOnly");
    case ImportErrorKind::notFound: return QStringLiteral("ImportNotFound");
    case ImportErrorKind::diskFull: return QStringLiteral("ImportDiskFull");
    case ImportErrorKind::locked: return QStringLiteral("ImportLocked");
    case ImportErrorKind::accessDenied: return QStringLiteral("ImportAccessDenied");
    case ImportErrorKind::unknown: return QStringLiteral("ImportUnknown");
    case ImportErrorKind::corrupt: return QStringLiteral("ImportCorrupt");
    case ImportErrorKind::unsupported: return QStringLiteral("ImportUnsupported");
  }
  // Reached only by a value outside the enumerators, since each of them returns above.
  return QStringLiteral("ImportUnknown");
}

ImportError ImportError::fromMessage(const QString& text, std::exception_ptr cause) {
  return ImportError(kindOfText(text), text, std::move(cause));
}

// Rethrows the error to find its type. The std::exception handler must stay behind the specific
// ones, which would otherwise lose their causes and codes to a plain text search.
ImportError ImportError::from(const std::exception_ptr& error) {
  // Rethrowing a null pointer is not allowed, so it is answered first; the text matches no phrase
  // and gives the unknown kind.
  if (!error) return fromMessage(QStringLiteral("Unknown error"));
  try {
    std::rethrow_exception(error);
  } catch (const ImportError& e) {
    // The copy keeps only the base part of a type such as ImportLocked, but the kind is stored
    // there and survives.
    return e;
  } catch (const AudioNormalizationException& e) {
    if (e.cause()) {
      // The wrapped error decides the kind, while the outer message is kept. "Normalization
      // failed" around a disk-full error becomes diskFull; if the cause sorts as unknown, the
      // outer text is searched instead and gives corrupt.
      const ImportError sorted = from(e.cause());
      if (sorted.kind() != ImportErrorKind::unknown) return sorted.withMessage(e.message());
    }
    return fromMessage(e.message(), error);
  } catch (const AudioDecodeException& e) {
    return fromMessage(e.message(), error);
  } catch (const platform::FileSystemError& e) {
    return fromFileSystem(e.message(), e.osError(), error);
  } catch (const std::filesystem::filesystem_error& e) {
    // The standard library's file errors carry errno, translated once by the OS-error layer.
    const platform::OsError os = platform::OsError::fromErrorCode(e.code());
    return fromFileSystem(QString::fromLocal8Bit(e.what()), os, error);
  } catch (const std::exception& e) {
    return fromMessage(QString::fromUtf8(e.what()), error);
  } catch (...) {
    return fromMessage(QStringLiteral("Unknown error"), error);
  }
}

}  // namespace vn::ingest
