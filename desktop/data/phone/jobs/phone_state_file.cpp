// Reading, setting aside and writing the phone side's small state files.
#include "desktop/data/phone/jobs/phone_state_file.h"

#include "desktop/data/phone/link/phone_link_names.h"
#include "shared/core/platform/read_file.h"
#include "shared/core/storage/atomic_file.h"
#include "shared/core/sync/wire_errors.h"
#include "shared/core/util/capped_json/capped_json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vn::phoneengine {

namespace {

// Far above what five phones or every book's place ever need.
constexpr qint64 kMaxStateFileBytes = 16LL * 1024 * 1024;

// The state files' field errors: "<prefix><key>".
auto refusedWith(const QString& prefix) {
  // Holds `prefix` by reference, so the result must not outlive the caller's string;
  // stateInteger() and stateText() use it within one call. Prefix "place store: " and key
  // "stampMs" give "place store: stampMs".
  return [&prefix](const sync::FieldRefusal& refusal) { return sync::FormatError(prefix + QLatin1String(refusal.key)); };
}

}  // namespace

StateFileOnError stateFileReporter(StateFileOnError onError) {
  if (onError) return onError;
  return [](const QString& tag, std::exception_ptr error) { phonelink::logPhoneLinkFailure(tag, error); };
}

void dropStaleStateTmp(const QString& path) { QFile::remove(path + QStringLiteral(".tmp")); }

std::optional<sync::WireJson> readStateFile(const QString& path) {
  // No file is a normal state and not an error, so a caller does not report it or set anything
  // aside.
  if (!QFileInfo::exists(path)) return std::nullopt;
  const QByteArray bytes = platform::readFileBytes(path);
  cappedjson::JsonCaps caps;
  caps.maxBytes = kMaxStateFileBytes;
  // The size cap is applied by the reader; a refusal becomes a FormatError, so callers handle it
  // like any other unreadable file.
  auto read = cappedjson::readCappedOrderedJson(bytes, caps);
  if (!read.ok()) throw sync::FormatError(read.message);
  return std::move(read.value);
}

void setAsideStateFile(const QString& path, const QString& tag, const StateFileOnError& report) {
  try {
    // Callers come here while already handling a failed load, so a failed move is reported and not
    // thrown on.
    storage::setAsideUnreadable(path, QStringLiteral("corrupt"));
  } catch (...) {
    report(tag, std::current_exception());
  }
}

void writeStateFile(const QString& path, const sync::WireJson& value) {
  // The result of mkpath is not looked at: without the folder, the write below is what fails.
  QDir().mkpath(QFileInfo(path).absolutePath());
  const std::string text = value.dump();
  storage::writeFileAtomically(path, QByteArray(text.data(), static_cast<qsizetype>(text.size())));
}

qint64 stateInteger(const sync::WireJson& object, const char* key, const QString& prefix) {
  return sync::requiredInteger(object, key, refusedWith(prefix));
}

QString stateText(const sync::WireJson& object, const char* key, const QString& prefix) {
  return sync::requiredText(object, key, refusedWith(prefix));
}

}  // namespace vn::phoneengine
