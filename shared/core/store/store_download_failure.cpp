// The kinds of a failed catalogue download and their messages.
#include "shared/core/store/store_download_failure.h"

#include "shared/core/catalog/catalog_errors.h"
#include "shared/core/net/http_error.h"
#include "shared/core/platform/file_system_error.h"
#include "shared/core/util/async/timeout_exception.h"

#include <QRegularExpression>

namespace vn::store {

namespace {

// "this PC": the platform's word for this computer.
QString diskFullMessage() {
  return QStringLiteral("There is not enough free space on this PC to finish the download. Free some space and "
                        "resume: what was downloaded is kept.");
}

// Takes the first three-digit number from 100 to 599 that follows a bracket or white space and is
// followed by a bracket, white space, a colon or the end. "Download failed (404): ..." gives 404,
// while digits inside an address, as in "/1404/", do not match.
std::optional<int> statusIn(const QString& text) {
  static const QRegularExpression code(QStringLiteral(R"((?:\(|\s)([1-5]\d\d)(?:\)|\s|:|$))"));
  const auto match = code.match(text);
  if (!match.hasMatch()) return std::nullopt;
  return match.captured(1).toInt();
}

// The phrases must be written in lower case, because the text has already been lowered and the
// comparison is case-sensitive.
bool containsAny(const QString& lower, std::initializer_list<const char*> phrases) {
  for (const char* phrase : phrases) {
    if (lower.contains(QLatin1String(phrase))) return true;
  }
  return false;
}

// Both classify() overloads reduce their input to this, so decide() is the one place where a kind
// is worked out from evidence. For a plain text the flags stay false and the wording decides
// alone.
struct Facts {
  QString text;
  bool fileSystem = false;
  bool diskFullCode = false;
  bool transport = false;  // a time-out, socket, protocol or HTTP client error
  bool hostUnreachable = false;
};

// The first test that hits wins, so the order of the tests is part of the rule.
StoreFailureKind decide(const Facts& f) {
  const QString lower = f.text.toLower();
  const std::optional<int> code = statusIn(f.text);
  // A full disk can also arrive as a file system error, so both disk-full tests stand before the
  // folder test. The other way round, the user would be told to check the folder instead of
  // freeing space.
  if (f.diskFullCode) return StoreFailureKind::diskFull;
  if (containsAny(lower, {"no space left", "not enough space", "disk full"})) return StoreFailureKind::diskFull;
  if (f.fileSystem) return StoreFailureKind::folder;
  // This stands before the transport test because a catalogue network error sets `transport` even
  // when the host was never reached, and would otherwise be reported as a plain interruption.
  if (f.hostUnreachable ||
      containsAny(lower, {"failed host lookup", "network is unreachable", "no address associated", "no route to host",
                          "no such host"})) {
    return StoreFailureKind::offline;
  }
  // Tested before `transport`, so a failed exchange whose text carries a 404 is still unavailable,
  // the one kind that cannot be resumed.
  if (code && (*code == 403 || *code == 404 || *code == 410)) return StoreFailureKind::unavailable;
  if (lower.contains(QLatin1String("no chapters"))) return StoreFailureKind::unavailable;
  // Of the status codes, 408, 429 and the 500 range count as network trouble. Others, such as 400,
  // go on to the phrases below and end as unknown if none fits.
  if (f.transport || (code && (*code == 408 || *code == 429 || *code >= 500))) return StoreFailureKind::network;
  if (containsAny(lower, {"short body", "interrupted", "timed out", "connection closed", "connection reset"})) {
    return StoreFailureKind::network;
  }
  return StoreFailureKind::unknown;
}

}  // namespace

// The download journal stores these names. If one is changed, entries already saved under the old
// name load as unknown.
QString valueName(StoreFailureKind kind) {
  switch (kind) {
    case StoreFailureKind::offline: return QStringLiteral("offline");
    case StoreFailureKind::network: return QStringLiteral("network");
    case StoreFailureKind::diskFull: return QStringLiteral("diskFull");
    case StoreFailureKind::folder: return QStringLiteral("folder");
    case StoreFailureKind::unavailable: return QStringLiteral("unavailable");
    case StoreFailureKind::unknown: return QStringLiteral("unknown");
  }
  return {};
}

// The inverse of valueName(), by exact match: "diskFull" is found, "diskfull" is not. A new kind
// has to be added to this list too, or its stored name will not be recognised.
std::optional<StoreFailureKind> failureKindNamed(const QString& name) {
  for (StoreFailureKind kind : {StoreFailureKind::offline, StoreFailureKind::network, StoreFailureKind::diskFull,
                                StoreFailureKind::folder, StoreFailureKind::unavailable, StoreFailureKind::unknown}) {
    if (valueName(kind) == name) return kind;
  }
  return std::nullopt;
}

StoreDownloadFailure StoreDownloadFailure::ofKind(StoreFailureKind kind) {
  switch (kind) {
    case StoreFailureKind::offline:
      return {kind, QStringLiteral("Varnolet could not reach the catalogue. Check the internet connection and resume: "
                                   "what was downloaded is kept.")};
    case StoreFailureKind::network:
      return {kind, QStringLiteral("The download was interrupted. Resume to carry on: what was downloaded is kept.")};
    case StoreFailureKind::diskFull: return {kind, diskFullMessage()};
    case StoreFailureKind::folder:
      return {kind, QStringLiteral("Varnolet could not save to the download folder. Check that it still exists and can "
                                   "be written to, or choose another one, then resume.")};
    case StoreFailureKind::unavailable:
      return {kind, QStringLiteral("The catalogue no longer has this audio. It may have been moved or withdrawn.")};
    case StoreFailureKind::unknown: return {kind, QStringLiteral("The download could not be completed.")};
  }
  return {StoreFailureKind::unknown, QStringLiteral("The download could not be completed.")};
}

StoreDownloadFailure StoreDownloadFailure::classify(const QString& text) {
  Facts facts;
  facts.text = text;
  return ofKind(decide(facts));
}

// Rethrowing is how the stored error's type is recovered, so `error` must hold an exception.
// Handlers are tried from top to bottom: std::exception has to stay below the typed ones, or a
// StoreDownloadError, which derives from it, would lose its two flags.
StoreDownloadFailure StoreDownloadFailure::classify(const std::exception_ptr& error) {
  Facts facts;
  try {
    std::rethrow_exception(error);
  } catch (const catalog::StoreContentUnavailableException&) {
    // The type settles the kind here; the text is not looked at.
    return ofKind(StoreFailureKind::unavailable);
  } catch (const platform::FileSystemError& e) {
    facts.fileSystem = true;
    facts.text = e.message() + QLatin1Char(' ') + e.path();
    if (e.osError()) {
      // With the system's own message in the text, a wording such as "No space left on device" is
      // recognised even where the code is not.
      facts.text += QLatin1Char(' ') + e.osError()->message;
      facts.diskFullCode = platform::isDiskFull(*e.osError());
    }
  } catch (const StoreDownloadError& e) {
    facts.text = QString::fromUtf8(e.what());
    facts.transport = e.transport();
    facts.hostUnreachable = e.hostUnreachable();
  } catch (const catalog::CatalogNetworkError& e) {
    facts.text = QString::fromUtf8(e.what());
    facts.transport = true;
    facts.hostUnreachable = e.error().kind == net::HttpErrorKind::offline;
  } catch (const async::TimeoutException& e) {
    facts.text = QString::fromUtf8(e.what());
    facts.transport = true;
  } catch (const std::exception& e) {
    facts.text = QString::fromUtf8(e.what());
  } catch (...) {
    // This text matches none of the phrases, so the result is the unknown kind.
    facts.text = QStringLiteral("unknown error");
  }
  return ofKind(decide(facts));
}

}  // namespace vn::store
